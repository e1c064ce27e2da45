/*
 * Lets the user create a table or change the fields of an existing one in a full-screen list, then
 * writes the result. The editor works on a copy of the field list in memory; the disk is touched
 * after "Save and Quit", when the list goes to writeStructure. That function either rebuilds the
 * table with its records or creates it empty. The key loop in editStructure calls small methods
 * that change the list and the cursor, and repaints after each key. Run-time settings and the
 * screen are put back by a guard object however the editor ends.
 */
#include "tools/structure.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "lists/database.h"
#include "tools/filecheck.h"
#include "tools/locate.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/screen_helpers.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/restructure.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/input/read.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::FieldDesc;
using xbase::Value;
namespace key = xbase::key;

namespace {

constexpr const char* kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_";
constexpr int kFirstRow = 4;    // screen row of the first field shown
constexpr int kShownRows = 18;  // field rows on the screen (4-21)
constexpr const char* kAbandon = "Abandon Structure Modification?";

// Code page 437 line characters.
constexpr char kH = '\xC4', kV = '\xB3', kTL = '\xDA', kTR = '\xBF', kBL = '\xC0', kBR = '\xD9',
               kLT = '\xC3', kRT = '\xB4', kTT = '\xC2', kBT = '\xC1';

// The program's own tables, which a typed name must not replace.
const char* const kOwnTables[] = {"TEMP.DBF", "QUERIES.DBF", "PLIST.DBF"};

// Shorter numbers are padded on the left, so 8 gives two blanks and "8". A number of four digits
// would come out longer, not cut, and push the columns of the form apart.
std::string num3(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%3d", n);
  return b;
}

// Blank text counts as 0, which is how a length not yet entered fails the check for a length above
// 0.
int textNumber(const std::string& s) {
  const std::string t = trimBoth(s);
  return t.empty() ? 0 : static_cast<int>(std::strtol(t.c_str(), nullptr, 10));
}

// One field of the list: the name and the length and decimals as the
// three-character texts the form edits.
struct Row {
  // A default Row is the placeholder for a field being added. Its blank name is what tells a new
  // row from an existing one in mEdit and checkInput.
  std::string name;
  char type = 'C';
  std::string len = "   ";
  std::string dec = "   ";
};

Row rowOf(const FieldDesc& f) {
  return Row{f.name, f.type, num3(f.width), num3(f.type == 'N' ? f.decimals : 0)};
}

// The reverse of rowOf. Both force the decimals to 0 for types other than N, so a leftover value
// on the row does not reach the table.
FieldDesc descOf(const Row& r) {
  return FieldDesc{r.name, r.type, textNumber(r.len), r.type == 'N' ? textNumber(r.dec) : 0};
}

// The field list of a table, or nothing when it cannot be opened.
std::optional<std::vector<Row>> readStructure(Runtime& rt, const std::string& file) {
  auto t = xbase::Table::open(rt.env, rt.env->resolve(file), true);
  if (!t.isOk()) return std::nullopt;
  std::vector<Row> rows;
  for (const FieldDesc& f : t.value()->fields()) rows.push_back(rowOf(f));
  (void)t.value()->close();
  return rows;
}

// A failed directory search gives an empty list, so the menu still offers to create a table.
std::vector<std::string> tableNames(Runtime& rt) {
  std::vector<std::string> names;
  auto r = rt.env->glob("*.DBF");
  if (r.isOk())
    for (const xbase::DirEntry& e : r.value())
      if (!e.isDir) names.push_back(e.name);
  return names;
}

Value textArray(const std::vector<std::string>& items) {
  Value a = Value::newArray(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*a.arr())[i] = Value::chr(items[i]);
  return a;
}

// Puts the run time's settings the editor changes back on every way out.
struct SettingsKept {
  // Must be constructed before anything selects another work area, changes a setting or paints, or
  // it would save the changed values. run() therefore creates it ahead of select(0).
  explicit SettingsKept(Runtime& rt)
      : rt(rt),
        exact(rt.sets.exact),
        readExit(rt.sets.readExit),
        area(rt.areas->selected()),
        state(saveState(rt)),
        image(saveScreen(rt, 0, 0, kRows - 1, kCols - 1)) {}
  ~SettingsKept() {
    rt.sets.exact = exact;
    rt.sets.readExit = readExit;
    rt.areas->select(area);
    restScreen(rt, 0, 0, kRows - 1, kCols - 1, image);
    restoreState(rt, state);
  }
  Runtime& rt;
  bool exact, readExit;
  int area;
  ScreenState state;
  std::string image;
};

// MODIFY: one call of the structure editor.
class StructureEditor {
 public:
  explicit StructureEditor(Runtime& rt) : rt_(rt) {}
  std::string run();

 private:
  bool getStructure();  // SFMF_GETST: picks the table, runs the editor, writes
  std::optional<std::string> askNewName();
  bool editStructure();  // SFMF_EDSTR: true for "Save and Quit"
  bool readyToSave();
  void paintForm();
  void draw();  // SFMF_DRAW
  void drawRow(int screenRow);
  void highlight(bool on);
  int cursRow() const { return kFirstRow + element_ - offset_; }
  void mDown(int n);      // SFMF_MDOWN
  void mUp(int n);        // SFMF_MUP
  void mHome();           // SFMF_MHOME
  void mEnd();            // SFMF_MEND
  void mGoto(int n);      // SFMF_MGOTO
  void mAlph(int k);      // SFMF_MALPH
  void mAdd();            // SFMF_MADD
  void mEdit();           // SFMF_MEDIT
  bool mLoop(int first);  // SFMF_MLOOP: true when the edit was stored
  void mSort();           // SFMF_MSORT
  void moveField();
  void deleteField();
  void undeleteField();
  std::optional<std::vector<std::string>> checkInput(int item, Row& w, const Row& stored);
  void message(const std::vector<std::string>& lines);

  Runtime& rt_;
  std::vector<Row> work_;     // WORK_ARRAY, WORK_TYPES, WORK_LENS, WORK_DECS
  // Stays as it was read while work_ is edited, so that checkInput can still find the names of
  // fields deleted since.
  std::vector<Row> start_;    // MS_FLDS ...: the structure read at the start
  std::vector<Row> deleted_;  // DELARRAYAY: newest last
  // Decides at the end whether writeStructure keeps the records (1) or creates an empty table (2).
  int mode_ = 1;              // C_M: 1 modify, 2 create
  std::string table_;         // the table's file name
  // mGoto keeps element_ within the list and offset_ such that the current field is on the screen.
  // Code that adds, removes or reorders rows has to call it afterwards.
  int element_ = 0;           // current field (from 0)
  int offset_ = 0;            // fields scrolled off the top
};

void StructureEditor::message(const std::vector<std::string>& lines) {
  std::vector<Value> v;
  for (const std::string& l : lines) v.push_back(Value::chr(l));
  msg(rt_, v);
}

std::string StructureEditor::run() {
  ensureColourScheme(rt_);
  SettingsKept kept(rt_);
  rt_.areas->select(0);
  getStructure();
  discardTypeahead(rt_);
  // The answer depends on the table being there, not on whether anything was saved. Leaving an
  // existing table unchanged still returns its full path, while an abandoned new name gives ""
  // unless a file of that name was there already.
  return !table_.empty() && rt_.env->exists(table_) ? rt_.env->resolve(table_) : std::string();
}

// Asks until it has a usable name, and returns nothing on Esc or a blank entry. The file is not
// created here: choosing "Overwrite" only accepts the name, and the old table stays until the
// structure is saved.
std::optional<std::string> StructureEditor::askNewName() {
  for (;;) {
    // Each round starts again from eight blanks, so a refused name is not offered for correction.
    Value name = Value::chr(std::string(8, ' '));
    popRead(rt_, false, {{"Name of datafile to create (Escape aborts): ", &name, "@!"}});
    if (lastKey(rt_) == key::Esc) return std::nullopt;
    std::string base = trimBoth(name.str());
    if (base.empty()) return std::nullopt;
    const std::string file = base + xbase::kTableExt;
    std::string problem = typedFileProblem(rt_, file);
    if (problem.empty() && std::any_of(std::begin(kOwnTables), std::end(kOwnTables),
                                       [&](const char* t) { return xbase::iequals(t, file); }))
      problem = kFileInUse;
    if (!problem.empty()) {
      message({problem});
      continue;
    }
    if (!rt_.env->exists(file)) return file;
    const bool another =
        messYn(rt_, "Database " + base + " already exists - ",
               std::make_pair(std::string("Use another name"), std::string("Overwrite")));
    // Esc is no answer: the question is asked again.
    if (another || lastKey(rt_) == key::Esc) continue;
    return file;
  }
}

// SFMF_GETST
bool StructureEditor::getStructure() {
  // names keeps the real file names and entries what the menu shows, so shownFileNames must return
  // them in the same order and number. Entry 1 is the create line, hence choice k stands for
  // names[k - 2]: choice 3 is the second table, names[1].
  const std::vector<std::string> names = tableNames(rt_);
  std::vector<std::string> entries{"<Create New Datafile>"};
  for (const std::string& s : shownFileNames(names)) entries.push_back(s);
  const int k = mChoice(rt_, textArray(entries), 3, 17, 15, 42, std::string("[DBF to Modify]"));
  if (k <= 0 || k > static_cast<int>(entries.size())) return false;
  if (k == 1) {
    mode_ = 2;
    const std::optional<std::string> file = askNewName();
    if (!file) return false;
    if (messYn(rt_, "Copy structure from an existing DBF ?")) {
      const std::string from = popEx(rt_, "*.DBF", "[Datafile]");
      // With no table picked here start_ stays empty, and the editor opens by asking for the first
      // field, just as when the copy is declined.
      if (!from.empty()) {
        std::optional<std::vector<Row>> rows = readStructure(rt_, from);
        if (!rows) {
          message({"Unable to open " + from});
          return false;
        }
        start_ = *rows;
      }
    }
    // Set only after the name and any copied structure are settled. Until then table_ is empty, so
    // a return above makes run() answer "".
    table_ = *file;
  } else {
    mode_ = 1;
    const std::string file = names[static_cast<size_t>(k - 2)];
    std::optional<std::vector<Row>> rows = readStructure(rt_, file);
    if (!rows) {
      message({"Unable to open " + file});
      return false;
    }
    start_ = *rows;
    table_ = file;
  }
  // Copied, not moved, because start_ is still needed for the name check while editing.
  work_ = start_;
  if (!editStructure()) return false;
  std::vector<FieldDesc> fields;
  for (const Row& r : work_) fields.push_back(descOf(r));
  plsWait(rt_, true, "Writing New Datafile structure...");
  const std::vector<std::string> failure = writeStructure(rt_, table_, fields, mode_ == 1);
  plsWait(rt_, false);
  if (!failure.empty()) {
    message(failure);
    return false;
  }
  return true;
}

// Draws what stays fixed while editing: the two frames, the column lines and the help. The field
// rows are filled by drawRow, which writes between the column lines and leaves them standing.
void StructureEditor::paintForm() {
  // The colour comes from a memory variable that may be unset or not text, in which case white on
  // blue is used.
  const std::string normal =
      memVar(rt_, "C_NORMCOL").isChar() ? memVar(rt_, "C_NORMCOL").str() : "W/B";
  setColour(rt_, "w/n");
  clearScreen(rt_);
  say(rt_, 0, 2, "Structure Modification                  Instructions");
  setColour(rt_, normal);
  auto frame = [&](int left, int right) {
    // The cells between the two side lines: for the left frame 38 - 1 - 1 = 36, the same 36 that
    // rule3 uses below.
    const int inner = right - left - 1;
    say(rt_, 1, left, std::string(1, kTL) + std::string(inner, kH) + kTR);
    for (int r = 2; r <= 23; ++r) {
      say(rt_, r, left, std::string(1, kV) + std::string(inner, ' ') + kV);
    }
    say(rt_, 24, left, std::string(1, kBL) + std::string(inner, kH) + kBR);
  };
  frame(1, 38);
  frame(41, 78);
  say(rt_, 2, 2, "#   Name         Type Length Dec.");
  std::string rule3 = std::string(1, kLT) + std::string(36, kH) + kRT;
  std::string rule22 = rule3;
  for (int c : {5, 18, 23, 30}) {
    // c is a screen column, but the rule is printed from column 1, so its character for column 5
    // has index 4.
    rule3[static_cast<size_t>(c - 1)] = kTT;
    rule22[static_cast<size_t>(c - 1)] = kBT;
  }
  say(rt_, 3, 1, rule3);
  say(rt_, 22, 1, rule22);
  for (int r = kFirstRow; r < kFirstRow + kShownRows; ++r)
    for (int c : {5, 18, 23, 30}) say(rt_, r, c, std::string(1, kV));
  const char* help[] = {"F10           Quit",
                        "Arrows \x18\x19     Move up or down 1",
                        "PGUP, PGDN    Move up or down 10",
                        "HOME, END     First or last field",
                        "A-Z           Find matching first",
                        "              letter of field    ",
                        "ENTER         Edit current field",
                        "INSERT        Add field",
                        "DELETE        Delete field(s)",
                        "ALT-U         Un-delete field",
                        "SPACE BAR     Move field",
                        "ALT-A         Alphabetize fields"};
  say(rt_, 2, 44, "Key           Action");
  say(rt_, 3, 44, std::string(33, kH));
  for (int i = 0; i < 12; ++i) say(rt_, 4 + i, 44, help[i]);
  say(rt_, 17, 44, "Field Types");
  say(rt_, 18, 44, std::string(33, kH));
  say(rt_, 19, 44, "C  Character  D  Date");
  say(rt_, 20, 44, "N  Numeric    L  Logical");
  say(rt_, 21, 44, "M  Memo");
}

// Takes a screen row, not a field number: with 10 fields scrolled off, row 4 shows index 10,
// numbered 11. Rows past the end of the list are blanked, which removes what a deleted field left
// behind.
void StructureEditor::drawRow(int r) {
  const int k = offset_ + (r - kFirstRow);
  if (k < static_cast<int>(work_.size())) {
    const Row& f = work_[static_cast<size_t>(k)];
    say(rt_, r, 2, num3(k + 1));
    // One blank, ten characters and one blank fill columns 6 to 17 exactly, up to the line in
    // column 18.
    say(rt_, r, 6, " " + addSpace(f.name, 10) + " ");
    say(rt_, r, 19, " " + std::string(1, f.type) + "  ");
    say(rt_, r, 24, " " + f.len + "  ");
    say(rt_, r, 31, " " + f.dec + "   ");
  } else {
    say(rt_, r, 2, "   ");
    say(rt_, r, 6, std::string(12, ' '));
    say(rt_, r, 19, std::string(4, ' '));
    say(rt_, r, 24, std::string(6, ' '));
    say(rt_, r, 31, std::string(7, ' '));
  }
}

// SFMF_DRAW
void StructureEditor::draw() {
  for (int r = kFirstRow; r < kFirstRow + kShownRows; ++r) drawRow(r);
}

// Changes the colours of a row already drawn and not its text, so the list must have been drawn
// with the current offset first.
void StructureEditor::highlight(bool on) {
  if (work_.empty()) return;
  att(rt_, cursRow(), 2, cursRow(), 35, on ? enhanced(rt_) : standard(rt_));
}

// Every cursor move ends here. n may lie outside the list and is pulled to the nearest field, so
// callers need no checks. The window scrolls just far enough: with 30 fields and nothing scrolled,
// going to index 25 sets the offset to 25 - 17 = 8. An empty list gives element 0 and offset 0.
void StructureEditor::mGoto(int n) {
  const int last = static_cast<int>(work_.size()) - 1;
  element_ = std::clamp(n, 0, std::max(last, 0));
  if (element_ < offset_) offset_ = element_;
  if (element_ > offset_ + kShownRows - 1) offset_ = element_ - (kShownRows - 1);
  // Pulls the window back when the list has become shorter, so that no empty rows show while
  // fields are scrolled off the top. With 20 fields the offset can be at most 19 - 17 = 2.
  offset_ = std::max(0, std::min(offset_, std::max(0, last - (kShownRows - 1))));
  if (element_ < offset_) offset_ = element_;
}

void StructureEditor::mDown(int n) { mGoto(element_ + n); }
void StructureEditor::mUp(int n) { mGoto(element_ - n); }
void StructureEditor::mHome() { mGoto(0); }
void StructureEditor::mEnd() { mGoto(static_cast<int>(work_.size()) - 1); }

// Searches from the field after the current one and wraps round, so pressing the same letter again
// steps through the matches. With 5 fields and the cursor on index 3 the order is 4, 0, 1, 2, 3.
// On an empty list the loop does not run, which also avoids the remainder by 0.
void StructureEditor::mAlph(int k) {
  const char c = static_cast<char>(std::toupper(k));
  const int n = static_cast<int>(work_.size());
  for (int i = 1; i <= n; ++i) {
    const int j = (element_ + i) % n;
    const std::string& name = work_[static_cast<size_t>(j)].name;
    if (!name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == c) {
      mGoto(j);
      return;
    }
  }
}

// Puts an empty row after the current field and lets mLoop fill it in place. If the user escapes,
// the row is taken out again and the cursor goes back one.
void StructureEditor::mAdd() {
  if (static_cast<int>(work_.size()) >= kMaxEditorFields) {
    message({"A structure holds at most " + std::to_string(kMaxEditorFields) + " fields."});
    return;
  }
  const int at = work_.empty() ? 0 : element_ + 1;
  work_.insert(work_.begin() + at, Row{});
  mGoto(at);
  // mLoop draws only its own row, so the rows moved down by the insertion have to be redrawn
  // before it starts.
  draw();
  if (!mLoop(0)) {
    work_.erase(work_.begin() + at);
    // When the list was empty this asks for -1, which mGoto turns into 0.
    mGoto(at - 1);
  }
  draw();
}

// The state of the row decides which input comes first. A named field starts at the length, so its
// name and type cannot be reached; text stops there, and numbers go on to the decimals.
void StructureEditor::mEdit() {
  if (work_.empty()) return;
  const Row& f = work_[static_cast<size_t>(element_)];
  if (trimBoth(f.name).empty()) {
    mLoop(0);
  } else if (f.type == 'C') {
    message({"You may change the LENGTH of this field only"});
    mLoop(2);
  } else if (f.type == 'N') {
    message({"You may increase the LENGTH", "or decrease the DECIMALS", "of this FIELD"});
    mLoop(2);
  } else {
    message({"This field definition may not be changed"});
  }
  draw();
}

// Checks one input and returns the lines to show, or nothing when it is accepted. It also tidies
// w: a name is trimmed, a good number is put back to three places, and a bad number is replaced by
// the stored one. The type has no case here, since mLoop checks it itself.
std::optional<std::vector<std::string>> StructureEditor::checkInput(int item, Row& w,
                                                                    const Row& stored) {
  switch (item) {
    case 0: {
      const std::string name = trimBoth(w.name);
      w.name = name;
      if (name.empty()) return std::vector<std::string>{"Field name is required"};
      if (name[0] < 'A' || name[0] > 'Z')
        return std::vector<std::string>{"Field name must begin with a Character A-Z"};
      for (char c : name)
        if (std::string_view(kNameChars).find(c) == std::string_view::npos)
          return std::vector<std::string>{"Illegal character in field name :" + std::string(1, c),
                                          std::string("Must be ") + kNameChars};
      // The current row is skipped because it is the one being named. The second loop also refuses
      // names from the starting structure, so a field deleted from it can return through
      // undeleteField but not by typing its name.
      for (size_t i = 0; i < work_.size(); ++i)
        if (static_cast<int>(i) != element_ && work_[i].name == name)
          return std::vector<std::string>{"Duplicate of existing fieldname"};
      for (const Row& s : start_)
        if (s.name == name)
          return std::vector<std::string>{"Duplicate of existing [deleted] fieldname"};
      return std::nullopt;
    }
    case 2: {
      const int len = textNumber(w.len);
      const int before = textNumber(stored.len);
      std::optional<std::vector<std::string>> bad;
      // The lower bound on a numeric length holds only if the row was already numeric when the
      // edit began: 8 cannot become 6, and the input returns to 8. A new row is stored as type C
      // and has no such bound, and text may be shortened.
      if (len <= 0) bad = std::vector<std::string>{"Field length must be greater than 0"};
      else if (w.type == 'N' && len >= 20)
        bad = std::vector<std::string>{"Field length must be less than 20"};
      else if (w.type == 'N' && stored.type == 'N' && len < before)
        bad = std::vector<std::string>{"Cannot decrease size of a numeric field"};
      if (bad) w.len = stored.len;
      else w.len = num3(len);
      return bad;
    }
    case 3: {
      const int len = textNumber(w.len);
      const int dec = textNumber(w.dec);
      // Two places of the length are not available for decimals: length 8 allows 6, and lengths 1
      // and 2 allow none.
      const int most = std::max(len - 2, 0);
      std::optional<std::vector<std::string>> bad;
      if (dec >= 19) bad = std::vector<std::string>{"Decimals must be less than 19"};
      else if (dec > most)
        bad = std::vector<std::string>{"Too many decimals for field length",
                                       "Maximum is " + num3(most).substr(1)};
      else if (!trimBoth(stored.name).empty() && stored.type == 'N' && dec > textNumber(stored.dec))
        bad = std::vector<std::string>{"Cannot increase decimals of an existing field"};
      // The decimals are asked after the length, so going back to change the length brings the
      // user through this check again with the new value.
      if (bad) w.dec = stored.dec;
      else w.dec = num3(dec);
      return bad;
    }
  }
  return std::nullopt;
}

// SFMF_MLOOP: the inputs of the current row from `first` (0 name, 1 type,
// 2 length, 3 decimals); Esc leaves without storing.
bool StructureEditor::mLoop(int first) {
  // Has to be a copy, as the row in work_ is overwritten for drawing while the loop runs. It is
  // the state that Esc returns to and that checkInput compares with.
  const Row stored = work_[static_cast<size_t>(element_)];
  Row w = stored;
  if (w.type == ' ') w.type = 'C';
  const int row = cursRow();
  // Lets the arrow keys end an input, which the step back to the previous input below depends on.
  // SettingsKept restores the old setting.
  rt_.sets.readExit = true;
  int item = first;
  for (;;) {
    // The last input of the row depends on the type: none after the type for
    // dates, logicals and memos, the length for text, the decimals for numbers.
    const int last = w.type == 'N' ? 3 : w.type == 'C' ? 2 : 1;
    if (item > last) break;
    Value v;
    int col = 0;
    std::string picture;
    switch (item) {
      case 0:
        v = Value::chr(addSpace(w.name, 10));
        col = 7;
        picture = "@!";
        break;
      case 1:
        v = Value::chr(std::string(1, w.type));
        col = 20;
        picture = "@!";
        break;
      // Lengths and decimals are edited as numbers (typed from the right).
      case 2:
        v = Value::num(textNumber(w.len), 3, 0);
        col = 25;
        picture = "999";
        break;
      default:
        v = Value::num(textNumber(w.dec), 3, 0);
        col = 32;
        picture = "999";
        break;
    }
    setCursorOn(rt_, true);
    // Each input is a read of its own, so the key that ended it can decide which one follows and
    // the type can change how many there are.
    xbase::GetList gets;
    xbase::GetInput in;
    in.row = row;
    in.col = col;
    in.bind = xbase::GetBinding::ref(v);
    in.picture = picture;
    gets.add(rt_, std::move(in));
    gets.read(rt_);
    setCursorOn(rt_, false);
    const int k = gets.exitKey();
    if (k == key::Esc) {
      // work_ holds the stored row at this point, so drawing it removes everything typed since the
      // edit began.
      drawRow(row);
      return false;
    }
    switch (item) {
      case 0: w.name = v.str(); break;
      // An empty answer becomes a blank, which is not among the allowed letters and is refused
      // below.
      case 1: w.type = v.str().empty() ? ' ' : v.str()[0]; break;
      case 2: w.len = num3(static_cast<int>(v.num())); break;
      default: w.dec = num3(static_cast<int>(v.num())); break;
    }
    if (item == 1) {
      if (std::string_view("CNDLM").find(w.type) == std::string_view::npos) {
        message({"Invalid field type - use CNDLM"});
        w.type = stored.type == ' ' ? 'C' : stored.type;
        continue;
      }
      // These types have a fixed length, filled in here because no further input follows for them.
      // Text gets its 0 decimals here for the same reason, while a number is asked for both.
      switch (w.type) {
        case 'D':
          w.len = num3(8);
          w.dec = num3(0);
          break;
        case 'L':
          w.len = num3(1);
          w.dec = num3(0);
          break;
        case 'M':
          w.len = num3(10);
          w.dec = num3(0);
          break;
        case 'C': w.dec = num3(0); break;
        default: break;
      }
    } else if (std::optional<std::vector<std::string>> bad = checkInput(item, w, stored)) {
      message(*bad);
      // drawRow reads from work_, so the row is lent to it for one drawing and then put back.
      // Otherwise a later Esc would leave a half-edited field. The input is then asked again, as
      // item has not changed.
      work_[static_cast<size_t>(element_)] = w;
      drawRow(row);
      work_[static_cast<size_t>(element_)] = stored;
      continue;
    }
    // Show what was taken so far on the row.
    work_[static_cast<size_t>(element_)] = w;
    drawRow(row);
    work_[static_cast<size_t>(element_)] = stored;
    // Going back stops at the first input allowed: for an existing field edited from the length,
    // Up asks for the length again and does not reach the type.
    if (k == key::Up || k == key::PgUp) item = std::max(item - 1, first);
    else ++item;
  }
  // The one place where the edit is kept, reached when all inputs for the type have been accepted.
  work_[static_cast<size_t>(element_)] = w;
  drawRow(row);
  return true;
}

// SFMF_MSORT
void StructureEditor::mSort() {
  // Reorders the list itself, so the new order is also the order of the fields written to the
  // table.
  plsWait(rt_, true, "Sorting....", std::vector<int>{10, 9, 12, 65});
  std::stable_sort(work_.begin(), work_.end(),
                   [](const Row& a, const Row& b) { return a.name < b.name; });
  plsWait(rt_, false);
  offset_ = 0;
  mGoto(0);
}

// Needs at least one field, which editStructure makes sure of before it waits for a key. The
// number typed is the place the field will have afterwards, counted from 1.
void StructureEditor::moveField() {
  const int n = static_cast<int>(work_.size());
  const int row = cursRow();
  const std::string box = makeBox(rt_, row - 1, 6, row + 1, 50);
  say(rt_, row, 7, "<=Enter new position of field " + work_[static_cast<size_t>(element_)].name);
  for (;;) {
    Value pos = Value::num(element_ + 1, 3, 0);
    setCursorOn(rt_, true);
    xbase::GetList gets;
    xbase::GetInput in;
    in.row = row;
    in.col = 2;
    in.bind = xbase::GetBinding::ref(pos);
    in.picture = "999";
    gets.add(rt_, std::move(in));
    gets.read(rt_);
    setCursorOn(rt_, false);
    if (gets.exitKey() == key::Esc) break;
    const int to = static_cast<int>(pos.num());
    if (to < 1 || to > n) {
      message({"Must be greater than 0, less than " + num3(n)});
      continue;
    }
    Row f = work_[static_cast<size_t>(element_)];
    // Taking the field out first makes the typed place the final one. In A B C D, moving B to 4
    // leaves A C D and inserts at index 3, giving A C D B.
    work_.erase(work_.begin() + element_);
    work_.insert(work_.begin() + (to - 1), f);
    unBox(rt_, box);
    mGoto(to - 1);
    return;
  }
  unBox(rt_, box);
}

// The last field may be deleted too; the key loop then asks for a new one.
void StructureEditor::deleteField() {
  if (work_.empty()) return;
  // The oldest deleted field is forgotten once the stack is full.
  if (static_cast<int>(deleted_.size()) >= kMaxDeletedFields) deleted_.erase(deleted_.begin());
  deleted_.push_back(work_[static_cast<size_t>(element_)]);
  work_.erase(work_.begin() + element_);
  // The same index now holds the following field. If the last one was deleted, mGoto steps back to
  // the new last.
  mGoto(element_);
}

void StructureEditor::undeleteField() {
  if (deleted_.empty()) {
    message({"No deleted fields stored"});
    return;
  }
  if (static_cast<int>(work_.size()) >= kMaxEditorFields) {
    message({"A structure holds at most " + std::to_string(kMaxEditorFields) + " fields."});
    return;
  }
  // The field returns at the cursor, before the current field, and not at its former place.
  // Repeated calls bring back older fields, newest first.
  work_.insert(work_.begin() + std::min<size_t>(static_cast<size_t>(element_), work_.size()),
               deleted_.back());
  deleted_.pop_back();
  mGoto(element_);
}

// The structure can be written: within the format, and, past what other
// programs read, confirmed by the user.
bool StructureEditor::readyToSave() {
  std::vector<FieldDesc> fields;
  // Starts at 1 for the deletion mark that precedes the fields in each dBase record: fields of 10
  // and 8 bytes make a record of 19.
  long size = 1;
  for (const Row& r : work_) {
    fields.push_back(descOf(r));
    size += textNumber(r.len);
  }
  if (size > xbase::dbf::kMaxCharWidth) {
    message({"A record of " + std::to_string(size) + " bytes is too long:",
             "at most 65535 bytes are possible."});
    return false;
  }
  const int n = static_cast<int>(work_.size());
  // Exceeding either limit is enough to ask. A refusal returns to the list with nothing lost, as
  // does a record that is too long.
  if (n > kPortableFields || size > kPortableRecordSize) {
    message({"This structure has " + std::to_string(n) + " fields and " + std::to_string(size) +
                 " bytes a record.",
             "Other dBase III programs may not read a table of more",
             "than 128 fields or 4000 bytes a record."});
    if (!messYn(rt_, "Save this structure anyway?")) return false;
  }
  return true;
}

// SFMF_EDSTR
bool StructureEditor::editStructure() {
  // Changes work_ only and writes nothing. False means the user gave up, true that readyToSave
  // agreed to the list.
  rt_.sets.exact = true;
  setCursorOn(rt_, false);
  paintForm();
  draw();
  for (;;) {
    if (work_.empty()) {
      mAdd();
      // Still empty means the user escaped from the first field. Declining to abandon starts the
      // loop again and so asks for that field once more, which is why the code further down can
      // count on a current field.
      if (work_.empty()) {
        if (messYn(rt_, kAbandon)) return false;
        continue;
      }
    }
    say(rt_, 23, 2,
        addSpace(table_ + " , " + num3(static_cast<int>(work_.size())) + " fields. ", 36));
    // The bar is shown only while waiting for a key, so the methods called below draw on rows in
    // their normal colour.
    highlight(true);
    const int k = waitKey(rt_, 0);
    highlight(false);
    switch (k) {
      case key::Down: mDown(1); break;
      case key::PgDn: mDown(10); break;
      case key::Up: mUp(1); break;
      case key::PgUp: mUp(10); break;
      case key::End: mEnd(); break;
      case key::Home: mHome(); break;
      case ' ': moveField(); break;
      case key::Del: deleteField(); break;
      case key::Ins: mAdd(); break;
      case key::Enter: mEdit(); break;
      case 286: mSort(); break;          // Alt-A
      case 278: undeleteField(); break;  // Alt-U
      case key::Esc:
        if (messYn(rt_, kAbandon)) return false;
        break;
      case key::F10: {
        const int c =
            menuV(rt_, "", {"Save and Quit", "Quit..don't save", "Continue Modifications"});
        if (c == 2) return false;
        // Leaving the menu with another answer, or being stopped by readyToSave, falls through to
        // more editing.
        if (c == 1 && readyToSave()) return true;
        break;
      }
      default:
        // Lower-case letters are let through as well, since mAlph turns them into capitals before
        // comparing.
        if ((k >= 49 && k <= 57) || (k >= 65 && k <= 90) || (k >= 97 && k <= 126)) mAlph(k);
        break;
    }
    draw();
  }
}

}  // namespace

// Returns no lines on success, otherwise the text to show. The field list is validated before any
// file is opened or removed, so a refused structure leaves the disk as it was.
std::vector<std::string> writeStructure(Runtime& rt, const std::string& file,
                                        const std::vector<FieldDesc>& fields, bool keepRecords) {
  xbase::Env& env = *rt.env;
  if (const xbase::Status v = xbase::Table::validateFields(fields); !v.isOk())
    return {"The structure cannot be saved:", v.message()};
  const std::string path = env.resolve(file);
  const std::string index = env.resolve(tableBaseName(path) + xbase::kIndexExt);
  if (keepRecords) {
    // Opened only to count the records for the space estimate, and closed again before restructure
    // works on the same path.
    auto t = xbase::Table::open(&env, path, true);
    if (!t.isOk()) return {"Unable to open " + file, t.status().toString()};
    const uint32_t records = t.value()->recordCount();
    (void)t.value()->close();
    // The new table is built beside the old one: both must fit on the disk.
    const uint64_t need = xbase::restructureSpaceNeeded(records, fields);
    // If the free space cannot be found out, the check is passed over and the work goes ahead.
    if (auto space = env.freeSpace(env.currentDir()); space.isOk() && space.value() < need)
      return {"Not enough disk space to change " + file + ":",
              std::to_string(need) + " bytes are needed, " + std::to_string(space.value()) +
                  " are free."};
    // The default index may key on a field that is gone or has another
    // width; the next open builds it again from the new first field.
    if (env.exists(index)) (void)env.remove(index);
    xbase::RestructureOptions opt;
    opt.today = rt.areas->today();
    const xbase::Status s = xbase::restructure(&env, path, fields, opt);
    if (!s.isOk()) return {"Unable to change " + file, s.toString()};
    return {};
  }
  // Must be found out before create replaces the table. A table that cannot be opened counts as
  // having no memo field, so a memo file beside it is left alone.
  bool memoBefore = false;
  if (env.exists(path)) {
    if (auto t = xbase::Table::open(&env, path, true); t.isOk()) {
      memoBefore = t.value()->hasMemo();
      (void)t.value()->close();
    }
  }
  try {
    // create reports failure by an exception, not by a returned status as restructure does. It is
    // turned into message lines here, and the index and memo file are not yet touched.
    rt.areas->create(path, fields);
  } catch (const xbase::Error& e) {
    return {"Unable to create " + file, e.description};
  }
  if (env.exists(index)) (void)env.remove(index);
  // A replaced table's memo file serves nothing when the new one has no memo field.
  const bool memoNow =
      std::any_of(fields.begin(), fields.end(), [](const FieldDesc& f) { return f.type == 'M'; });
  const std::string memo = xbase::Table::memoPathOf(path);
  // All three conditions are needed: without memoBefore a memo file that did not belong to the
  // replaced table could be deleted.
  if (memoBefore && !memoNow && env.exists(memo)) (void)env.remove(env.resolve(memo));
  return {};
}

// MODIFY
std::string modify(Runtime& rt) { return StructureEditor(rt).run(); }

// For callers that have no use for the path modify returns.
void modifyStructure(Runtime& rt) { modify(rt); }

}  // namespace tl
