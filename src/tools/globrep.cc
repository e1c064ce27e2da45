/*
 * Replaces one field in chosen records of the current table with a typed value, the converted
 * value of another field, or its own text in another case. The menu loop first fixes the target
 * field; the options step then settles the kind of replacement, asks which records are meant and,
 * once confirmed, runs the write loop. These steps hand their results on through the members of
 * one object, so a target must be chosen before the options do anything. Conversion between field
 * types is a separate function that reports numbers the target cannot hold.
 */
#include "tools/globrep.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/errorsys.h"
#include "tools/query.h"
#include "tools/selection.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/helpers.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/input/menuto.h"
#include "xbase/input/read.h"
#include "xbase/lib/format.h"
#include "xbase/strings.h"

namespace tl {

using xbase::FieldDesc;
using xbase::Value;

namespace {

constexpr const char* kNoMemo = "Sorry - can't do replacements on MEMO fields";
constexpr const char* kNeedChar =
    "Must be type character to convert to Uppercase, Lowercase or Proper";
constexpr int kTagsForReplace = 500;

std::string popMenu(Runtime& rt) { return dialog::popMenuColour(rt); }

// Keeps the order of the fields, so the 1-based number a pick list returns stands for fields_[k -
// 1].
Value names(const std::vector<FieldDesc>& fields) {
  Value a = Value::newArray(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) (*a.arr())[i] = Value::chr(fields[i].name);
  return a;
}

// VAL: the number the leading characters of a text spell (blanks first,
// a sign, digits, a point, digits); 0 when there is none.
double leadingNumber(const std::string& s) {
  // The end j is found by hand and only that piece goes to strtod, so exponents are not read: "
  // -12.5kg" gives -12.5 and "1E5" gives 1. A lone sign or point has no digit and gives 0.
  size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  size_t j = i;
  if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
  bool digits = false;
  while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, digits = true;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, digits = true;
  }
  if (!digits) return 0;
  return std::strtod(s.substr(i, j - i).c_str(), nullptr);
}

// How the chosen field is to be replaced.
enum class Kind { None, Typed, Field, Upper, Lower, Proper };

// One run of the command on the work area that is current at construction. The structure is read
// once, and target_ and source_ are 0-based indexes into it that also serve as the field numbers
// for wa_.get and wa_.put.
class GlobalReplace {
 public:
  // A table must be open in the current area; globRep tests this before constructing the object.
  explicit GlobalReplace(Runtime& rt) : rt_(rt), wa_(rt.areas->current()) {
    fields_ = wa_.structure();
  }
  void run();

 private:
  // The text is padded to 74 columns so that a shorter line wipes out a longer one; an empty text
  // clears the row.
  void status(int row, const std::string& text) { say(rt_, row, 3, addSpace(text, 74)); }
  void clearStatus() {
    for (int r = 20; r <= 22; ++r) status(r, "");
  }
  void selectField();
  void options();
  bool typedValue();
  bool otherField();
  bool convertCase(int k);
  std::optional<RecordChoice> selection();
  void replace(const RecordChoice& which);

  Runtime& rt_;
  xbase::WorkArea& wa_;
  std::vector<FieldDesc> fields_;
  int target_ = -1;  // field number, -1 none
  // Tells which of the members below counts: typed_ for Typed, source_ for Field, neither for the
  // case changes.
  Kind kind_ = Kind::None;
  Value typed_;
  int source_ = -1;
};

// Saves the screen and settings, then loops over the menu until the user quits. Whatever is saved
// here is put back by the destructor of the local Leave object, so a return and an exception
// restore alike.
void GlobalReplace::run() {
  ensureColourScheme(rt_);
  const ScreenState state = saveState(rt_);
  const std::string screen = saveScreen(rt_, 0, 0, 24, 79);
  // selection() reads this variable as text, so it must be a character value before the first
  // query.
  if (!memVar(rt_, "QUERY_EXP").isChar()) setPublicVar(rt_, "QUERY_EXP", Value::chr(""));
  // replace() switches the index order off, so the order in use is noted here.
  const int order = wa_.indexOrd();
  // Holds references to state and screen, so it must be declared after them and is destroyed
  // before them.
  struct Leave {
    Runtime& rt;
    xbase::WorkArea& wa;
    const ScreenState& state;
    const std::string& screen;
    int order;
    ~Leave() {
      // A record whose write failed (a full disk) stays pending; putting the
      // order back would write it again, and that failure is already told.
      try {
        if (wa.used()) wa.setOrder(order);
      } catch (const xbase::Error&) {
      }
      restScreen(rt, 0, 0, 24, 79, screen);
      restoreState(rt, state);
    }
  } leave{rt_, wa_, state, screen, order};

  const BoxScheme scheme = boxScheme(rt_);
  setColour(rt_, dialog::schemeColour(rt_, "C_NORMCOL", "W+/B,N/W,,,W/B"));
  bxx(rt_, Rect{0, 0, 24, 79}, standard(rt_), 0, 7, scheme.frame);
  makeBox(rt_, 1, 1, 6, 35, popMenu(rt_));
  say(rt_, 1, 5, "[Global Field Replace/Modify]");
  makeBox(rt_, 18, 1, 23, 78, popMenu(rt_));
  int choice = 1;
  for (;;) {
    setColour(rt_, popMenu(rt_));
    xbase::Menu menu;
    menu.prompt(rt_, 2, 3, "Select Field to Replace");
    menu.prompt(rt_, 3, 3, "Replacement Options");
    menu.prompt(rt_, 4, 3, "Quit");
    // The last choice is passed back in, so the menu reopens on it; any result other than 1 or 2
    // leaves the command.
    choice = menu.menuTo(rt_, choice);
    if (choice == 1) {
      selectField();
    } else if (choice == 2) {
      if (target_ >= 0) options();
    } else {
      return;
    }
  }
}

void GlobalReplace::selectField() {
  // The old target is forgotten before the list opens, so leaving the list or picking a memo field
  // ends with no target and the options stay shut.
  clearStatus();
  target_ = -1;
  kind_ = Kind::None;
  const int k = mChoice(rt_, names(fields_), 5, 29, 16, 51, "[Field to Replace]");
  if (k <= 0) return;
  if (fields_[k - 1].type == 'M') {
    msg(rt_, {Value::chr(kNoMemo)});
    return;
  }
  target_ = k - 1;
  status(20, "Replacing/modifying field : " + fields_[target_].name);
}

// Runs the steps for one replacement: value, records, confirmation, write. target_ must be a valid
// index.
void GlobalReplace::options() {
  const FieldDesc& t = fields_[target_];
  for (;;) {
    const int k = menuV(rt_, "Replace field <" + t.name + "> with:",
                        {"Type in a value             ", "Value in another field", "Uppercase",
                         "Lowercase", "Proper (first letter caps)     ", "Cancel"});
    if (k == 0 || k == 6) break;
    bool ready = false;
    if (k == 1) ready = typedValue();
    if (k == 2) ready = otherField();
    if (k >= 3 && k <= 5) ready = convertCase(k);
    // A refused or abandoned value step returns to this menu, while cancelling the record choice
    // or the confirmation ends the options.
    if (!ready) continue;
    const std::optional<RecordChoice> which = selection();
    if (!which) break;
    if (!messYn(rt_, "Execute replacement now ? (Changes will be permanent)")) break;
    replace(*which);
    break;
  }
  // Row 20 is left alone because the chosen field may still stand for another try.
  for (int r = 21; r <= 22; ++r) status(r, "");
}

// Step 2: a value typed in an input of the field's width and picture.
bool GlobalReplace::typedValue() {
  const FieldDesc& t = fields_[target_];
  const std::string box = makeBox(rt_, 5, 10, 8, 70, popMenu(rt_));
  say(rt_, 6, 11, "Replace " + t.name + " with what value : ");
  std::string picture;
  switch (t.type) {
    case 'C':
      // The value starts as blanks of the full field width, which sets how much can be typed; @s60
      // scrolls it within 60 columns, so a 200-wide field still takes one row.
      typed_ = Value::chr(std::string(static_cast<size_t>(t.width), ' '));
      picture = "@s60";
      break;
    case 'N':
      typed_ = Value::num(0, t.width, t.decimals);
      picture = edGPic(rt_, t.name);
      break;
    case 'D':
      typed_ = Value::date(0);
      picture = edGPic(rt_, t.name);
      break;
    default:
      typed_ = Value::logic(false);
      picture = edGPic(rt_, t.name);
      break;
  }
  // CONFIRM is forced on so that filling the last position does not end the input by itself. The
  // former setting and cursor state return after the read.
  const bool confirm = rt_.sets.confirm;
  const bool cursor = cursorOn(rt_);
  rt_.sets.confirm = true;
  setCursorOn(rt_, true);
  xbase::GetList gets;
  xbase::GetInput in;
  in.row = 7;
  in.col = 11;
  in.name = "REPL_WITH";
  // The input edits typed_ directly, so its type and size must be set before this point.
  in.bind = xbase::GetBinding::ref(typed_);
  in.picture = picture;
  gets.add(rt_, std::move(in));
  gets.read(rt_);
  rt_.sets.confirm = confirm;
  setCursorOn(rt_, cursor);
  unBox(rt_, box);
  kind_ = Kind::Typed;
  status(21, "Replacing with            : [VALUE ENTERED BY USER]");
  return true;
}

// Step 3: the value of another field, with the checks of its conversion.
bool GlobalReplace::otherField() {
  const FieldDesc& t = fields_[target_];
  const int k = mChoice(rt_, names(fields_), 3, 29, 18, 49, "[Field:]");
  if (k <= 0) return false;
  const FieldDesc& s = fields_[k - 1];
  // Asks a yes/no question with its own captions for the two answers.
  auto ask = [&](const std::string& text, const char* yes, const char* no) {
    return messYn(rt_, text, std::make_pair(std::string(yes), std::string(no)));
  };
  if (s.type == 'M') {
    msg(rt_, {Value::chr(kNoMemo)});
    return false;
  }
  // Nothing converts to logical, a date takes only text, and a number takes text or a date. A
  // character target accepts any of these types, so it falls to the default without a further
  // question.
  if (s.type != t.type) {
    if (!ask("Fields are of different types", "Convert while replacing?", "Cancel")) return false;
    switch (t.type) {
      case 'L':
        msg(rt_, {Value::chr("Unable to convert to LOGICAL from another field type")});
        return false;
      case 'D':
        if (s.type == 'N' || s.type == 'L') {
          msg(rt_, {Value::chr("Unable to convert from NUMERIC or LOGICAL"),
                    Value::chr("type field to DATE type field")});
          return false;
        }
        if (!ask("Field " + s.name + " (character field) must be in format MM/DD/YY ", "Continue",
                 "Abandon"))
          return false;
        break;
      case 'N':
        if (s.type == 'L') {
          msg(rt_, {Value::chr("Unable to convert type LOGICAL to type NUMERIC")});
          return false;
        }
        if (s.type == 'C' &&
            !ask("Leftmost numbers in field " + s.name + " will be converted to NUMERIC",
                 "Continue", "Abandon"))
          return false;
        if (s.type == 'D' && !ask("Dates will be converted to numbers in the form YYYYMMDD  ",
                                  "Continue", "Abandon"))
          return false;
        break;
      default: break;
    }
  } else if (t.type == 'N' && t.decimals < s.decimals) {
    // The value is rounded, not cut: 2.346 going into two decimals becomes 2.35.
    if (!ask("Decimals will be lost during this conversion.", "Continue", "Abandon")) return false;
  }
  // Widths are compared whatever the types. Text is really cut to the target, but a number that
  // does not fit is stored empty instead of being shortened.
  if (t.width < s.width &&
      !ask("Replacement field is longer than target field.", "Truncate?", "Cancel"))
    return false;
  // Set only after every question is accepted, so a refusal changes nothing here.
  source_ = k - 1;
  kind_ = Kind::Field;
  status(21, "Replacing with field      : " + s.name);
  return true;
}

// Step 4: a change of case, for character fields only.
bool GlobalReplace::convertCase(int k) {
  if (fields_[target_].type != 'C') {
    msg(rt_, {Value::chr(kNeedChar)});
    return false;
  }
  static const char* const kFormat[] = {"Uppercase", "Lowercase", "Proper"};
  kind_ = k == 3 ? Kind::Upper : k == 4 ? Kind::Lower : Kind::Proper;
  status(21, std::string("Converting to             : ") + kFormat[k - 3] + " format");
  return true;
}

// Step 5: which records; nothing for Cancel or Esc.
std::optional<RecordChoice> GlobalReplace::selection() {
  const int k =
      menuV(rt_, "[Record Selection]",
            {"All Records           ", "Query Matches      ", "Tagged Records         ", "Cancel"});
  if (k == 0 || k == 4) return std::nullopt;
  if (k == 1) {
    status(22, "Records being replaced    : ALL RECORDS IN DATABASE");
    return RecordChoice{};
  }
  if (k == 3) {
    const Value tags = runTagging(rt_, kTagsForReplace);
    status(22, "Records being replaced    : RECORDS TAGGED BY USER");
    return tagSelection(tags);
  }
  // With no query yet the query screen opens directly; otherwise the user may keep the current
  // one. The screen's result comes back through QUERY_EXP, which is why it is read again
  // afterwards.
  const std::string current = xbase::trimBoth(memVar(rt_, "QUERY_EXP").str());
  if (current.empty() || messYn(rt_, "Modify current Query ?")) {
    Value flds = names(fields_);
    Value types = Value::newArray(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
      (*types.arr())[i] = Value::chr(std::string(1, fields_[i].type));
    query(rt_, flds, flds, types);
  }
  const std::string q = xbase::trimBoth(memVar(rt_, "QUERY_EXP").str());
  // An empty query selects every record: say so before the confirmation.
  if (q.empty() || xbase::iequals(q, ".t.")) {
    status(22, "Records being replaced    : ALL RECORDS IN DATABASE");
    return RecordChoice{};
  }
  status(22, "Records being replaced    : RECORDS MATCHING QUERY");
  // A query that fails is reported here and counts as a cancel, so nothing is written.
  try {
    return queryMatches(rt_, q);
  } catch (const xbase::Error& e) {
    if (damagedRead(e)) {
      std::vector<Value> lines;
      for (const std::string& l : damagedFileLines(e)) lines.push_back(Value::chr(l));
      msg(rt_, lines);
    } else {
      msg(rt_, {Value::chr(kQueryMismatch), Value::chr(e.description)});
    }
    return std::nullopt;
  }
}

// Steps 7 and 8: every selected record in natural order.
void GlobalReplace::replace(const RecordChoice& which) {
  // Writes the chosen value to each selected record, in one pass from the top. kind_ must not be
  // None, since the last case of the switch relies on a compiled case function.
  const FieldDesc t = fields_[target_];
  const int ti = target_;
  // Compiled once before the loop; each evaluation then reads the field from the record the table
  // stands on.
  std::optional<xbase::Expr> caseFn;
  if (kind_ == Kind::Upper) caseFn = rt_.eval->compile("UPPER(" + t.name + ")");
  if (kind_ == Kind::Lower) caseFn = rt_.eval->compile("LOWER(" + t.name + ")");
  if (kind_ == Kind::Proper) caseFn = rt_.eval->compile("PROPER(" + t.name + ")");
  long notStored = 0;
  Value value = typed_;
  if (kind_ == Kind::Typed && t.type == 'N' && !numberFits(value.num(), t.width, t.decimals)) {
    // A typed number comes through the field's own picture, so it fits; a
    // number that does not is stored as 0 on every record.
    value = Value::num(0, t.width, t.decimals);
  }
  // Writing a field that is part of the active index key would move the record within that order,
  // and skip(1) could then miss records or meet them twice. Leave in run() restores the order.
  wa_.setOrder(0);
  plsWait(rt_, true);
  // The changed records are written in runs (the flush below, or the end
  // of the command after a failure, writes the last of them).
  xbase::Table::BatchScope batch(wa_.table());
  try {
    for (wa_.goTop(); !wa_.eof(); wa_.skip(1)) {
      // With no tags nothing can match, so the table is not read through.
      if (which.kind == RecordChoice::Kind::Tagged && which.tagged.empty()) break;
      if (!which.matches(rt_, wa_)) continue;
      switch (kind_) {
        case Kind::Typed: wa_.put(ti, value); break;
        case Kind::Field: {
          bool fits = true;
          Value v = sfmrConvt(wa_.get(source_), t, rt_.sets, fits);
          // The empty value is still written; the count only feeds the closing message.
          if (!fits) ++notStored;
          wa_.put(ti, v);
          break;
        }
        default: wa_.put(ti, rt_.eval->eval(*caseFn)); break;
      }
    }
    // Flushed inside the try, so a failure in the last run of writes is reported as a stop and not
    // followed by the message that all is done.
    wa_.flush();
  } catch (const xbase::Error& e) {
    // The records before this one are replaced, the rest as they were; the
    // table is not moved again here, so the failing write is not repeated.
    plsWait(rt_, false);
    msg(rt_, {Value::chr("The replacement stopped:"), Value::chr(e.description)});
    // Another replacement needs the field chosen anew.
    target_ = -1;
    return;
  }
  plsWait(rt_, false);
  if (notStored > 0) {
    msg(rt_, {Value::chr("Replacement Done!"),
              Value::chr(std::to_string(notStored) +
                         (notStored == 1 ? " value did not fit and was stored empty"
                                         : " values did not fit and were stored empty"))});
  } else {
    msg(rt_, {Value::chr("Replacement Done!")});
  }
  target_ = -1;
  kind_ = Kind::None;
  status(20, "");
}

}  // namespace

// Relies on the formatter filling the field with asterisks on overflow: 1234.5 with width 6 and 2
// decimals needs seven characters, so it does not fit.
bool numberFits(double d, int width, int decimals) {
  const std::string s = xbase::formatNumber(d, width, decimals);
  return s.find('*') == std::string::npos;
}

// Returns src as a value of the target field's type and size. Only a number too large for the
// target clears fits; cut text, an unusable source type or text without a number gives its result
// with fits still true.
Value sfmrConvt(const Value& src, const FieldDesc& t, const xbase::Sets& sets, bool& fits) {
  fits = true;
  const size_t w = static_cast<size_t>(t.width);
  switch (t.type) {
    case 'C': {
      std::string s;
      if (src.isLogic()) {
        s = src.logic() ? "T" : "F";
      } else if (src.isDate()) {
        s = xbase::dtoc(src.day(), sets);
      } else if (src.isNum()) {
        // The digits without the padding of STR(); cut, they would lie.
        s = xbase::trimBoth(xbase::strOf(src, sets));
        // 12345 for a 4-wide text field becomes blanks with fits false, whereas the text "Smith"
        // is simply cut to "Smit" below.
        if (s.size() > w || s.find('*') != std::string::npos) {
          fits = false;
          s.clear();
        }
      } else {
        s = src.str();
      }
      // Pads short text with blanks and cuts long text, so the result has exactly the field's
      // width.
      s.resize(w, ' ');
      return Value::chr(std::move(s));
    }
    case 'D':
      if (src.isDate()) return src;
      if (src.isText()) {
        // Only the first eight characters are read as a date, so "12/31/99 late" counts as
        // 12/31/99; blank text gives the empty date.
        const std::string s = src.str().substr(0, 8);
        if (xbase::trimBoth(s).empty()) return Value::date(0);
        return Value::date(xbase::ctod(s, sets));
      }
      return Value::date(0);
    case 'L': return src.isLogic() ? src : Value::logic(false);
    case 'N': {
      double d = 0;
      if (src.isNum()) {
        d = src.num();
      } else if (src.isDate()) {
        // The date's digits are taken as one number: December 31, 1999 becomes 19991231, which
        // needs a width of at least 8. An empty date gives 0.
        d = src.day() ? std::strtod(xbase::dtos(src.day()).c_str(), nullptr) : 0;
      } else if (src.isText()) {
        d = leadingNumber(src.str());
      }
      // Zero returns before the fit test, so it is never counted as a value that did not fit.
      if (d == 0) return Value::num(0, t.width, t.decimals);
      if (!numberFits(d, t.width, t.decimals)) {
        fits = false;
        return Value::num(0, t.width, t.decimals);
      }
      // Rounds to the field's decimals, halves away from zero: with two decimals 2.346 is scaled
      // to 234.6, rounded to 235 and stored as 2.35.
      const double p = std::pow(10.0, t.decimals);
      return Value::num(std::round(d * p) / p, t.width, t.decimals);
    }
    default: return src;
  }
}

// Does nothing without an open table, and returns an empty string in either case, so the result
// says nothing about whether records changed.
std::string globRep(Runtime& rt) {
  if (!rt.areas->current().used()) return {};
  xbase::ProcScope scope(rt.errors, "GLOBREP");
  GlobalReplace(rt).run();
  return {};
}

void globalUpdate(Runtime& rt) { globRep(rt); }

}  // namespace tl
