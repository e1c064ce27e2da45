/*
 * Runs a full-screen browse of the current table, with editing in the grid, in a record form or in
 * a memo box. editDb settles the column list and hands it to Browse, whose callback turns the
 * grid's keys into actions and answers with a code telling the grid how to go on. Adding and
 * editing a whole record go through genEd to a RecordForm, which holds the values in memory until
 * the user agrees to save. Memo fields bypass that buffer: F3 reaches the form on screen through
 * activeForm() and opens the memo pad on the record itself. Scope objects put back screen, cursor
 * and key bindings.
 */
#include "tools/browse.h"

#include <algorithm>
#include <cstdlib>

#include "tools/locate.h"
#include "tools/memopad.h"
#include "ui/box.h"
#include "ui/colour.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/helpers.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/input/achoice.h"
#include "xbase/input/dbedit.h"
#include "xbase/input/memoedit.h"
#include "xbase/input/menuto.h"
#include "xbase/input/read.h"
#include "xbase/lib/format.h"
#include "xbase/lib/picture.h"
#include "xbase/memvar.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

// In the usual xBase order of pairs: standard, enhanced, border, background, unselected. Border
// and background are left empty here.
constexpr const char* kNormDefault = "W/B,GR+/R,,,W/N";
// The memory variable ONE_READ edits for "Go to record #".
constexpr const char* kGotoVar = "DB_GOREC_";

std::string popCol(Runtime& rt) { return dialog::popColour(rt); }
std::string popMenu(Runtime& rt) { return dialog::popMenuColour(rt); }
std::string normCol(Runtime& rt) { return dialog::schemeColour(rt, "C_NORMCOL", kNormDefault); }

// The tests run left to right, so current() is reached only with a work area set present. The
// evaluator is not tested here, which is why controllingKey checks rt.eval itself.
bool tableOpen(Runtime& rt) {
  return rt.areas && rt.screen && rt.keys && rt.areas->current().used();
}

// The texts of an array value (NIL elements skipped).
std::vector<std::string> texts(const Value& a) {
  std::vector<std::string> out;
  if (!a.isArray() || !a.arr()) return out;
  // Whatever isText() refuses is dropped and later entries move up: {"A", NIL, "B"} gives two
  // texts, with "B" second.
  for (const Value& v : *a.arr())
    if (v.isText()) out.push_back(v.str());
  return out;
}

// The value of the controlling index's key for the current record, as text
// (empty when no index controls).
std::string controllingKey(Runtime& rt) {
  xbase::WorkArea& wa = rt.areas->current();
  // Order 0 is the natural record order, where no edit can move a record, so an empty text
  // compares equal before and after.
  if (wa.indexOrd() == 0 || !rt.eval) return {};
  const std::string k = wa.indexKey(0);
  if (k.empty()) return {};
  Value v = rt.eval->eval(k);
  // The type letter in front keeps values of different types apart, and keeps the key of an
  // indexed record from being empty even when its text is. Callers compare the text from before
  // and after an edit to learn whether the record changed its place.
  return std::string(1, v.typeLetter()) + valueText(v, rt.sets);
}

// The memo text of field i of the current record; false (and a notice) when
// the memo file cannot give it.
bool readMemo(Runtime& rt, int i, std::string& out) {
  // The assignment comes after the read, so a failed read leaves `out` as it was. Only
  // xbase::Error is turned into a notice; other exceptions pass through.
  try {
    out = rt.areas->current().get(i).str();
    return true;
  } catch (const xbase::Error&) {
    msg(rt, {Value::chr("The memo of this record cannot be read:"),
             Value::chr("its memo file is damaged. Nothing was changed.")});
    return false;
  }
}

// The notice for a memo edit with no record under the pointer.
void noRecordForMemo(Runtime& rt) { msg(rt, {Value::chr(kNoRecordForMemo)}); }

// A box of the browse's frame in one colour, written straight into the cells.
void frameBox(Runtime& rt, int top, int left, int bottom, int right, const std::string& colours) {
  bxx(rt, Rect{top, left, bottom, right}, colourAttr(colours, 1), 0, -1, boxScheme(rt).frame);
}

// Turns key bindings back to what they were when the scope ends.
class KeyBindings {
 public:
  explicit KeyBindings(Runtime& rt) : rt_(rt) {}
  ~KeyBindings() {
    // Undone newest first, so a key bound twice ends with its oldest handler: after F10 is bound
    // to A and then B, the saved pairs give back A and then the handler from before both.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      rt_.keys->setKey(it->first, it->second);
  }
  void bind(int code, xbase::KeyHandler h) {
    // setKey hands back the handler it replaces, and that is what gets saved for the destructor.
    saved_.emplace_back(code, rt_.keys->setKey(code, std::move(h)));
  }

 private:
  Runtime& rt_;
  std::vector<std::pair<int, xbase::KeyHandler>> saved_;
};

// CTRLW / KBDESC: a key binding that stuffs one key.
xbase::KeyHandler stuffing(Runtime& rt, int code) {
  // The runtime is captured by reference, so the handler must not outlive it. The code is cut to
  // one char, so this suits only keys whose code fits in a byte, such as Ctrl-W or Esc.
  return [&rt, code](int, const xbase::WaitPlace&) {
    rt.keys->stuff(std::string(1, static_cast<char>(code)));
  };
}

// Screen image, colour and cursor of the whole screen, put back on every way out.
struct WholeScreen {
  explicit WholeScreen(Runtime& rt)
      : rt(rt), image(saveScreen(rt, 0, 0, kRows - 1, kCols - 1)), state(saveState(rt)) {}
  ~WholeScreen() {
    // The image goes back before the state, so the saved colour and cursor have the last word.
    restScreen(rt, 0, 0, kRows - 1, kCols - 1, image);
    restoreState(rt, state);
  }
  Runtime& rt;
  std::string image;
  ScreenState state;
};

// ---------------------------------------------------------------------------
// The record form.

class RecordForm;
// The form whose run() is in progress, or null when there is none. The pointer does not own the
// form; run() sets it and puts the outer value back.
RecordForm*& activeForm() {
  static RecordForm* f = nullptr;
  return f;
}

// Edits one record page by page. run() loads the values, then repeats showPage and readPage until
// the user saves or aborts; the inputs change values_, not the table, and save() alone writes them
// out. One object serves one record and one run.
class RecordForm {
 public:
  RecordForm(Runtime& rt, bool isAppend, std::vector<std::string> fields,
             std::vector<std::string> descr, int boxTop, int boxBot)
      : rt_(rt),
        wa_(rt.areas->current()),
        append_(isAppend),
        fields_(std::move(fields)),
        descr_(std::move(descr)),
        top_(boxTop),
        bot_(boxBot) {
    // Surplus descriptions are cut and missing ones become empty, then take the field's name.
    // Three fields with the single description "Name" show "Name" followed by the second and third
    // field names.
    descr_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
      if (descr_[i].empty()) descr_[i] = fields_[i];
  }

  // Returns true only when save() has run. The local guards unwind in reverse order on every exit:
  // first the active form, then the keys, then the whole screen.
  bool run() {
    WholeScreen keep(rt_);
    setCursorOn(rt_, true);
    KeyBindings keys(rt_);
    keys.bind(key::F10, stuffing(rt_, key::CtrlW));
    // Remembered for an abandoned add, which moves the pointer away from this record.
    const uint32_t startRec = wa_.recno();
    // Stands past the last record, so load() picks up blank values: with 40 records this is
    // go(41). No record is created until save() appends one, so an abort leaves nothing to remove.
    if (append_) wa_.go(wa_.lastrec() + 1);
    load();
    rt_.sets.readExit = true;  // Up and Down leave the page at its ends (stays so)
    // F3 is bound only for an existing record, as a memo needs a record to be written to; while
    // adding, showPage gives memo lines no input.
    if (!append_)
      keys.bind(key::F3,
                [this](int, const xbase::WaitPlace& p) { doMemEd(rt_, p.proc, p.line, p.var); });
    // Keeping the outer form lets one form run inside another, and Pop puts it back even when an
    // exception ends this one.
    RecordForm* outer = activeForm();
    activeForm() = this;
    struct Pop {
      RecordForm* outer;
      ~Pop() { activeForm() = outer; }
    } pop{outer};

    const std::string box = makeBox(rt_, top_, 2, bot_, 78, popCol(rt_));
    std::string help = "[   \x18 \x19 |   PGUP   |    PGDN     | ESCAPE TO EXIT  | F10 to save   ]";
    say(rt_, bot_, 3, help);
    bool saved = false;
    const int n = static_cast<int>(fields_.size());
    int first = 0;  // FIRST_FIEL, counted from 0
    // With 30 fields and 20 lines to a page, the first page shows 0 to 19 and the second 20 to 29;
    // going forward from there wraps to 0. Going back from the first page shows it again. Typed
    // values survive paging because they live in values_.
    for (;;) {
      const int last = showPage(first);
      const std::string how = getAKey(readPage());
      if (how == "FWD") {
        first = last + 1 < n ? last + 1 : 0;
      } else if (how == "BWD") {
        if (first > 0) first = std::max(0, first - 20);
      } else if (how == "ESC") {
        // When the user declines to abort, the same page is drawn again with the values typed so
        // far.
        if (askAbort(rt_)) break;
      } else {  // CTW
        // Answering No closes the form as well: the loop ends either way and only `saved` differs.
        if (messYn(rt_, "Save changes ?")) {
          if (!append_ && wa_.eof()) {
            // Editing the phantom record past the end: a REPLACE there
            // changes nothing, so the form says so instead of "saving".
            msg(rt_, {Value::chr(kNoRecordToSave)});
          } else {
            save();
            saved = true;
          }
        }
        break;
      }
    }
    unBox(rt_, box);
    // After a saved add the pointer stays on the new record, so the caller finds it current.
    if (!saved && append_ && wa_.used()) wa_.go(startRec);  // back where the add began
    return saved;
  }

  // DO_MEM_ED's part: the memo field of dummy input HOLD_MEMO<k>.
  std::string memoOf(const std::string& var) const {
    const std::string prefix = "HOLD_MEMO";
    if (var.rfind(prefix, 0) != 0) return {};
    // The number counts from 1 within the page shown: HOLD_MEMO2 gives holdN_[1]. Without digits
    // atoi yields 0, which the range test turns into an empty name.
    int k = std::atoi(var.c_str() + prefix.size());
    if (k < 1 || k > static_cast<int>(holdN_.size())) return {};
    return holdN_[static_cast<size_t>(k - 1)];
  }

 private:
  void load() {
    // Sized once, before the first page, because showPage binds inputs to the elements by
    // reference and a later resize could leave those dangling. Entries left NIL, for memos and
    // unknown names, are the ones save() passes over.
    values_.assign(fields_.size(), Value());
    for (size_t i = 0; i < fields_.size(); ++i) {
      int f = wa_.fieldIndex(fields_[i]);
      if (f < 0 || wa_.field(f).type == 'M') continue;  // memos are edited in the memo pad
      values_[i] = wa_.get(f);
    }
  }

  // Shows the page from field `first`; returns the last field shown.
  int showPage(int first) {
    const int n = static_cast<int>(fields_.size());
    // One row above the bottom edge stays free: a box from row 1 to 23 has 20 lines, on rows 2 to
    // 21. At least one line is kept so that paging always advances.
    const int perPage = std::max(1, bot_ - top_ - 2);
    const int last = std::min(first + perPage, n) - 1;
    clearRegion(rt_, top_ + 1, 3, bot_ - 1, 77);
    // The top edge again, then the page title on it.
    const BoxScheme sch = boxScheme(rt_);
    // Covers columns 3 to 77. The fallback is the single horizontal line of code page 437, for a
    // scheme whose frame has fewer than two characters.
    const std::string edge(75, sch.frame.size() > 1 ? sch.frame[1] : '\xC4');
    say(rt_, top_, 3, edge);
    const std::string title = append_
                                  ? "[ ADDING RECORD " + std::to_string(wa_.lastrec() + 1) + " ]"
                                  : "[ EDITING RECORD " + std::to_string(wa_.recno()) + " ]";
    say(rt_, top_, 4, title);
    // The inputs go first, since they refer to elements of holdValues_, which is emptied and
    // rebuilt below.
    gets_.clear();
    holdN_.clear();
    holdValues_.clear();
    // Every memo line of the page gets its dummy input: reserve them first,
    // since the inputs hold references to the values.
    int memos = 0;
    for (int i = first; i <= last; ++i) {
      int f = wa_.fieldIndex(fields_[static_cast<size_t>(i)]);
      if (f >= 0 && wa_.field(f).type == 'M') ++memos;
    }
    holdValues_.assign(static_cast<size_t>(memos), Value::logic(false));
    int row = top_ + 1;
    for (int i = first; i <= last; ++i, ++row) {
      const size_t k = static_cast<size_t>(i);
      const std::string d = addSpace(descr_[k], 15);
      const int f = wa_.fieldIndex(fields_[k]);
      // A name the table lacks still takes its line, with the label but no input.
      if (f < 0) {
        say(rt_, row, 3, d);
        continue;
      }
      const xbase::FieldDesc& fd = wa_.field(f);
      xbase::GetInput in;
      in.row = row;
      if (fd.type == 'M') {
        if (append_) {
          say(rt_, row, 3, d + " (MEMO FIELD)");
          continue;
        }
        // The dummy logical input gives the cursor a place to stop on the memo line, so that F3
        // there reports its variable name. The name is pushed before the number is taken: the
        // second memo of the page becomes HOLD_MEMO2, which memoOf maps back to the field. Its own
        // value is never stored.
        const std::string text = d + " (MEMO FIELD - PRESS F3 TO EDIT)";
        say(rt_, row, 3, text);
        holdN_.push_back(fd.name);
        in.col = 3 + static_cast<int>(text.size()) + 1;
        in.name = "HOLD_MEMO" + std::to_string(holdN_.size());
        in.bind = xbase::GetBinding::ref(holdValues_[holdN_.size() - 1]);
        in.picture = "Y";
      } else {
        say(rt_, row, 3, d);
        // Just past the label, which starts in column 3 and is padded to 15, plus one blank:
        // column 19. A character input then gets "@S57", which scrolls longer text within columns
        // 19 to 75, inside the box.
        in.col = 3 + 15 + 1;
        in.name = fd.name;
        in.bind = xbase::GetBinding::ref(values_[k]);
        in.picture =
            fd.type == 'C' ? "@S" + std::to_string(std::max(1, 76 - in.col)) : edGPic(rt_, fd.name);
      }
      gets_.add(rt_, std::move(in));
    }
    return last;
  }

  // READ of the page; the key that ended it. A page without inputs (only
  // memo lines while adding) waits for one key.
  int readPage() {
    if (gets_.size() == 0) return waitKey(rt_, 0);
    gets_.read(rt_);
    // Without an exit key from the READ, the last key taken decides which way the form goes.
    return gets_.exitKey() != 0 ? gets_.exitKey() : lastKey(rt_);
  }

  void save() {
    // The append moves the pointer to the new record, so the puts below land there.
    if (append_) wa_.appendBlank();
    const int order = wa_.indexOrd();
    // With the natural order in force, the record's position does not depend on key fields that
    // are being replaced one after another. The former order returns once the last field is
    // written.
    wa_.setOrder(0);
    for (size_t i = 0; i < fields_.size(); ++i) {
      int f = wa_.fieldIndex(fields_[i]);
      // Memos were already written by the memo pad, and a NIL marks a value that was never loaded.
      // The remaining fields are written whether or not they were changed.
      if (f < 0 || wa_.field(f).type == 'M' || values_[i].isNil()) continue;
      wa_.put(f, values_[i]);
    }
    wa_.setOrder(order);
    wa_.flush();
  }

  Runtime& rt_;
  // Bound when the form is built, so the form stays with that work area even if another one is
  // selected meanwhile.
  xbase::WorkArea& wa_;
  bool append_;
  std::vector<std::string> fields_, descr_;
  int top_, bot_;
  std::vector<Value> values_;       // VALUES
  std::vector<std::string> holdN_;  // HOLD_N: the memo fields of the page
  std::vector<Value> holdValues_;   // HOLD_MEMO1 ...: the dummy inputs
  // Holds references into values_ and holdValues_; being declared after them, it is destroyed
  // before them.
  xbase::GetList gets_;
};

// ---------------------------------------------------------------------------
// The browse.

class Browse {
 public:
  Browse(Runtime& rt, bool addOk, std::vector<std::string> fields, std::vector<std::string> descr)
      : rt_(rt),
        wa_(rt.areas->current()),
        addOk_(addOk),
        fields_(std::move(fields)),
        descr_(std::move(descr)) {}

  void run() {
    KeyBindings keys(rt_);
    keys.bind(key::F10, stuffing(rt_, key::CtrlW));
    const std::string pop = popCol(rt_);
    setColour(rt_, pop);
    frameBox(rt_, 0, 0, 2, 79, pop);
    frameBox(rt_, 22, 0, 24, 79, pop);
    say(rt_, 23, 2, std::string(kBrowseHelp) + (addOk_ ? kBrowseEditHelp : ""));
    say(rt_, 1, 50, " (F1 for Navigation keys)");
    say(rt_, 0, 5, "[Browse Window]");
    const std::string norm = normCol(rt_);
    setColour(rt_, norm);
    frameBox(rt_, 3, 0, 21, 79, norm);
    wa_.goTop();
    // The grid fills the inside of the frame just drawn, which runs from row 3 to 21 and column 0
    // to 79.
    xbase::DbEditOptions o;
    o.top = 4;
    o.left = 1;
    o.bottom = 20;
    o.right = 78;
    for (size_t i = 0; i < fields_.size(); ++i)
      o.columns.push_back({fields_[i], i < descr_.size() ? descr_[i] : fields_[i], {}, {}});
    o.user = [this](int mode, int col) { return userFn(mode, col); };
    // Keys taken before the grid opens, as in the menu or the field picker, must not pass for a
    // fresh command in the first call.
    seen_ = rt_.keys->keysTaken();
    xbase::dbEdit(rt_, o);
  }

 private:
  // DB_FRU: the grid's user function.
  int userFn(int mode, int col) {
    const std::string pop = popCol(rt_);
    const bool phantom = !wa_.used() || wa_.eof();
    // The blanks wipe an earlier "Un" when the pointer moves to a record that is not deleted.
    putText(rt_, 23, 68, !phantom && wa_.deleted() ? "Un" : "  ", colourAttr(pop, 1));
    // The grid calls with the same mode for an idle pass as for a key on an
    // empty table: act only on a key taken since the last call.
    const bool fresh = rt_.keys->keysTaken() != seen_;
    // The destructor runs on every return, after the action, so keys used up by a form or dialog
    // opened from here are not mistaken for new grid commands.
    struct Seen {
      Browse& b;
      ~Seen() { b.seen_ = b.rt_.keys->keysTaken(); }
    } seen{*this};
    // The record line is redrawn on the first call and on idle or stale ones. A fresh key in the
    // very first call still falls through and is carried out.
    if (!firstPass_ || mode == xbase::dbedit::Idle || !fresh) {
      firstPass_ = true;
      showRecordLine(pop);
      if (mode == xbase::dbedit::Idle || !fresh) return xbase::dbedit::Continue;
    }
    const int k = lastKey(rt_);
    // The grid counts columns from 1: column 3 gives index 2, and a 0 is taken as the first
    // column. An index past the list gives an empty field name.
    const size_t c = static_cast<size_t>(std::max(1, col) - 1);
    const std::string field = c < fields_.size() ? fields_[c] : std::string();
    const int fi = wa_.fieldIndex(field);
    const bool memoCol = fi >= 0 && wa_.field(fi).type == 'M';
    const bool empty = phantom || mode == xbase::dbedit::Empty;
    // The return value steers the grid: 0 ends it, 1 goes on, and 2 makes it read the rows again.
    if (k == 'Q' || k == key::Esc) return messYn(rt_, "Quit    ") ? 0 : 1;
    if (k == key::F1) {
      dbNavig(rt_);
      return 1;
    }
    if (k == 'q') return messYn(rt_, "Quit    ?", std::nullopt, 10, 10) ? 0 : 1;
    if (empty) {
      // No record under the pointer: only adding the first one makes sense.
      if (addOk_ && (k == 'A' || k == 'a')) return add();
      return 1;
    }
    if (k == 'G' || k == 'g') return gotoRecord();
    if (k == 'L' || k == 'l') {
      searchMe(rt_);
      return 1;
    }
    if (addOk_ && (k == 'D' || k == 'd')) {
      delRec(rt_);
      if (rt_.sets.deleted && wa_.deleted()) {
        // The record just hidden gives way to the next one shown.
        wa_.skip(1);
        // If the hidden record was the last one shown, there is no next one, so the last still
        // visible takes its place.
        if (wa_.eof()) wa_.goBottom();
      }
      return 2;
    }
    if (addOk_ && (k == 'E' || k == 'e')) {
      const std::string before = controllingKey(rt_);
      setCursorOn(rt_, true);
      const bool saved = genEd(rt_, false);
      setCursorOn(rt_, false);
      // The handler this replaces is dropped on purpose of the scope object: the binding to put
      // back at the end is already held by run()'s KeyBindings.
      rt_.keys->setKey(key::F10, stuffing(rt_, key::CtrlW));
      // Only a changed index key moves the record among the rows; with an index on a name, "ABEL"
      // edited to "ZED" returns 2. Without a controlling index both texts are empty and the answer
      // is 1.
      return saved && controllingKey(rt_) != before ? 2 : 1;
    }
    if (k == 'V' || k == 'v') {
      verticalList(static_cast<int>(c) + 1);
      return 1;
    }
    // Must come before the general Enter test below, which would accept a memo column too and edit
    // it as a plain cell.
    if (addOk_ && k == key::Enter && memoCol) {
      memoCell(fi);
      return 1;
    }
    if (addOk_ && (k == 'A' || k == 'a')) return add();
    if (addOk_ && k == key::Enter && fi >= 0) return inPlace(fi);
    return 1;
  }

  void showRecordLine(const std::string& pop) {
    const uint32_t rec = wa_.used() ? wa_.recno() : 0;
    // The 11 blanks are exactly as wide as "  [Deleted]", so they erase the mark left by a
    // previous record.
    std::string line =
        "[Record # " + xbase::transform(Value::num(rec), "9,999,999,999", rt_.sets) + "]" +
        (wa_.used() && !wa_.eof() && wa_.deleted() ? "  [Deleted]" : std::string(11, ' '));
    putText(rt_, 1, 5, line, colourAttr(pop, 1));
  }

  int add() {
    setCursorOn(rt_, true);
    const bool saved = genEd(rt_, true);
    setCursorOn(rt_, false);
    // The key waits in the buffer until this call returns; the grid then takes it and goes to the
    // leftmost column.
    if (saved) stuffKey(rt_, key::CtrlHome);
    rt_.keys->setKey(key::F10, stuffing(rt_, key::CtrlW));
    return saved ? 2 : 1;
  }

  // "Go to record #": a number from 1 to the record count; the picture holds
  // as many digits as the count has.
  int gotoRecord() {
    const uint32_t n = wa_.lastrec();
    // 250 records give "999", and an empty table still gets one digit. The picture would admit 999
    // there, so the range is tested again after the input.
    const std::string picture(std::to_string(std::max<uint32_t>(n, 1)).size(), '9');
    // oneRead finds its variable by name, hence a public one, released right after its value is
    // copied. The starting 0 lies outside the valid range, so leaving it unchanged keeps the
    // pointer where it is.
    setPublicVar(rt_, kGotoVar, Value::num(0));
    oneRead(rt_, {{"Go to record #   :", kGotoVar, picture}});
    const Value v = memVar(rt_, kGotoVar);
    releaseVar(rt_, kGotoVar);
    if (v.isNum() && v.num() >= 1 && v.num() <= n) wa_.go(static_cast<uint32_t>(v.num()));
    return 2;
  }

  // The columns' values one per line; choosing one moves the grid there.
  void verticalList(int col) {
    const size_t n = fields_.size();
    Value lines = Value::newArray(n);
    for (size_t i = 0; i < n; ++i) {
      std::string head = i < descr_.size() ? descr_[i] : fields_[i];
      if (head.size() < 15) head.resize(15, ' ');
      std::string val;
      const int f = wa_.fieldIndex(fields_[i]);
      if (f >= 0 && wa_.field(f).type != 'M') {
        // Leading blanks are cut from character values. For text that is all blanks the search
        // finds nothing, and the limit to the text's size makes substr return an empty string
        // instead of throwing.
        const Value v = wa_.get(f);
        if (v.isLogic()) val = v.logic() ? "True" : "False";
        else if (v.isDate()) val = xbase::dtoc(v.day(), rt_.sets);
        else if (v.isChar())
          val = v.str().substr(std::min(v.str().size(), v.str().find_first_not_of(' ')));
        else val = trimBoth(valueText(v, rt_.sets));
      }
      (*lines.arr())[i] = Value::chr(head + val);
    }
    const int chosen = mChoice(rt_, lines, 5, 10, 20, 75);
    if (chosen <= 0) return;
    for (int i = col; i < chosen; ++i) stuffKey(rt_, key::Right);
    for (int i = chosen; i < col; ++i) stuffKey(rt_, key::Left);
  }

  // Enter on a memo column: the memo in a box.
  void memoCell(int fi) {
    if (wa_.eof()) {
      noRecordForMemo(rt_);
      return;
    }
    std::string text;
    if (!readMemo(rt_, fi, text)) return;
    const std::string before = colour(rt_);
    const std::string box = makeBox(rt_, 5, 10, 20, 50, popCol(rt_));
    say(rt_, 5, 24, "[MEMO FIELD EDIT]");
    say(rt_, 20, 15, "<F-10 TO SAVE | ESC TO EXIT>");
    xbase::MemoEditOptions mo;
    mo.top = 6;
    mo.left = 11;
    mo.bottom = 19;
    mo.right = 49;
    bool saved = false;
    std::string out = xbase::memoEdit(rt_, text, mo, &saved);
    unBox(rt_, box);
    setColour(rt_, before);
    // Nothing is written after an Esc, or when the saved text equals the old one.
    if (saved && out != text) {
      wa_.put(fi, Value::memo(out));
      wa_.flush();
    }
  }

  // Enter on another column: the cell edited where it stands. The input
  // scrolls inside the part of the cell that is on the screen.
  int inPlace(int fi) {
    const std::string before = controllingKey(rt_);
    // Taken before anything is drawn: the grid's cursor marks the cell, and the hint box would
    // move it.
    const int row = cursorRow(rt_), col = cursorCol(rt_);
    setCursorOn(rt_, true);
    // The input edits this copy; the record changes only through the put below.
    Value v = wa_.get(fi);
    const std::string oldColour = colour(rt_);
    setColour(rt_, popCol(rt_));
    // Saved before the hint appears, so restoring it removes hint and input together; the box
    // image vEditD returns is not needed.
    const std::string image = saveScreen(rt_, 0, 0, kRows - 1, kCols - 1);
    vEditD(rt_);
    const xbase::FieldDesc& fd = wa_.field(fi);
    std::string picture = edGPic(rt_, fd.name);
    if (fd.type == 'C') {
      // The input may reach column 78. From column 19 there are 60 places, so a field 40 wide gets
      // "@KS40" and one 100 wide gets "@KS60", scrolling. K clears the old text if the first key
      // typed is not a cursor key.
      const int room = std::max(1, 78 - col + 1);
      picture = "@KS" + std::to_string(std::min(fd.width, std::min(room, 78)));
    }
    xbase::GetList gets;
    xbase::GetInput in;
    in.row = row;
    in.col = col;
    in.name = fd.name;
    in.bind = xbase::GetBinding::ref(v);
    in.picture = picture;
    gets.add(rt_, std::move(in));
    const bool changed = gets.read(rt_);
    const bool esc = gets.exitKey() == key::Esc;
    restScreen(rt_, 0, 0, kRows - 1, kCols - 1, image);
    setColour(rt_, oldColour);
    setCursorPos(rt_, row, col);
    if (!esc && changed) {
      wa_.put(fi, v);
      wa_.flush();
    }
    setCursorOn(rt_, false);
    return controllingKey(rt_) != before ? 2 : 1;
  }

  Runtime& rt_;
  xbase::WorkArea& wa_;
  bool addOk_;
  std::vector<std::string> fields_, descr_;  // DB_FIELDS, DB_FDESCR
  // False until the user function has been called once, true from then on.
  bool firstPass_ = false;                   // FIRST_PASS
  unsigned long seen_ = 0;                   // keys taken when the function last ran
};

// The field picker: the chosen fields in the order they were chosen.
void pickFields(Runtime& rt, const std::vector<std::string>& names,
                const std::vector<std::string>& heads, std::vector<std::string>& outNames,
                std::vector<std::string>& outHeads) {
  KeyBindings keys(rt);
  // F10 arrives as Esc, which the list function answers with an abort. Either key therefore ends
  // the picking and keeps the fields marked so far.
  keys.bind(key::F10, stuffing(rt, key::Esc));
  const std::string box = makeBox(rt, 5, 27, 18, 52, popCol(rt));
  say(rt, 5, 28, "ENTER to select");
  say(rt, 18, 28, "F10 when done");
  // Only this copy carries the tick marks; the headings handed back come from `heads`.
  std::vector<std::string> items = heads;
  std::vector<bool> marked(heads.size(), false);
  // Holds an index exactly when `marked` is true for it. Choosing A, B, C, then dropping A and
  // choosing it again gives B, C, A.
  std::vector<size_t> order;
  int last = 1;
  for (;;) {
    xbase::AchoiceOptions o;
    // Each choice closes the list, so it is reopened with the bar on the line just toggled.
    o.initial = last;
    o.udf = [&rt](int mode, int, int) {
      if (mode != xbase::AcKeyException) return static_cast<int>(xbase::AcContinue);
      const int k = lastKey(rt);
      if (k == key::Enter) return static_cast<int>(xbase::AcSelect);
      if (k == key::Esc) return static_cast<int>(xbase::AcAbort);
      return static_cast<int>(xbase::AcContinue);
    };
    const int c = xbase::achoice(rt, 6, 28, 17, 51, items, o);
    if (c <= 0) break;
    last = c;
    const size_t i = static_cast<size_t>(c - 1);
    marked[i] = !marked[i];
    if (marked[i]) {
      items[i] = "\xFB " + heads[i];
      order.push_back(i);
    } else {
      items[i] = heads[i];
      // The find cannot miss: the field was marked until now, so its index is in the list.
      order.erase(std::find(order.begin(), order.end(), i));
    }
  }
  unBox(rt, box);
  if (order.empty()) return;
  plsWait(rt, true, "Sorting...");
  for (size_t i : order) {
    outNames.push_back(names[i]);
    outHeads.push_back(heads[i]);
  }
  plsWait(rt, false);
}

}  // namespace

// ---------------------------------------------------------------------------

std::string editDb(Runtime& rt, const Value& addOk, const Value& size, const Value& fields,
                   const Value& descr, const Value& bypassAsk) {
  if (!tableOpen(rt)) return {};
  xbase::ProcScope scope(rt.errors, "EDITDB");
  xbase::WorkArea& wa = rt.areas->current();
  // Declared ahead of every dialog, so each return below, including a picker left empty, puts the
  // caller's screen back.
  WholeScreen keep(rt);
  ensureColourScheme(rt);
  plsWait(rt, true);
  std::vector<std::string> names, heads;
  // The caller's list counts only when all three arguments have the right type; otherwise every
  // field of the table is taken under its own name.
  if (size.isNum() && fields.isArray() && descr.isArray()) {
    names = texts(fields);
    heads = texts(descr);
    // A negative size counts as 0, since converting a negative double to size_t is undefined. The
    // size can only shorten the list: 3 with five names keeps the first three.
    const size_t n = static_cast<size_t>(std::max(0.0, size.num()));
    if (names.size() > n) names.resize(n);
    heads.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i)
      if (heads[i].empty()) heads[i] = names[i];
  } else {
    for (int i = 0; i < wa.fieldCount(); ++i) names.push_back(wa.field(i).name);
    heads = names;
  }
  plsWait(rt, false);
  if (!(bypassAsk.isLogic() && bypassAsk.logic())) {
    const int how =
        menuV(rt, "", {"Browse all fields       ", "Select certain fields to browse    "});
    // Anything but the second item, leaving the menu without a choice included, browses the full
    // list.
    if (how == 2) {
      std::vector<std::string> n2, h2;
      pickFields(rt, names, heads, n2, h2);
      if (n2.empty()) return {};
      names = std::move(n2);
      heads = std::move(h2);
    }
  }
  if (names.empty()) return {};
  Browse b(rt, addOk.isLogic() && addOk.logic(), names, heads);
  b.run();
  return {};
}

void browseEdit(Runtime& rt) { editDb(rt, Value::logic(true)); }

bool genEd(Runtime& rt, bool isAppend, std::optional<int> boxTop, std::optional<int> boxBot,
           const std::optional<std::vector<std::string>>& fields,
           const std::optional<std::vector<std::string>>& descr) {
  if (!tableOpen(rt)) return false;
  xbase::ProcScope scope(rt.errors, "GENED");
  ensureColourScheme(rt);
  xbase::WorkArea& wa = rt.areas->current();
  std::vector<std::string> names;
  if (fields) {
    names = *fields;
  } else {
    for (int i = 0; i < wa.fieldCount(); ++i) names.push_back(wa.field(i).name);
  }
  if (names.empty()) return false;
  std::vector<std::string> heads = descr ? *descr : names;
  const int n = static_cast<int>(names.size());
  // By default the box is centred near row 12 and fits the fields: 6 fields give rows 9 to 17,
  // while 30 give rows 1 to 23 and need paging. Holding top to 21 keeps top + 3 within 24, as
  // std::clamp requires its lower bound not to exceed the upper.
  const int top = std::clamp(boxTop.value_or(std::max(1, 12 - n / 2)), 0, 21);
  const int bot = std::clamp(boxBot.value_or(std::min(top + 2 + n, 23)), top + 3, 24);
  RecordForm form(rt, isAppend, names, heads, top, bot);
  return form.run();
}

// Returns 1 after deleting, -1 after recalling and 0 when nothing was done. Deletion in a DBF only
// marks the record, so the same command can take it back.
int delRec(Runtime& rt) {
  if (!tableOpen(rt)) return 0;
  xbase::WorkArea& wa = rt.areas->current();
  if (wa.eof()) return 0;  // no record under the pointer
  const bool wasDeleted = wa.deleted();
  setCursorOn(rt, false);
  const std::string before = colour(rt);
  const std::string box = makeBox(rt, 12, 25, 14, 55, normCol(rt));
  xbase::Menu menu;
  menu.prompt(rt, 13, 27, wasDeleted ? "Un-Delete Record" : "Delete Record");
  menu.prompt(rt, 13, 45, "No Action");
  const int choice = menu.menuTo(rt, 1);
  unBox(rt, box);
  setColour(rt, before);
  setCursorOn(rt, true);
  // Leaving the menu without a choice counts as "No Action".
  if (choice != 1) return 0;
  if (wasDeleted) {
    wa.recall();
    wa.flush();
    return -1;
  }
  wa.deleteRecord();
  wa.flush();
  return 1;
}

// Returns the image under the box, for a caller that removes it with unBox. A cursor on row 10
// puts the box on rows 5 to 7, one on row 9 puts it on rows 12 to 14.
std::string vEditD(Runtime& rt) {
  // The hint goes where the cursor is not: above a cursor on row 10 or
  // lower, below one higher up.
  const int top = cursorRow(rt) >= 10 ? 5 : 12;
  const std::string box = makeBox(rt, top, 28, top + 2, 62, popCol(rt));
  say(rt, top + 1, 29, "Enter to Save - Escape to Cancel");
  return box;
}

void dbNavig(Runtime& rt) {
  static const char* const kRows[][2] = {
      {"UpArrow or Ctrl-E", "Move up one row."},
      {"DnArrow or Ctrl-X", "Move down one row."},
      {"LeftArrow or Ctrl-S", "Move left one column."},
      {"RightArrow or Ctrl-D", "Move right one column."},
      {"Ctrl LeftArrow or Ctrl-A", "Pan left one column."},
      {"Ctrl RightArrow or Ctrl-F", "Pan right one column."},
      {"Home", "Leftmost current screen column."},
      {"End", "Rightmost current screen column."},
      {"Ctrl-Home", "Leftmost column."},
      {"Ctrl-End", "Rightmost column."},
      {"PgUp", "Next edit window up."},
      {"PgDn", "Next edit window down."},
      {"Ctrl-PgUp", "First row of current column."},
      {"Ctrl-PgDn", "Last row of current column."},
  };
  const ScreenState state = saveState(rt);
  setCursorOn(rt, false);
  const std::string box = makeBox(rt, 4, 4, 23, 70, popCol(rt));
  const std::string rule = " " + std::string(62, '\xCD');
  for (int r : {5, 7, 22}) say(rt, r, 5, rule);
  say(rt, 6, 5, " Key                          Effect");
  // The 14 entries fill rows 8 to 21, right above the rule on row 22; another entry would
  // overwrite that rule.
  int row = 8;
  for (const auto& k : kRows) say(rt, row++, 5, " " + addSpace(k[0], 29) + k[1]);
  waitKey(rt, 5);
  unBox(rt, box);
  restoreState(rt, state);
}

void doMemEd(Runtime& rt, const std::string& proc, int line, const std::string& var) {
  (void)proc;
  (void)line;
  // F3 can be pressed on an ordinary input too, whose name lacks the prefix; nothing happens then.
  // The memo pad works on the record at once, so aborting the form afterwards does not take a memo
  // change back.
  if (var.rfind("HOLD_", 0) != 0 || !activeForm() || !tableOpen(rt)) return;
  const std::string field = activeForm()->memoOf(var);
  if (field.empty()) return;
  // The memo pad writes the memo straight into the record (and refuses,
  // saying why, when no record is under the pointer).
  editMemo(rt, field);
}

// Maps the key that ended a page to the form's next step. F10 comes in as Ctrl-W through its
// binding, and keys not named here, such as Enter or PgDn, go forward.
std::string getAKey(int k) {
  switch (k) {
    case key::Up:
    case key::PgUp: return "BWD";
    case key::Esc: return "ESC";
    case key::CtrlW: return "CTW";
    default: return "FWD";
  }
}

bool askAbort(Runtime& rt) {
  const ScreenState state = saveState(rt);
  // Leaving the menu without a choice returns 0 and asks again, so the caller gets a definite
  // answer. The box is removed on each round before a new one is drawn.
  for (;;) {
    const std::string box = makeBox(rt, 9, 29, 13, 51, popMenu(rt));
    xbase::Menu menu;
    menu.prompt(rt, 11, 31, "Abort");
    menu.prompt(rt, 11, 39, "Don't Abort");
    const int choice = menu.menuTo(rt, 1);
    unBox(rt, box);
    if (choice != 0) {
      restoreState(rt, state);
      return choice == 1;
    }
  }
}

}  // namespace tl
