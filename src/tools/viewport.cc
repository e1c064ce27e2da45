/*
 * Shows the current record of the selected table as a vertical form beside a menu, and browses,
 * edits, adds, deletes, searches and prints from there. Parallel arrays, one element per field,
 * describe the form. setUp fills them in, compile turns the field names into expressions, and
 * initW reads the record into a working copy that painting, editing and printing share. run then
 * loops over the menu and hands the choice to act. Edits stay in the working copy until editIt is
 * told to save, and whatever moves the record pointer must reload that copy.
 */
#include "tools/viewport.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "lists/database.h"
#include "tools/filecheck.h"
#include "tools/locate.h"
#include "tools/lookup.h"
#include "tools/memopad.h"
#include "tools/query.h"
#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/colour.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/helpers.h"
#include "ui/screen_helpers.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/input/dbedit.h"
#include "xbase/input/memoedit.h"
#include "xbase/input/menuto.h"
#include "xbase/input/read.h"
#include "xbase/lib/format.h"
#include "xbase/lib/picture.h"
#include "xbase/memvar.h"
#include "xbase/output/output.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"
#include "xbase/strings.h"

namespace tl {

using xbase::Runtime;
using xbase::Value;
namespace key = xbase::key;

namespace {

// Used when the colour scheme has no C_NORMCOL. The form takes pair 1 (W/B) for frame and
// descriptions, pair 2 (GR+/R) for a highlighted value and pair 5 (W/N) for the other values.
constexpr const char* kNormDefault = "W/B,GR+/R,,,W/N";

// The form's geometry.
constexpr int kGetLength = 45;           // GETLENGTH: width of the value column
constexpr int kAtGet = 78 - kGetLength;  // ATGET: column of the values
constexpr int kDescCol = 18;
constexpr int kTRow = 2;      // TROW: row of the first field
constexpr int kMaxRows = 20;  // BROW - TROW
// The variable that holds the value under edit; "@@" in a validation.
constexpr const char* kWorkVar = "WORKINONIT";

// Code page 437 texts of the form.
const std::string kPgUpPgDn = "\xB6 Pgup Pgdn \xC7";
const std::string kEditHelp = "\xB6 F10 to save       ESC to cancel       F2 for Lookup\xC7";
const std::string kTitle =
    "  V\xFAI\xFA"
    "E\xFAW  P\xFAO\xFAR\xFAT  for file: ";

std::string popCol(Runtime& rt) { return dialog::popColour(rt); }
std::string popMenu(Runtime& rt) { return dialog::popMenuColour(rt); }
std::string normCol(Runtime& rt) { return dialog::schemeColour(rt, "C_NORMCOL", kNormDefault); }

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty one matches at each position
// and the loop would not end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

Value textArray(const std::vector<std::string>& items) {
  Value a = Value::newArray(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*a.arr())[i] = Value::chr(items[i]);
  return a;
}

// Element i (from 0) of an array value, NIL when missing.
Value elem(const Value& a, size_t i) {
  // A wrong type and an index past the end both give NIL, so callers can test the element's type
  // without checking the array first.
  if (!a.isArray() || !a.arr() || i >= a.arr()->size()) return {};
  return (*a.arr())[i];
}
std::string textElem(const Value& a, size_t i) {
  const Value v = elem(a, i);
  return v.isText() ? v.str() : std::string();
}

// An array of n elements each `fill`.
Value filled(size_t n, const Value& fill) {
  Value a = Value::newArray(n);
  for (Value& v : *a.arr()) v = fill;
  return a;
}

// SFV_ASHIFT: moves element `from` of an array to `to` (from 0), the
// elements between shifting one place towards the gap.
void aShift(const Value& a, size_t from, size_t to) {
  if (!a.isArray() || !a.arr()) return;
  auto& v = *a.arr();
  // Positions outside the array and a move onto itself leave the array as it is. With A B C D,
  // moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C.
  if (from >= v.size() || to >= v.size() || from == to) return;
  Value moved = v[from];
  // The direction of the copy matters because the ranges overlap: towards the front it must run
  // forwards, towards the back backwards, or elements would be overwritten before they are moved.
  // The moved element was taken out beforehand for the same reason.
  if (from < to) std::move(v.begin() + from + 1, v.begin() + to + 1, v.begin() + from);
  else std::move_backward(v.begin() + to, v.begin() + from, v.begin() + from + 1);
  v[to] = std::move(moved);
}

// The key bindings a scope changes, put back when it ends.
class KeyBindings {
 public:
  explicit KeyBindings(Runtime& rt) : rt_(rt) {}
  ~KeyBindings() {
    // Undone newest first, so a key bound twice in one scope ends up with the handler it had
    // before the first binding.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      rt_.keys->setKey(it->first, it->second);
  }
  // A copy would put the same handlers back a second time, possibly over bindings made since.
  KeyBindings(const KeyBindings&) = delete;
  KeyBindings& operator=(const KeyBindings&) = delete;
  void bind(int code, xbase::KeyHandler h) {
    saved_.emplace_back(code, rt_.keys->setKey(code, std::move(h)));
  }

 private:
  Runtime& rt_;
  std::vector<std::pair<int, xbase::KeyHandler>> saved_;
};

// CTRLW: a binding that stuffs Ctrl-W.
xbase::KeyHandler ctrlW(Runtime& rt) {
  // The handler keeps a reference to the runtime and does not end an input itself. The stuffed key
  // is read next, and editIt takes Ctrl-W as the end of the edit.
  return [&rt](int, const xbase::WaitPlace&) { rt.keys->stuff(std::string(1, char(key::CtrlW))); };
}

// The state of one form on one table. Index i stands for the same field in the description arrays,
// in exprs_ and in work_; startFld_ and nbrRows_ say which of those fields are in the window.
// setUp must run before run.
class ViewPort {
 public:
  ViewPort(Runtime& rt, bool allowed, bool carry)
      : rt_(rt), wa_(rt.areas->current()), allowed_(allowed), carry_(carry) {}

  // The order of the steps counts: n_ sizes the arrays, fillArr must have set types and lengths
  // before the default pictures are made, and compile needs the types and comes before initW,
  // which evaluates its expressions. A missing argument gets a default array, while an array that
  // is passed in is used as it stands, blanks included.
  void setUp(const Value& flds, const Value& desc, const Value& pics, const Value& vals,
             const Value& looks, const Value& others, const Value& edit) {
    if (flds.isArray() && aLeng(flds) > 0) {
      flds_ = flds;
      desc_ = desc.isArray() ? desc : flds;
    } else {
      std::vector<std::string> names;
      for (int i = 0; i < wa_.fieldCount(); ++i) names.push_back(wa_.field(i).name);
      flds_ = textArray(names);
      desc_ = textArray(names);
    }
    n_ = static_cast<size_t>(aLeng(flds_));
    // Arrays shorter than the field list get the missing elements, so every
    // field has its picture, validation, lookup and edit flag.
    auto fit = [this](const Value& a, const Value& fill) {
      if (a.arr()->size() < n_) a.arr()->resize(n_, fill);
    };
    fit(desc_, Value::chr(""));
    // A description that is not text falls back to the field name; an empty text counts as a
    // description and stays empty.
    for (size_t i = 0; i < n_; ++i)
      if (!elem(desc_, i).isText()) (*desc_.arr())[i] = elem(flds_, i);
    types_ = filled(n_, Value::chr(""));
    lens_ = filled(n_, Value::num(0));
    decs_ = filled(n_, Value::num(0));
    fillArr(rt_, flds_, types_, lens_, decs_);
    if (pics.isArray()) {
      pics_ = pics;
      fit(pics_, Value::chr(""));
    } else {
      pics_ = filled(n_, Value::chr(""));
      for (size_t i = 0; i < n_; ++i) (*pics_.arr())[i] = Value::chr(defaultPicture(i));
    }
    if (vals.isArray()) {
      vals_ = vals;
      fit(vals_, Value::chr(""));
      // The conditions are evaluated by name while a value is being edited, so the mark becomes
      // the public variable editField declares. "@@ > 0;Too small" turns into "m->workinonit >
      // 0;Too small".
      for (Value& v : *vals_.arr())
        if (v.isText()) v = Value::chr(replaceAll(v.str(), "@@", "m->workinonit"));
    } else {
      vals_ = filled(n_, Value::chr(""));
    }
    if (looks.isArray()) {
      looks_ = looks;
      fit(looks_, Value::chr(""));
    } else {
      looks_ = filled(n_, Value::chr(""));
    }
    if (edit.isArray()) {
      edit_ = edit;
      fit(edit_, Value::logic(true));
    } else {
      edit_ = filled(n_, Value::logic(true));
    }
    if (others.isArray())
      for (const Value& o : *others.arr()) {
        // An entry is a label and an expression split at the first semicolon: "1 Reports;LISTER()"
        // gives the label "1 Reports" and the expression "LISTER()". Entries that are empty or not
        // text are left out of both lists, which keeps their indexes in step.
        if (!o.isText() || o.str().empty()) continue;
        const std::string& s = o.str();
        const size_t semi = s.find(';');
        otherMenu_.push_back(s.substr(0, semi));
        otherProc_.push_back(semi == std::string::npos ? std::string() : s.substr(semi + 1));
      }
    hasOthers_ = others.isArray();
    if (hasOthers_) {
      // The quit entry must stay last, because otherMenu recognises it by its position. An empty
      // array therefore still gives a menu, holding just this entry.
      otherMenu_.push_back("Quit Other Menu");
      otherProc_.push_back("");
    }
    nbrRows_ = static_cast<int>(std::min<size_t>(n_, kMaxRows));
    startFld_ = 0;
    compile();
    initW();
  }

  void run() {
    const std::string image = saveScreen(rt_, 0, 0, kRows - 1, kCols - 1);
    const ScreenState state = saveState(rt_);
    const bool readExit = rt_.sets.readExit;
    // Put back by a destructor, so the screen, colours and read setting return on an exception as
    // well as on Quit. It is declared before the key bindings, which are therefore undone first.
    struct Restore {
      ViewPort& v;
      const std::string& image;
      const ScreenState& state;
      bool readExit;
      ~Restore() {
        v.rt_.sets.readExit = readExit;
        restScreen(v.rt_, 0, 0, kRows - 1, kCols - 1, image);
        restoreState(v.rt_, state);
      }
    } restore{*this, image, state, readExit};
    // With this set, Up and Down leave an input at its edge. editIt relies on that to step between
    // fields, since each field is read on its own.
    rt_.sets.readExit = true;
    ensureColourScheme(rt_);
    KeyBindings keys(rt_);
    keys.bind(key::F10, ctrlW(rt_));
    paint();
    int choice = 1;
    for (;;) {
      setCursorOn(rt_, false);
      showStatus();
      // Built anew on each pass, because the delete entry changes with the record. The longest
      // list has 15 entries and fills rows 2 to 16, which stays above the divider on row 18.
      std::vector<std::string> entries = {"Next Record", "Prev Record", "Search File",
                                          "Key Search",  "TableView",   "Hardcopy",
                                          "Viewmemo",    "Build Query", "Field Order"};
      if (allowed_) {
        entries.push_back("Edit Record");
        entries.push_back("Add Record");
        entries.push_back("Memo Edit");
        // The two trailing blanks make both labels 8 wide, so one covers the other on the screen.
        // act compares the whole text, blanks included.
        entries.push_back(onRecord() && wa_.deleted() ? "UnDelete" : "Delete  ");
      }
      if (hasOthers_) entries.push_back("Other Menu");
      entries.push_back("Quit");
      const std::string menuColour = popMenu(rt_);
      setColour(rt_, menuColour);
      xbase::Menu menu;
      for (size_t i = 0; i < entries.size(); ++i) menu.prompt(rt_, kTRow + int(i), 2, entries[i]);
      choice = menu.menuTo(rt_, choice);
      const int k = lastKey(rt_);
      // The menu also ends on the paging keys, with the entry under the bar as its choice. Here
      // they scroll the fields, and the loop starts again with the bar where it was.
      if (choice > 0 && (k == key::PgDn || k == key::PgUp)) {
        disp(k);
        continue;
      }
      // Leaving the menu without a choice counts as Quit. If the user then stays, the bar goes
      // back to the first entry, as 0 is no entry to start on.
      const std::string chosen = choice > 0 ? entries[size_t(choice - 1)] : "Quit";
      if (chosen == "Quit") {
        if (messYn(rt_, "Exit Now ?")) return;
        if (choice == 0) choice = 1;
        continue;
      }
      act(chosen);
    }
  }

 private:
  // A picture for setUp to use when the caller passes none. A numeric field of width 8 with 2
  // decimals gets "99999.99", the point taking one of the 8 places; a character field wider than
  // 45 gets "@S45", so it scrolls inside the value column. Dates and memos get an empty picture.
  std::string defaultPicture(size_t i) {
    const std::string t = textElem(types_, i);
    const int w = static_cast<int>(elem(lens_, i).isNum() ? elem(lens_, i).num() : 0);
    const int d = static_cast<int>(elem(decs_, i).isNum() ? elem(decs_, i).num() : 0);
    if (t == "C") return w > kGetLength ? "@S" + std::to_string(kGetLength) : "";
    if (t == "N")
      return d > 0 ? std::string(size_t(std::max(0, w - d - 1)), '9') + "." +
                         std::string(size_t(d), '9')
                   : std::string(size_t(std::max(1, w)), '9');
    if (t == "L") return "Y";
    return "";
  }

  std::string fieldName(size_t i) const { return xbase::trimBoth(textElem(flds_, i)); }
  bool isMemo(size_t i) const { return textElem(types_, i) == "M"; }
  bool editable(size_t i) const {
    const Value e = elem(edit_, i);
    // Anything but a logical false allows editing, so a NIL element does not lock its field.
    return !e.isLogic() || e.logic();
  }
  bool onRecord() const { return wa_.used() && !wa_.eof() && wa_.lastrec() > 0; }
  bool allFit() const { return n_ <= static_cast<size_t>(kMaxRows); }

  // Must run again whenever the order of flds_ or types_ changes, since the expressions are found
  // by field index. Memo fields and blank names keep an empty expression, which initW skips.
  void compile() {
    exprs_.assign(n_, {});
    for (size_t i = 0; i < n_; ++i)
      if (!isMemo(i) && !fieldName(i).empty()) exprs_[i] = rt_.eval->compile(fieldName(i));
  }

  // SFV_INITW and SFV_INITM: the working copy from the record, "(memo)" for
  // the memo fields, and the list of memo names.
  void initW() {
    work_.assign(n_, Value::chr(""));
    // The memo list follows the viewing order and is rebuilt with the working copy, so a menu
    // number from pickMemo matches the names shown.
    memos_.clear();
    for (size_t i = 0; i < n_; ++i) {
      if (isMemo(i)) {
        work_[i] = Value::chr("(memo)");
        memos_.push_back(fieldName(i));
      } else if (exprs_[i].valid()) {
        work_[i] = rt_.eval->eval(exprs_[i]);
      }
    }
  }

  // SFV_MAKEP: value i as the form shows it.
  std::string makeP(size_t i) const {
    if (isMemo(i)) return "(MEMO)";
    const Value& v = work_[i];
    // Character values are shown without their picture, cut at 45 characters. Other types go
    // through the picture first and are cut afterwards.
    if (v.isChar()) return v.str().substr(0, kGetLength);
    const std::string pic = textElem(pics_, i);
    std::string s = xbase::transform(v, pic, rt_.sets);
    if (s.size() > size_t(kGetLength)) s.resize(kGetLength);
    return s;
  }

  int row(size_t i) const { return kTRow + static_cast<int>(i - startFld_); }
  // Needs at least one field: with nbrRows_ at 0 the unsigned subtraction would wrap, which is why
  // says returns early on an empty list. With startFld_ 3 and 20 rows the last field is 22, and
  // row puts it on screen row 21.
  size_t lastFld() const { return startFld_ + static_cast<size_t>(nbrRows_) - 1; }

  void sayField(size_t i) {
    const std::string norm = normCol(rt_);
    // Descriptions are cut at 14 characters and padded to 15, which fills columns 18 to 32 up to
    // the values at column 33. The padding also wipes a longer text left there by another field.
    std::string d = textElem(desc_, i).substr(0, size_t(kAtGet - kDescCol - 1));
    d.resize(size_t(kAtGet - kDescCol), ' ');
    putText(rt_, row(i), kDescCol, d, colourAttr(norm, 1));
    sayValue(i);
  }
  void sayValue(size_t i, bool enhancedAttr = false) {
    const std::string norm = normCol(rt_);
    std::string v = makeP(i);
    v.resize(size_t(kGetLength), ' ');
    putText(rt_, row(i), kAtGet, v, colourAttr(norm, enhancedAttr ? 2 : 5));
  }

  // SFV_SAYS: the values of the window, and the descriptions too when all.
  void says(bool all) {
    if (n_ == 0) return;
    for (size_t i = startFld_; i <= lastFld() && i < n_; ++i) {
      if (all) sayField(i);
      else sayValue(i);
    }
  }

  void bottomEdge() {
    const std::string norm = normCol(rt_);
    // Draws 61 line characters over columns 18 to 78, which removes the edit help and leaves the
    // frame's corner at column 79. The paging hint comes back only when the fields do not fit.
    putText(rt_, 24, kDescCol, std::string(78 - kDescCol + 1, '\xC4'), colourAttr(norm, 1));
    if (!allFit()) putText(rt_, 24, kDescCol, kPgUpPgDn, colourAttr(norm, 1));
  }

  void paint() {
    const std::string norm = normCol(rt_);
    setColour(rt_, norm);
    bxx(rt_, Rect{0, 15, 24, 79}, colourAttr(norm, 1), 0, -1, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ");
    std::string title = kTitle + xbase::trimBoth(wa_.alias()) + " ";
    // Cut inside the frame: the top-right corner stays.
    if (title.size() > size_t(79 - kDescCol)) title.resize(size_t(79 - kDescCol));
    putText(rt_, 0, kDescCol, title, colourAttr(norm, 1));
    if (!allFit()) putText(rt_, 24, kDescCol, kPgUpPgDn, colourAttr(norm, 1));
    const std::string pop = popCol(rt_);
    setColour(rt_, pop);
    bxx(rt_, Rect{0, 0, 24, 14}, colourAttr(pop, 1), 0, -1, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ");
    putText(rt_, 0, 2, " Menu ", colourAttr(pop, 1));
    putText(rt_, 18, 1, std::string(12, '\xC4'), colourAttr(pop, 1));
    says(true);
  }

  void showStatus() {
    const std::string pop = popCol(rt_);
    const int a = colourAttr(pop, 1);
    auto line = [&](int r, const std::string& s) {
      // Cut and padded to the 12 columns inside the menu box, so a shorter record number leaves no
      // digits of the previous one behind.
      std::string t = s.substr(0, 12);
      t.resize(12, ' ');
      putText(rt_, r, 2, t, a);
    };
    line(19, "Rec# ");
    line(20, std::to_string(wa_.used() ? wa_.recno() : 0));
    line(21, "of # ");
    line(22, std::to_string(wa_.used() ? wa_.lastrec() : 0));
    line(23, onRecord() && wa_.deleted() ? "Deleted" : "       ");
  }

  // SFV_DISP: one field further down (PgDn) or up (PgUp) in the window.
  void disp(int k) {
    if (allFit()) return;
    if (k == key::PgDn) {
      // Stops when the last field is on the bottom row: with 25 fields and 20 rows startFld_ goes
      // no further than 5. The waiting keys are dropped at either end, so a held paging key does
      // not keep running into the limit.
      if (lastFld() + 1 >= n_) {
        rt_.keys->clearTypeahead();
        return;
      }
      ++startFld_;
      rt_.screen->scroll(kTRow, 16, kTRow + kMaxRows, 78, 1);
      sayField(lastFld());
    } else {
      if (startFld_ == 0) {
        rt_.keys->clearTypeahead();
        return;
      }
      --startFld_;
      rt_.screen->scroll(kTRow, 16, kTRow + kMaxRows, 78, -1);
      sayField(startFld_);
    }
  }

  // For changes of record: the working copy must be read again before the values are drawn. The
  // descriptions do not depend on the record and stay on the screen.
  void reload() {
    initW();
    says(false);
  }

  void act(const std::string& chosen) {
    if (chosen == "Next Record") {
      wa_.skip(1);
      // Skipping past the last record leaves the pointer at end of file, where there is nothing to
      // show; it goes back to the last record.
      if (wa_.eof()) wa_.goBottom();
      reload();
    } else if (chosen == "Prev Record") {
      wa_.skip(-1);
      reload();
    } else if (chosen == "Search File") {
      searchMe(rt_, flds_, types_, lens_);
      rt_.keys->clearTypeahead();
      reload();
    } else if (chosen == "Key Search") {
      keySearch();
    } else if (chosen == "TableView") {
      tableView();
    } else if (chosen == "Hardcopy") {
      hard();
    } else if (chosen == "Viewmemo") {
      memo(false);
    } else if (chosen == "Build Query") {
      query(rt_, flds_, desc_, types_, "To ViewPort");
      repaint();
    } else if (chosen == "Field Order") {
      fOrder();
      // fOrder moves the description arrays but neither the expressions nor the working copy. Both
      // have to be rebuilt before the form is painted, or values would stand beside the wrong
      // descriptions.
      compile();
      initW();
      repaint();
    } else if (chosen == "Edit Record") {
      if (!onRecord()) return;
      editIt(1);
      // Wanted after a cancelled edit too: work_ then still holds the abandoned input, and reading
      // the record again discards it.
      reload();
    } else if (chosen == "Add Record") {
      editIt(2);
      reload();
    } else if (chosen == "Memo Edit") {
      // No record under the pointer: a memo saved there would be lost.
      if (!onRecord()) return;
      memo(true);
    } else if (chosen == "UnDelete" || chosen == "Delete  ") {
      if (!onRecord()) return;
      if (wa_.deleted()) wa_.recall();
      else wa_.deleteRecord();
      wa_.flush();
      initW();
    } else if (chosen == "Other Menu") {
      otherMenu();
    }
  }

  void repaint() { paint(); }

  void keySearch() {
    const std::string keyText = wa_.used() ? wa_.indexKey(0) : std::string();
    if (keyText.empty()) {
      msg(rt_, {Value::chr(kNoKey)});
      return;
    }
    // The key expression is evaluated on the current record to learn its type and width. The
    // prompt is offered for character keys; with another type the form is just reloaded.
    const Value keyValue = rt_.eval->eval(keyText);
    if (keyValue.isChar()) {
      const size_t width = std::max<size_t>(keyValue.str().size(), 20);
      Value entry = Value::chr(std::string(width, ' '));
      popRead(rt_, true, {{"Index key to seek (enter for LOOKUP TABLE) :", &entry, ""}});
      if (lastKey(rt_) != key::Esc) {
        // The entry is at least 20 wide and filled with blanks, so the unused part is trimmed
        // before the seek. An empty answer opens the lookup table on the key expression, and a
        // seek that ends at end of file shows the last record.
        const std::string typed = xbase::trimRight(entry.isText() ? entry.str() : std::string());
        if (!typed.empty()) {
          wa_.seek(Value::chr(typed), true);
          if (wa_.eof() && wa_.lastrec() > 0) wa_.goBottom();
        } else {
          smalls(rt_, keyText, "Lookup Table of Key");
        }
      }
    }
    reload();
  }

  void tableView() {
    const std::string image = saveScreen(rt_, 0, 0, kRows - 1, kCols - 1);
    const std::string cur = colour(rt_);
    bxx(rt_, Rect{0, 0, 24, 79}, standard(rt_), 0, -1, boxScheme(rt_).frame);
    putText(rt_, 2, 1, std::string(78, '\xC4'), standard(rt_));
    putText(rt_, 1, 1, "USE Up Down Right Left PGUP PGDN HOME END keys      Press ENTER when done",
            standard(rt_));
    rt_.keys->clearTypeahead();
    xbase::DbEditOptions o;
    o.top = 3;
    o.left = 1;
    o.bottom = 23;
    o.right = 78;
    // The columns come from the same arrays as the form, so an order chosen under Field Order
    // holds in the table as well.
    for (size_t i = 0; i < n_; ++i) o.columns.push_back({fieldName(i), textElem(desc_, i), {}, {}});
    xbase::dbEdit(rt_, o);
    restScreen(rt_, 0, 0, kRows - 1, kCols - 1, image);
    setColour(rt_, cur);
    if (wa_.used() && wa_.eof() && wa_.lastrec() > 0) wa_.goBottom();
    reload();
  }

  // The memo to work on: the only one, or the one chosen; "" for none.
  std::string pickMemo(int top, int left, int bottom, int right, const std::string& title) {
    // Callers make sure there is at least one memo field. The choice counts from 1, and 0 or less
    // means none was picked, which is passed on as an empty name.
    if (memos_.size() == 1) return memos_[0];
    const int k = mChoice(rt_, textArray(memos_), top, left, bottom, right, title);
    return k > 0 ? memos_[size_t(k - 1)] : std::string();
  }

  // Viewmemo (edit false) and Memo Edit (edit true).
  void memo(bool edit) {
    if (memos_.empty()) {
      msg(rt_, {Value::chr(kNoMemos), Value::chr("")});
      return;
    }
    const std::string name = pickMemo(2, 15, 3 + int(memos_.size()), 26, "Which Memo:");
    if (name.empty()) return;
    if (edit) {
      editMemo(rt_, name, 0, 15, 24, 79, true);
      return;
    }
    const std::string image = saveScreen(rt_, 0, 15, 24, 79);
    const std::string cur = colour(rt_);
    bxx(rt_, Rect{0, 15, 24, 79}, colourAttr(cur, 1), 0, -1, boxScheme(rt_).frame);
    putText(rt_, 0, kDescCol,
            ("[VIEWING MEMO FIELD: " + name + " Press ESCAPE when done]").substr(0, 79 - kDescCol),
            colourAttr(cur, 1));
    // The pad gets a copy of the text and runs read only, so nothing is written back. With no
    // current record an empty text is shown.
    const Value text = onRecord() ? wa_.get(name) : Value::chr("");
    xbase::MemoEditOptions mo;
    mo.top = 1;
    mo.left = 16;
    mo.bottom = 23;
    mo.right = 78;
    mo.edit = false;
    mo.lineWidth = 200;
    std::string t = text.isText() ? text.str() : std::string();
    // Soft line breaks become hard ones.
    t = replaceAll(t, "\x8D\n", "\r\n");
    xbase::memoEdit(rt_, t, mo);
    restScreen(rt_, 0, 15, 24, 79, image);
    setColour(rt_, cur);
  }

  // SFV_FORDER
  void fOrder() {
    const std::string image = saveScreen(rt_, 0, 0, kRows - 1, kCols - 1);
    const std::string cur = colour(rt_);
    const std::string pop = popCol(rt_);
    const std::string box = makeBox(rt_, 2, 9, 21, 65, pop);
    const int a = colourAttr(pop, 1);
    for (int r = 3; r <= 20; ++r) putText(rt_, r, 28, "\xB3", a);
    putText(rt_, 2, 28, "\xC2", a);
    putText(rt_, 21, 28, "\xC1", a);
    putText(rt_, 18, 10, std::string(18, '\xC4'), a);
    putText(rt_, 3, 28, "\xB3  Field Viewing Order:", a);
    putText(rt_, 5, 28, "\xB3 The fields for this datafile may", a);
    putText(rt_, 6, 28, "\xB3 be viewed in any order.      ", a);
    putText(rt_, 11, 28, "\xB3 Press ENTER to select a field to", a);
    putText(rt_, 12, 28, "\xB3 move. You will be prompted for the", a);
    putText(rt_, 13, 28, "\xB3 position to move it to.", a);
    putText(rt_, 19, 28, "\xB3 Press ESCAPE when done.", a);
    putText(rt_, 20, 10, "Total Fields:     \xB3", a);
    putText(rt_, 20, 23, std::to_string(n_), a);
    int next = 1;
    for (;;) {
      const int k = mChoice(rt_, desc_, 4, 12, 17, 27);
      if (k <= 0) break;
      Value pos = Value::num(next);
      putText(rt_, 19, 10, "New position:", a);
      xbase::GetList gets;
      xbase::GetInput in;
      in.row = 19;
      in.col = 24;
      in.name = "NEWPOS";
      in.bind = xbase::GetBinding::ref(pos);
      in.picture = "99";
      setCursorOn(rt_, true);
      gets.add(rt_, std::move(in));
      gets.read(rt_);
      setCursorOn(rt_, false);
      putText(rt_, 19, 10, std::string(17, ' '), a);
      if (gets.exitKey() == key::Esc) continue;
      int p = pos.isNum() ? static_cast<int>(pos.num()) : 1;
      // The picture lets through 0 to 99, so the position is brought into the range of the fields:
      // 0 means first, and a number past the end means last.
      p = std::clamp(p, 1, static_cast<int>(n_));
      // The next prompt offers the following place, so fields picked one after the other line up.
      // Picking the fifth field for position 2 moves index 4 to index 1, and 3 is offered next.
      next = std::min(p + 1, 99);
      const size_t from = size_t(k - 1), to = size_t(p - 1);
      // The same move is applied to the arrays that are read after setUp. decs_ is left out
      // because it is needed only for the default pictures, which are already made by then.
      for (const Value* arr : {&flds_, &desc_, &types_, &lens_, &pics_, &vals_, &looks_, &edit_})
        aShift(*arr, from, to);
    }
    unBox(rt_, box);
    restScreen(rt_, 0, 0, kRows - 1, kCols - 1, image);
    setColour(rt_, cur);
  }

  // SFV_LOOKUP: F2 during an input.
  void lookup() {
    const std::string entry = textElem(looks_, cur_);
    if (xbase::trimBoth(entry).empty()) {
      msg(rt_, {Value::chr(kNoLookup)});
      return;
    }
    std::vector<std::string> parts;
    size_t from = 0;
    // The entry holds up to four pieces divided by semicolons, and the split stops at the first
    // empty one: "A;B;;D" passes on A and B, and D is dropped. Pieces after the fourth are
    // ignored.
    while (parts.size() < 4) {
      const size_t semi = entry.find(';', from);
      std::string piece =
          entry.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
      if (piece.empty()) break;
      parts.push_back(piece);
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
    const int area = rt_.areas->selected();
    const uint32_t rec = wa_.recno();
    smalls(rt_, parts[0], parts.size() > 1 ? parts[1] : std::string(),
           parts.size() > 2 ? Value::chr(parts[2]) : Value(),
           parts.size() > 3 ? parts[3] : std::string());
    // A lookup over this same table moves the pointer: the edit stays on
    // its record.
    rt_.areas->select(area);
    if (wa_.used() && wa_.recno() != rec) wa_.go(rec);
  }

  // Makes field i visible in the window.
  void showField(size_t i) {
    if (i >= startFld_ && i <= lastFld()) return;
    // Scrolls just far enough: a field above the window becomes its top row, one below it the
    // bottom row. With 20 rows, going to field 20 sets startFld_ to 1.
    startFld_ = i < startFld_ ? i : i + 1 - size_t(nbrRows_);
    says(true);
  }

  // SFV_EDITIT: edit (mode 1) or add (mode 2) a record.
  void editIt(int mode) {
    const bool adding = mode == 2;
    const std::string norm = normCol(rt_);
    putText(rt_, 24, kDescCol, kEditHelp, colourAttr(norm, 1));
    if (adding) {
      const uint32_t rec = wa_.recno();
      const bool hadRecords = wa_.lastrec() > 0;
      // One past the last record gives blank values of the right types without adding anything to
      // the table. When values are carried forward the pointer returns to the old record before
      // initW reads them. The new record is appended only after the user agrees to save, so Esc
      // leaves the table unchanged.
      wa_.go(wa_.lastrec() + 1);
      // Any answer but "No" (Esc too) carries the current record forward.
      if (hadRecords && carry_ &&
          !messYn(rt_, "Carry contents of current record forward?",
                  std::make_pair(std::string("No"), std::string("Yes"))))
        wa_.go(rec);
      initW();
      if (hadRecords) wa_.go(rec);
    }
    startFld_ = 0;
    says(true);
    cur_ = 0;
    bool esc = false;
    for (;;) {
      showField(cur_);
      const int k = editField(adding);
      if (k == -1000) continue;  // the memo pad ran: the same field again
      if (k == key::Esc) {
        esc = true;
        break;
      }
      if (k == key::CtrlW) break;
      // On the first field these keys offer the same field again. Keys not handled above move
      // forward, and after the last field "Done?" is asked; answering no stays on that field.
      if (k == key::Up || k == key::PgUp) {
        if (cur_ > 0) --cur_;
        continue;
      }
      if (cur_ + 1 < n_) {
        ++cur_;
        continue;
      }
      if (messYn(rt_, "Done?")) break;
    }
    setCursorOn(rt_, false);
    bottomEdge();
    if (esc) return;
    if (!messYn(rt_, "Save changes ?")) return;
    if (adding) wa_.appendBlank();
    const int order = wa_.indexOrd();
    wa_.setOrder(0);
    for (size_t i = 0; i < n_; ++i) {
      // For a memo the working copy holds the text "(memo)", not the contents, and writing it
      // would replace the memo. A name that is not a field of the table, such as an expression, is
      // shown in the form but has no field to be written to.
      if (!editable(i) || isMemo(i)) continue;
      const int f = wa_.fieldIndex(fieldName(i));
      if (f < 0 || work_[i].isNil()) continue;
      wa_.put(f, work_[i]);
    }
    wa_.setOrder(order);
    wa_.flush();
  }

  // One field of the edit loop; the key that ended it (-1000: offer the
  // same field again).
  int editField(bool adding) {
    const size_t i = cur_;
    const int r = row(i);
    const std::string norm = normCol(rt_);
    KeyBindings keys(rt_);
    keys.bind(key::F2, [this](int, const xbase::WaitPlace&) { lookup(); });
    if (isMemo(i)) {
      // A memo is opened for editing on an existing record only. While a record is being added
      // there is none to attach it to yet, so a note is shown and a key awaited.
      if (editable(i) && !adding) {
        Value answer = Value::logic(false);
        putText(rt_, r, 43, "Press Y to Edit memo", colourAttr(norm, 1));
        xbase::GetList gets;
        xbase::GetInput in;
        in.row = r;
        in.col = 40;
        in.name = "EDITMEMO";
        in.bind = xbase::GetBinding::ref(answer);
        in.picture = "Y";
        setCursorOn(rt_, true);
        gets.add(rt_, std::move(in));
        gets.read(rt_);
        const int k = gets.exitKey() != 0 ? gets.exitKey() : lastKey(rt_);
        sayValue(i);
        if (k != key::Esc && answer.isLogic() && answer.logic()) {
          editMemo(rt_, fieldName(i), 1, 16, 23, 78, true);
          return -1000;
        }
        return k;
      }
      putText(rt_, r, 40, "\xFB", colourAttr(norm, 2));
      putText(rt_, r, 43, "MEMO - save record first", colourAttr(norm, 1));
      const int k = waitKey(rt_, 0);
      sayValue(i);
      return k;
    }
    if (!editable(i)) {
      // A locked field is highlighted and waits for a key, so the user can step over it with the
      // same keys as the others.
      sayValue(i, true);
      const int k = waitKey(rt_, 0);
      sayValue(i);
      return k;
    }
    // The value is edited in a public variable because the validation and the lookup are evaluated
    // outside this method and reach it by name. It is released once the value has been copied back
    // to work_.
    Value& workVar = rt_.vars->declarePublic(kWorkVar);
    workVar = work_[i];
    xbase::GetList gets;
    xbase::GetInput in;
    in.row = r;
    in.col = kAtGet;
    in.name = kWorkVar;
    in.bind = xbase::GetBinding::memvar(*rt_.vars, kWorkVar);
    in.picture = textElem(pics_, i);
    // Covers picture arrays from the caller with blank elements, for which no default picture was
    // made. Without it, text longer than 45 characters would run past the value column.
    if (textElem(types_, i) == "C" && in.picture.empty() && work_[i].isChar() &&
        work_[i].str().size() > size_t(kGetLength))
      in.picture = "@S" + std::to_string(kGetLength);
    const std::string valid = textElem(vals_, i);
    if (!xbase::trimBoth(valid).empty()) {
      const size_t semi = valid.find(';');
      const std::string cond = valid.substr(0, semi);
      const std::string message =
          semi == std::string::npos ? std::string() : valid.substr(semi + 1);
      in.valid = [this, cond, message] { return genValSafely(cond, message); };
    }
    setCursorOn(rt_, true);
    gets.add(rt_, std::move(in));
    gets.read(rt_);
    const int k = gets.exitKey() != 0 ? gets.exitKey() : lastKey(rt_);
    // Esc leaves work_ as it was; the other keys that end the input, Up and PgUp among them, keep
    // what was typed.
    if (k != key::Esc) {
      if (const Value* v = rt_.vars->find(kWorkVar)) work_[i] = *v;
    }
    rt_.vars->release(kWorkVar);
    sayValue(i);
    return k;
  }

  // GENVAL, with an error in the condition shown instead of ending the
  // program; the input then stays open.
  bool genValSafely(const std::string& cond, const std::string& message) {
    try {
      const Value v = rt_.eval->eval(cond);
      // A condition that gives no logical value is refused like a failed one, with the condition
      // shown so that it can be found in the caller's array.
      if (!v.isLogic()) {
        msg(rt_, {Value::chr("The validation does not give a logical value:"), Value::chr(cond)});
        return false;
      }
      if (v.logic()) return true;
      msg(rt_, {Value::chr(message)});
      return false;
    } catch (const xbase::Error& e) {
      msg(rt_, {Value::chr("The validation cannot be evaluated:"), Value::chr(cond),
                Value::chr(e.description)});
      return false;
    }
  }

  void otherMenu() {
    const std::string image = saveScreen(rt_, 0, 0, kRows - 1, kCols - 1);
    const std::string cur = colour(rt_);
    const int longest = dialog::longest(otherMenu_);
    const std::string box =
        makeBox(rt_, 8, 6, 10 + int(otherMenu_.size()), 6 + longest + 2, popCol(rt_));
    setColour(rt_, popMenu(rt_));
    xbase::Menu menu;
    for (size_t i = 0; i < otherMenu_.size(); ++i) menu.prompt(rt_, 9 + int(i), 8, otherMenu_[i]);
    const int k = menu.menuTo(rt_, 1);
    unBox(rt_, box);
    setColour(rt_, cur);
    // The last entry is Quit, so its number equals the size of the list: with three actions, 4
    // returns here and 1 to 3 run otherProc_[0] to otherProc_[2].
    if (k <= 0 || size_t(k) >= otherMenu_.size()) return;
    const std::string proc = otherProc_[size_t(k - 1)];
    const int area = rt_.areas->selected();
    try {
      rt_.eval->eval(proc);
    } catch (const xbase::Error& e) {
      msg(rt_,
          {Value::chr("This action cannot be run:"), Value::chr(proc), Value::chr(e.description)});
    }
    // The action may have selected another area or moved the pointer. The old area is selected
    // again and an end of file is turned into the last record before the form is reloaded.
    rt_.areas->select(area);
    restScreen(rt_, 0, 0, kRows - 1, kCols - 1, image);
    setColour(rt_, cur);
    if (wa_.used() && wa_.eof() && wa_.lastrec() > 0) wa_.goBottom();
    reload();
  }

  // SFV_HARD
  void hard() {
    // Goes round again only when the user declines to overwrite a file, and then asks from the
    // first question on. The other paths leave through a return.
    for (;;) {
      bool memoCopy = false;
      if (!memos_.empty()) {
        const int k = menuV(rt_, "Hardcopy of:", {"Current record   ", "Attached Memo field "});
        if (k == 0) return;
        memoCopy = k == 2;
      }
      const int to = menuV(rt_, "Send hardcopy to:", {"Printer           ", "Text File"});
      if (to == 0) return;
      std::string file;
      if (to == 1) {
        prnPort(rt_);
        const Value port = memVar(rt_, "_TOOLPRN");
        if (!pReady(rt_, port.isChar() ? port.str() : "LPT1")) return;
      } else {
        Value name = Value::chr(std::string(12, ' '));
        popRead(rt_, true, {{"File to send output to ", &name, "@N"}});
        file = xbase::trimBoth(name.isText() ? name.str() : std::string());
        if (lastKey(rt_) == key::Esc || file.empty()) return;
        const std::string problem = textFileProblem(rt_, file);
        if (!problem.empty()) {
          msg(rt_, {Value::chr(problem)});
          return;
        }
        if (rt_.env->exists(file) &&
            !messYn(rt_, "File " + file + " exists, and will be overwritten. Continue ?"))
          continue;
      }
      std::string out;
      if (!memoCopy) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < n_; ++i) {
          std::string name = fieldName(i).substr(0, 12);
          name.resize(12, ' ');
          std::string v;
          // Prints the working copy rather than reading the record again: a name of 12 columns
          // followed by the value, with character values cut at 60, so such a line is at most 72
          // wide.
          if (isMemo(i)) v = "(memo)";
          else if (work_[i].isChar()) v = work_[i].str().substr(0, 60);
          else v = xbase::transform(work_[i], textElem(pics_, i), rt_.sets);
          lines.push_back(name + v);
        }
        out = pages(lines);
      } else {
        const std::string name =
            memos_.size() == 1 ? memos_[0] : pickMemo(8, 27, 15, 54, "Memo field to print");
        if (!name.empty()) {
          const Value m = onRecord() ? wa_.get(name) : Value::chr("");
          const std::string text = m.isText() ? m.str() : std::string();
          if (xbase::trimBoth(text).empty()) {
            msg(rt_, {Value::chr("This memo field is empty")});
          } else {
            out = pages(memoLines(text));
          }
        }
      }
      // An empty memo and a cancelled choice both arrive here with no text, so neither the printer
      // nor an existing file is touched.
      if (out.empty()) return;
      if (to == 1) {
        rt_.errors.guard([&] { rt_.out->setPrinter(memVar(rt_, "_TOOLPRN").str()); });
        // The console is switched off so the text goes to the printer without being written over
        // the form, and its earlier setting is put back afterwards.
        const bool console = rt_.out->console();
        rt_.out->setPrint(true);
        rt_.out->setConsole(false);
        rt_.out->qqout(out);
        rt_.out->setPrint(false);
        rt_.out->setConsole(console);
      } else {
        writeFile(file, out);
      }
      return;
    }
  }

  // Lines, each started on a new line, a form feed after every 60th and
  // one at the end unless the last line filled a page.
  static std::string pages(const std::vector<std::string>& lines) {
    std::string out;
    size_t k = 0;
    for (const std::string& l : lines) {
      out += "\r\n" + l;
      // With 61 lines there is a form feed after the 60th and one after the last; with 60 there is
      // just one. No lines give an empty string, which hard takes as nothing to print.
      if (++k % 60 == 0) out += "\f";
    }
    if (k > 0 && k % 60 != 0) out += "\f";
    return out;
  }

  // A memo as lines of at most 79 characters.
  static std::vector<std::string> memoLines(const std::string& text) {
    std::vector<std::string> lines;
    // Soft breaks become blanks, so a paragraph is wrapped afresh at the print width, while the
    // hard breaks still separate paragraphs.
    std::string t = replaceAll(text, "\x8D\n", " ");
    size_t from = 0;
    while (from <= t.size()) {
      size_t end = t.find('\n', from);
      std::string para = t.substr(from, end == std::string::npos ? std::string::npos : end - from);
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if (para.empty()) lines.push_back("");
      while (!para.empty()) {
        // Looking for a blank from position 79 allows a full line of 79 characters with the blank
        // right after it. In a paragraph of 100 characters with blanks at 70 and 85, the first
        // line gets 70, the blank is dropped and 29 remain.
        size_t cut = para.size() <= 79 ? para.size() : para.rfind(' ', 79);
        // Without a usable blank the word is cut at 79. A blank at position 0 counts as none,
        // since cutting there would give an empty line.
        if (cut == std::string::npos || cut == 0) cut = std::min<size_t>(79, para.size());
        lines.push_back(para.substr(0, cut));
        para.erase(0, cut);
        if (!para.empty() && para[0] == ' ') para.erase(0, 1);
      }
      if (end == std::string::npos) break;
      from = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  // The hardcopy written beside the target and moved into place whole.
  void writeFile(const std::string& file, const std::string& out) {
    const std::string target = rt_.env->resolve(file);
    std::string tmp;
    auto f = rt_.env->createScratch(target, &tmp);
    bool ok = f.isOk();
    if (ok) {
      std::unique_ptr<xbase::File> h = f.take();
      // The move into place is tried only after the whole text was written. If either step fails
      // the scratch file is removed and the user is told.
      ok = h->write(0, out.data(), out.size()).isOk() &&
           rt_.env->commitScratch(std::move(h), tmp, target).isOk();
      if (!ok) rt_.env->remove(tmp);
    }
    if (!ok) msg(rt_, {Value::chr("Cannot write the file " + file)});
  }

  Runtime& rt_;
  // Bound to the area that was current when the form was made. Methods that run outside actions
  // select that area again, so that evaluated field names and this reference mean the same table.
  xbase::WorkArea& wa_;
  bool allowed_, carry_;
  size_t n_ = 0;
  Value flds_, desc_, pics_, vals_, looks_, edit_, types_, lens_, decs_;
  std::vector<xbase::Expr> exprs_;
  // One value per field, in viewing order. It is the edit buffer: input goes here, and the record
  // changes when editIt saves.
  std::vector<Value> work_;         // DE_WORK
  std::vector<std::string> memos_;  // DE_MEMOS
  std::vector<std::string> otherMenu_, otherProc_;
  bool hasOthers_ = false;
  int nbrRows_ = 0;
  size_t startFld_ = 0;  // START_FLD, from 0
  size_t cur_ = 0;       // the field under edit
};

}  // namespace

// VIEWPORT
std::string viewPort(Runtime& rt, const Value& allowed, const Value& flds, const Value& desc,
                     const Value& pics, const Value& vals, const Value& looks, const Value& others,
                     const Value& edit, const Value& carry) {
  if (!rt.areas || !rt.areas->current().used()) return "";
  // Both switches are on unless a logical false is passed, so an omitted argument permits editing
  // and offers to carry values forward.
  ViewPort v(rt, !allowed.isLogic() || allowed.logic(), !carry.isLogic() || carry.logic());
  v.setUp(flds, desc, pics, vals, looks, others, edit);
  v.run();
  return "";
}

void verticalEdit(Runtime& rt) {
  verticalEdit(rt, [](Runtime& r, bool editable, const Value& flds, const Value& fdes,
                      const Value& fpic, const Value& fval, const Value& floo, const Value& others,
                      const Value& fedit) {
    viewPort(r, Value::logic(editable), flds, fdes, fpic, fval, floo, others, fedit);
  });
}

// The form is passed in as a procedure, so a caller can put another one in its place. The query is
// cleared and the table set to its top both before and after it runs.
void verticalEdit(Runtime& rt, ViewPortProc viewPort) {
  xbase::WorkArea& wa = rt.areas->current();
  if (!wa.used()) return;
  setQuery(rt, "");
  wa.goTop();
  const int n = wa.fieldCount();
  std::vector<std::string> names;
  // Passing blank arrays instead of NIL means setUp makes no default pictures, validations or
  // lookups; values are shown with an empty picture, and editField adds the scrolling one for long
  // text.
  const std::vector<std::string> blanks(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) names.push_back(wa.field(i).name);
  Value fedit = filled(size_t(n), Value::logic(true));
  Value others = textArray({"1 Reports;LISTER()", "2 Display Download Times;SUM_DT()",
                            "3 Remove Duplicates;DUMPRECS()"});
  viewPort(rt, true, textArray(names), textArray(names), textArray(blanks), textArray(blanks),
           textArray(blanks), others, fedit);
  setQuery(rt, "");
  // The current area is asked for again rather than taken from wa, because the form or one of its
  // actions may have closed the table or left another area selected.
  if (rt.areas->current().used()) rt.areas->current().goTop();
}

}  // namespace tl
