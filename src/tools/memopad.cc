/*
 * Edits one memo field of the current record in a framed pad, stores the text in the table and
 * exchanges it with text files. editMemo checks the field, adjusts the corners and reports read
 * errors; MemoPad::run reads the memo, draws the frame and enters edit(). That loop runs the memo
 * editor, which calls udf() back for keys and idle moments. udf() only sets import_ or export_ and
 * ends the session; the loop then saves, does the file work and opens the editor again on the
 * resulting text.
 */
#include "tools/memopad.h"

#include <algorithm>
#include <cstdio>

#include "tools/filecheck.h"
#include "tools/locate.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/files.h"
#include "xbase/input/memoedit.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

// Text that a memo can hold: no NUL, no end-of-memo mark (26), no control
// characters but tab, line and form feed and carriage return.
bool looksLikeText(const std::string& s) {
  // Read as unsigned so that bytes from 128 up pass; as negative signed values they would count as
  // control characters.
  for (unsigned char c : s)
    if (c < 32 && c != 9 && c != 10 && c != 12 && c != 13) return false;
  return true;
}

// A name typed into the pad's small form: trimmed, kept as typed (names are
// matched without regard to case when the file is looked up).
std::string askName(xbase::Runtime& rt, const std::string& prompt, bool* esc) {
  Value v = Value::chr(std::string(40, ' '));
  // popRead writes the entry into v through the pointer. The last key is looked at right after it,
  // before another read can replace it.
  popRead(rt, true, {FormInput{prompt, &v, ""}});
  *esc = lastKey(rt) == key::Esc;
  return trimBoth(v.str());
}

// EDITMEMO: one call of the memo pad.
class MemoPad {
 public:
  MemoPad(xbase::Runtime& rt, int field, int top, int left, int bottom, int right, bool edit,
          int lineWidth)
      : rt_(rt),
        wa_(rt.areas->current()),
        field_(field),
        top_(top),
        left_(left),
        bottom_(bottom),
        right_(right),
        edit_(edit),
        lineWidth_(lineWidth) {}

  void run() {
    // Read before the box opens: a damaged memo file fails here, on a
    // screen left as it was.
    std::string text = wa_.get(field_).str();
    const BoxScheme scheme = boxScheme(rt_);
    const bool edge = top_ == 0 || bottom_ == 24 || left_ == 0 || right_ == 79;
    setCursorOn(rt_, true);
    // A pad touching any screen edge passes 0 in place of the scheme's shadow position.
    box_ = makeBox(rt_, top_, left_, bottom_, right_, dialog::popColour(rt_),
                   edge ? 0 : scheme.shadowPos);
    say(rt_, top_, left_ + 1, "[MEMO PAD]");
    say(rt_, bottom_, left_ + 1,
        edit_ ? "[ F10:SAVE | ESC:EXIT | F5:IMPORT |F6:EXPORT]" : "[ ESC:EXIT ]");
    try {
      edit(text);
    } catch (...) {
      // The frame is removed before the error travels on to editMemo, which shows the message.
      unBox(rt_, box_);
      throw;
    }
    unBox(rt_, box_);
  }

 private:
  void edit(std::string& text) {
    if (!edit_) {
      xbase::MemoEditOptions o = options();
      o.edit = false;
      xbase::memoEdit(rt_, text, o);
    } else {
      for (bool done = false; !done;) {
        // Cleared for each session: text stored in the last round no longer counts as changed, so
        // a plain Esc afterwards asks nothing.
        changed_ = import_ = export_ = false;
        bool saved = false;
        const std::string held = xbase::memoEdit(rt_, text, options(true), &saved);
        // F5 and F6 leave through a save as well; an unchanged text is not
        // written again (each write takes fresh blocks of the memo file).
        if (saved && held != text) {
          // Edits are stored before the import or export form appears, and stay stored if that
          // form is cancelled.
          save(held);
          text = held;
        }
        if (import_) {
          // Takes text by reference, so the next session opens on the imported contents; a
          // cancelled import leaves it alone.
          importFile(text);
        } else if (export_) {
          exportFile(held);
        } else {
          done = true;
        }
      }
    }
  }

  xbase::MemoEditOptions options(bool withUdf = false) {
    xbase::MemoEditOptions o;
    // One cell inside the frame on each side, so the editor does not overwrite the border.
    o.top = top_ + 1;
    o.left = left_ + 1;
    o.bottom = bottom_ - 1;
    o.right = right_ - 1;
    o.lineWidth = lineWidth_;
    if (withUdf) o.user = [this](int mode, int line, int col) { return udf(mode, line, col); };
    return o;
  }

  void save(const std::string& text) {
    wa_.put(field_, Value::memo(text));
    wa_.flush();
  }

  // SFME_UDF
  int udf(int mode, int line, int col) {
    // Stays set until the session ends, even if later keys change nothing.
    if (mode == xbase::memo::KeyChanged) changed_ = true;
    if (mode == xbase::memo::Idle) {
      char buf[32];
      // Capped at four digits, so the line counter fills ten columns and ends before the column
      // counter, which starts twelve further on.
      std::snprintf(buf, sizeof buf, "Line: %4d", std::min(line, 9999));
      putText(rt_, top_, left_ + 15, buf, attrAt(top_, left_ + 15));
      std::snprintf(buf, sizeof buf, "Col: %4d", std::min(col, 9999));
      putText(rt_, top_, left_ + 27, buf, attrAt(top_, left_ + 27));
      return xbase::memo::Default;
    }
    if (mode != xbase::memo::KeyChanged && mode != xbase::memo::KeyUnchanged)
      return xbase::memo::Default;
    switch (lastKey(rt_)) {
      case key::F5:
      case key::F6:
        (lastKey(rt_) == key::F5 ? import_ : export_) = true;
        // The F key itself is swallowed; the stuffed Ctrl-W makes the editor save and return, and
        // only then does edit() see the flag.
        stuffKey(rt_, key::CtrlW);
        return xbase::memo::Ignore;
      case key::Esc:
        // Ignore keeps the editor open when the user declines; Default leaves Esc to the editor.
        if (changed_ && !messYn(rt_, "Exit without saving changes?")) return xbase::memo::Ignore;
        return xbase::memo::Default;
      case key::F10:
        if (changed_) {
          if (messYn(rt_, "Save and exit?", std::make_pair("Save/Exit", "Don't Exit")))
            stuffKey(rt_, key::CtrlW);
        } else {
          // With nothing changed F10 acts as Esc, whose branch above asks no question while
          // changed_ is false.
          stuffKey(rt_, key::Esc);
        }
        return xbase::memo::Ignore;
      default: return xbase::memo::Default;
    }
  }

  int attrAt(int row, int col) { return cellAt(rt_, row, col).attr; }

  void importFile(std::string& text) {
    bool esc = false;
    std::string name = askName(rt_, "Text file to import: (wildcards OK, blank for all) ", &esc);
    if (esc) return;
    if (name.empty()) name = "*.*";
    // popEx returns an empty name for Esc or no match, and the import then ends without a message.
    if (name.find_first_of("*?") != std::string::npos) name = popEx(rt_, name);
    if (name.empty()) return;
    const std::string path = rt_.env->resolve(name);
    auto st = rt_.env->stat(path);
    if (!st.isOk() || st.value().isDir || st.value().isSpecial) {
      msg(rt_, {Value::chr(kNotFound)});
      return;
    }
    // The size is tested before the file is read, so an oversized one is never loaded.
    if (st.value().size > kMemoPadLimit) {
      msg(rt_, {Value::chr(kTooBig)});
      return;
    }
    const std::string bytes = rt_.files->memoread(path);
    if (!looksLikeText(bytes)) {
      msg(rt_, {Value::chr(kNotText)});
      return;
    }
    const int choice =
        menuV(rt_, "Options: (CHANGES ARE PERMANENT!)",
              {"Replace existing contents", "Append to Existing contents", "Cancel"});
    // Cancel and any result other than the first two entries leave the memo untouched.
    if (choice != 1 && choice != 2) return;
    std::string next = choice == 1 ? bytes : text + "\r\n" + bytes;
    // Tested again because an append adds two texts: each may be within the limit while their sum
    // is not.
    if (next.size() > kMemoPadLimit) {
      msg(rt_, {Value::chr(kTooBig)});
      return;
    }
    // Written at once, so Esc in the next session does not undo it. text follows only after the
    // write, so a failing save leaves it unchanged.
    save(next);
    text = std::move(next);
  }

  void exportFile(const std::string& text) {
    bool esc = false;
    const std::string name = askName(rt_, "Text file to export to :", &esc);
    if (esc || name.empty()) return;
    // The name must pass this test before the overwrite question is put.
    if (std::string why = textFileProblem(rt_, name); !why.empty()) {
      msg(rt_, {Value::chr(why)});
      return;
    }
    if (rt_.env->exists(name) && !messYn(rt_, "File exists - Overwrite?")) return;
    // A failed write is only reported; the loop in edit() reopens the pad either way.
    if (!rt_.files->memowrit(name, text)) msg(rt_, {Value::chr("Could not write " + name)});
  }

  xbase::Runtime& rt_;
  xbase::WorkArea& wa_;
  int field_;
  int top_, left_, bottom_, right_;
  bool edit_;
  int lineWidth_;
  // What makeBox returned; unBox needs it to take the frame away.
  std::string box_;
  bool changed_ = false, import_ = false, export_ = false;
};

}  // namespace

// EDITMEMO
std::string editMemo(xbase::Runtime& rt, const std::string& name, int top, int left, int bottom,
                     int right, bool doEdit, int lineWidth) {
  ensureColourScheme(rt);
  if (!rt.areas || !rt.areas->current().used()) return "";
  xbase::WorkArea& wa = rt.areas->current();
  const int field = wa.fieldIndex(trimBoth(name));
  if (field < 0 || wa.field(field).type != 'M') return "";
  // One negative corner replaces all four, so a partly given position is not mixed with defaults.
  if (top < 0 || left < 0 || bottom < 0 || right < 0) {
    top = 2, left = 1, bottom = 20, right = 78;
  }
  // The key legend on the bottom border alone takes 45 columns. Corners 10 and 50 are only 40
  // apart and become 1 and 78.
  if (right - left < 50) left = 1, right = 78;
  // The limit of 22 keeps top + 2 within 24, as clamp needs its lower bound not above the upper.
  // Top 30 and bottom 5 become 22 and 24, leaving one text row.
  top = std::clamp(top, 0, 22);
  bottom = std::clamp(bottom, top + 2, 24);
  // The columns between the borders: 1 and 78 give 76.
  if (lineWidth < 1) lineWidth = right - left - 1;
  // The phantom record past the end holds nothing: a memo typed there
  // would be lost without a word, so the pad says so and does not open.
  if (wa.eof() || wa.recno() > wa.lastrec()) {
    if (doEdit) msg(rt, {Value::chr(kNoRecordForMemo)});
    return "";
  }
  // Taken before the pad draws or moves the cursor, and put back on success as well as before the
  // error message.
  const ScreenState state = saveState(rt);
  try {
    MemoPad(rt, field, top, left, bottom, right, doEdit, lineWidth).run();
  } catch (const xbase::Error& e) {
    // A damaged memo file: the record screen stays, the user is told.
    restoreState(rt, state);
    msg(rt, {Value::chr("The memo cannot be read: " + e.description)});
    return "";
  }
  restoreState(rt, state);
  return "";
}

}  // namespace tl
