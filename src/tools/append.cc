/*
 * Copies records from a second database file into the open one, after the user has paired up the
 * fields of the two. appendIt opens the picked source in a free work area, asks which records to
 * take, and hands both area numbers and the choice to an Appender. There impor fills work_ with
 * one source expression per matched target field, using match for picks and convert with
 * conversionFor to bridge differing types. On F10, doIt turns those texts into fill plans and runs
 * the append loop. Field names and expressions resolve in the selected work area, so the code
 * selects the source before evaluating and goes back to the target afterwards.
 */
#include "tools/append.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "app/errorsys.h"
#include "lists/database.h"
#include "tools/command_steps.h"
#include "tools/exprbuilder.h"
#include "tools/locate.h"
#include "tools/selection.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/screen_helpers.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/quote.h"
#include "xbase/input/achoice.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::FieldDesc;
using xbase::Value;
namespace key = xbase::key;

// Builds only the text of an expression and asks nothing; the user's answers come in through a. An
// empty result means the pair has no conversion. With a C target of width 5 and a NAME of length
// 8, it gives LEFT(NAME,5) or, when the left side is to be cut, SUBST(NAME,-5). A work type
// outside C, M, D, L and N ends in the empty result.
std::optional<std::string> conversionFor(const FieldDesc& t, const std::string& e, char work,
                                         int workLen, const ConversionAnswers& a) {
  const std::string n = std::to_string(t.width);
  // Both texts must be expressible as string literals inside the expression; if either is not, the
  // whole conversion fails.
  auto iif = [&]() -> std::optional<std::string> {
    const std::optional<std::string> yes = xbase::quoteLiteral(a.trueText);
    const std::optional<std::string> no = xbase::quoteLiteral(a.falseText);
    if (!yes || !no) return std::nullopt;
    return "IIF(" + e + "," + *yes + "," + *no + ")";
  };
  auto date = [&] { return (a.dateAsDtos ? "DTOS(" : "DTOC(") + e + ")"; };
  switch (t.type) {
    case 'C':
      switch (work) {
        case 'C':
        case 'M':
          if (workLen <= t.width) return e;
          return a.truncateRight ? "LEFT(" + e + "," + n + ")" : "SUBST(" + e + ",-" + n + ")";
        case 'D':
          // A date written as text needs at least 8 characters, so a narrower field is refused
          // rather than cut.
          if (t.width < 8) return std::nullopt;
          return date();
        case 'L': return iif();
        case 'N':
          // Cutting a number keeps its rightmost characters: 12345678 going into a field of width
          // 5 becomes 45678. Without the user's consent to that there is no conversion.
          if (t.width < workLen)
            return a.truncateNumber ? std::optional<std::string>("SUBST(STR(" + e + "),-" + n + ")")
                                    : std::nullopt;
          return "STR(" + e + ")";
      }
      return std::nullopt;
    case 'M':
      switch (work) {
        case 'D': return date();
        case 'L': return iif();
        case 'N': return "STR(" + e + ")";
        case 'C':
        case 'M': return e;
      }
      return std::nullopt;
    case 'N':
      if (work != 'N') return std::nullopt;
      // Going through STR with the target's width and decimals rounds the number to what the field
      // can hold. A number too large for it becomes asterisks, which VAL reads as 0: with width 4
      // and no decimals, 12345 ends up as 0.
      return "VAL(STR(" + e + "," + n + "," + std::to_string(t.decimals) + "))";
    case 'D':
    case 'L':
      if (work != t.type) return std::nullopt;
      return e;
  }
  return std::nullopt;
}

namespace {

// Pads with spaces on the left, so 12 becomes " 12"; a number of more than three digits keeps them
// all and widens the column.
std::string num3(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%3d", n);
  return b;
}

// "NAME          C   012   000": a field as the pick list shows it.
std::string describe(const FieldDesc& f) {
  return addSpace(f.name, 10) + "   " + std::string(1, f.type) + "   " + num3(f.width) + "   " +
         num3(f.decimals);
}

std::string upperTrim(const std::string& s) { return xbase::upper(trimBoth(s)); }

// The file a name stands for, as one absolute spelling (existing files in
// their stored spelling), so two names of one file compare equal.
std::string absolutePath(Runtime& rt, const std::string& name) {
  // A relative name is joined to the current directory, then "." and ".." parts are folded away as
  // text, so a path with a detour compares equal to the direct one.
  std::filesystem::path p(rt.env->resolve(name));
  if (p.is_relative()) p = std::filesystem::path(rt.env->currentDir()) / p;
  return p.lexically_normal().string();
}

// SFIM_: the matching screen and the append of one call.
class Appender {
 public:
  Appender(Runtime& rt, int target, int source, std::string targetName, std::string sourceName,
           RecordChoice selection)
      : rt_(rt),
        target_(target),
        source_(source),
        tName_(std::move(targetName)),
        sName_(std::move(sourceName)),
        sel_(std::move(selection)) {}
  void impor();  // SFIM_IMPOR

 private:
  // The areas are looked up by number at each use, so both must stay open for as long as the
  // Appender works.
  xbase::WorkArea& tgt() { return rt_.areas->area(target_); }
  xbase::WorkArea& src() { return rt_.areas->area(source_); }
  void draw();        // SFIM_DRAW
  void sayIt();       // SFIM_SAYIT
  void down(int n);   // SFIM_DOWN
  void up(int n);     // SFIM_UP
  void alpha(int k);  // SFIM_ALPHA
  void match();       // SFIM_MATCH
  void doIt();        // SFIM_DOIT
  // Returns the expression to store in work_, or an empty string when the field is to stay
  // unmatched.
  std::string convert(int field, const std::string& entry, char work, int workLen);
  void message(const std::vector<std::string>& lines);

  Runtime& rt_;
  int target_, source_;
  std::string tName_, sName_;
  RecordChoice sel_;
  // db_ describes the target's fields and im_ the source's. allImf_ runs parallel to im_, so a
  // position in the pick list is also a position in im_.
  std::vector<FieldDesc> db_, im_;  // DB_FLDS ..., IM_FLDS ...
  std::vector<std::string> allImf_;
  // Parallel to db_: the source expression for each target field, where an empty string means
  // unmatched.
  std::vector<std::string> work_;  // IM_WORK
  // current_ is the pointed-at target field and offset_ the one shown on the first list row, both
  // counted from 0. The list has 17 rows, so offset_ <= current_ <= offset_ + 16 must hold or the
  // bar leaves the box.
  int current_ = 0, offset_ = 0;
};

void Appender::message(const std::vector<std::string>& lines) {
  std::vector<Value> v;
  for (const std::string& l : lines) v.push_back(Value::chr(l));
  msg(rt_, v);
}

// The conversion of SFIM_MATCH: asks the questions the two types need.
std::string Appender::convert(int field, const std::string& entry, char work, int workLen) {
  const FieldDesc& t = db_[static_cast<size_t>(field)];
  ConversionAnswers a;
  auto dateQuestion = [&] {
    // messYn is true for the first choice, MM/DD/YY, hence the negation: the second choice is the
    // one that asks for DTOS.
    a.dateAsDtos = !messYn(rt_, "Converting a DATE field to a CHARACTER field. Use:",
                           std::make_pair(std::string("MM/DD/YY"), std::string("YYYYMMDD")));
  };
  auto logicTexts = [&](int width) {
    Value yes = Value::chr(std::string(static_cast<size_t>(width), ' '));
    Value no = yes;
    popRead(rt_, true,
            {{"Convert Logical TRUE to Character value  :", &yes, ""},
             {"Convert Logical FALSE to Character value :", &no, ""}});
    a.trueText = yes.str();
    a.falseText = no.str();
  };
  // These cases mirror the tests in conversionFor, so a question is asked just when its answer
  // matters there. A change to a width or type rule has to be made in both places. Each early
  // return gives an empty string, which leaves the field unmatched.
  switch (t.type) {
    case 'C':
      if ((work == 'C' || work == 'M') && workLen > t.width)
        a.truncateRight =
            messYn(rt_, "Length of Source fields exceeds length of Target field",
                   std::make_pair(std::string("Truncate Right"), std::string("Truncate Left")));
      if (work == 'D') {
        if (t.width < 8) {
          message({t.name + " is less than 8 characters.", "8 characters or more are required"});
          return {};
        }
        dateQuestion();
      }
      if (work == 'L') logicTexts(t.width);
      // Choosing "Abandon" leaves truncateNumber false, and conversionFor then returns nothing, so
      // the field stays unmatched.
      if (work == 'N' && t.width < workLen)
        a.truncateNumber =
            messYn(rt_, "Length of Source fields exceeds length of Target field",
                   std::make_pair(std::string("Truncate result"), std::string("Abandon")));
      break;
    case 'M':
      if (work == 'D') dateQuestion();
      // A memo field's own width says nothing about the length of its text, so the two answers get
      // a width of 50 instead.
      if (work == 'L') logicTexts(50);
      break;
    case 'D':
      if (work != 'D') {
        message({"You are attempting to move a non Date value into a Date",
                 "Field. Select 'Extend as a complex expression' and convert", "To Date first"});
        return {};
      }
      break;
    case 'L':
      if (work != 'L') {
        message(
            {"You are attempting to move a non-logical value into", "a Logical field. No-can-do!"});
        return {};
      }
      break;
    case 'N':
      if (work != 'N') {
        message({"You are attempting to move a non Numeric value into a Numeric",
                 "Field. Select 'Extend as a complex expression' and convert", "To Numeric first"});
        return {};
      }
      break;
  }
  std::optional<std::string> r = conversionFor(t, entry, work, workLen, a);
  // Only a failed logical conversion needs a message here, because its cause is a text that cannot
  // be quoted; the refusals above have spoken already, and an abandoned number was the user's
  // choice.
  if (!r) {
    if (work == 'L' && (t.type == 'C' || t.type == 'M')) message({xbase::kUnquotableValue});
    return {};
  }
  if (t.type == 'N')
    message({"Note: If the size of the TARGET field is less than the ",
             "size of the replacement value, a ZERO value will result."});
  return *r;
}

// Rows 3 to 19 show the fields from offset_ on: with offset_ 5, row 3 shows field 5 and row 19
// field 21. Rows past the last field are blanked, so nothing of an earlier scroll position stays
// behind.
void Appender::sayIt() {
  const int n = static_cast<int>(db_.size());
  for (int r = 3; r <= 19; ++r) {
    const int k = offset_ + (r - 3);
    if (k < n) {
      say(rt_, r, 3, addSpace(db_[static_cast<size_t>(k)].name, 10));
      const std::string& e = work_[static_cast<size_t>(k)];
      // The marker, a space and ten characters make 12, the same width as the blank text, so a new
      // entry fully covers the old one.
      say(rt_, r, 17, e.empty() ? std::string(12, ' ') : "\x11 " + addSpace(e.substr(0, 10), 10));
    } else {
      say(rt_, r, 3, std::string(10, ' '));
      say(rt_, r, 17, std::string(12, ' '));
    }
  }
}

void Appender::draw() {
  cls(rt_, 7, 177);
  // Each frame also blanks its inside, so the dividers and texts must be drawn after it.
  auto box = [&](int left, int right) {
    const int inner = right - left - 1;
    say(rt_, 0, left, "\xDA" + std::string(static_cast<size_t>(inner), '\xC4') + "\xBF");
    for (int r = 1; r <= 23; ++r)
      say(rt_, r, left, "\xB3" + std::string(static_cast<size_t>(inner), ' ') + "\xB3");
    say(rt_, 24, left, "\xC0" + std::string(static_cast<size_t>(inner), '\xC4') + "\xD9");
  };
  box(1, 31);
  say(rt_, 0, 16, "\xC2");
  say(rt_, 1, 3, tName_.substr(0, 12));
  say(rt_, 1, 16, "\xB3");
  say(rt_, 1, 18, sName_.substr(0, 12));
  // Fourteen characters on each side put the joint of the rule at column 16, where the column
  // divider runs.
  const std::string rule = std::string(14, '\xC4');
  say(rt_, 2, 1, "\xC3" + rule + "\xC5" + rule + "\xB4");
  for (int r = 3; r <= 19; ++r) say(rt_, r, 16, "\xB3");
  say(rt_, 20, 1, "\xC3" + rule + "\xC1" + rule + "\xB4");
  say(rt_, 21, 2, "    Use cursor to point ");
  say(rt_, 22, 2, "Press ENTER to select target");
  say(rt_, 23, 2, "Press F10 when done matching");
  box(40, 78);
  say(rt_, 1, 42, "Instructions");
  say(rt_, 2, 40, "\xC3" + std::string(37, '\xC4') + "\xB4");
  const std::vector<std::string> lines = {"You are attempting to bring fields",
                                          "into " + tName_ + " from " + sName_ + ".",
                                          "",
                                          "The box on the left is for matching",
                                          "up the corresponding fields of the",
                                          "two datafiles. This is necessary as",
                                          "the fields may have different names",
                                          "or even different types.",
                                          "",
                                          "The first column is the " + tName_,
                                          "field list. The second column is",
                                          "a list of fields from " + sName_,
                                          "that match.",
                                          "",
                                          "Select a field from " + tName_ + " by",
                                          "pointing to it and pressing ENTER.",
                                          "A box will pop up with a list of",
                                          sName_ + " fields to choose from.",
                                          "Pick the one which matches, and",
                                          "its name will appear in the second",
                                          "column."};
  // The 21 lines fill rows 3 to 23, just above the bottom border; cutting each at 36 characters
  // keeps long file names from running over the right border at column 78.
  for (size_t i = 0; i < lines.size(); ++i)
    say(rt_, 3 + static_cast<int>(i), 42, lines[i].substr(0, 36));
  sayIt();
}

// Stops at the last field and scrolls just far enough to put the bar on the bottom row. From field
// 15 with offset_ 0, a step of 10 leads to field 25 and offset_ 9. A step larger than the list, as
// End passes, is fine.
void Appender::down(int n) {
  const int last = static_cast<int>(db_.size()) - 1;
  current_ = std::min(current_ + n, last);
  if (current_ > offset_ + 16) offset_ = current_ - 16;
}

void Appender::up(int n) {
  current_ = std::max(current_ - n, 0);
  if (current_ < offset_) offset_ = current_;
}

// The search starts after the current field and wraps around, so pressing the same letter again
// walks through all fields beginning with it. The current field is tried last, and without a match
// nothing moves.
void Appender::alpha(int k) {
  const char c = static_cast<char>(std::toupper(k));
  const int n = static_cast<int>(db_.size());
  for (int i = 1; i <= n; ++i) {
    const int j = (current_ + i) % n;
    if (!db_[static_cast<size_t>(j)].name.empty() && db_[static_cast<size_t>(j)].name[0] == c) {
      if (j > current_) down(j - current_);
      else up(current_ - j);
      return;
    }
  }
}

// SFIM_MATCH
void Appender::match() {
  const std::string before = colour(rt_);
  const std::string box = makeBox(rt_, 0, 40, 24, 78, colour(rt_), 0);
  const std::string rule = "\xC3" + std::string(37, '\xC4') + "\xB4";
  say(rt_, 3, 40, rule);
  say(rt_, 20, 40, rule);
  say(rt_, 2, 43, "Field       Type   Len    Dec");
  say(rt_, 1, 42, sName_ + " Field List");
  say(rt_, 21, 42, "Select field to import into ");
  const FieldDesc& t = db_[static_cast<size_t>(current_)];
  say(rt_, 22, 43, describe(t));
  att(rt_, 22, 43, 22, 73, 14);
  say(rt_, 23, 42, "Or press ESCAPE for no selection");
  const int k = xbase::achoice(rt_, 4, 43, 19, 77, allImf_);
  // A reference into work_, so work_ must not change size before the end of this method.
  std::string& entry = work_[static_cast<size_t>(current_)];
  // Leaving the list without a choice also removes a match made earlier, which is how the user
  // undoes one.
  if (k <= 0) {
    entry.clear();
  } else {
    const FieldDesc& s = im_[static_cast<size_t>(k - 1)];
    std::string e = s.name;
    char type = s.type;
    int len = s.width;
    // The expression builder and the trial evaluation below must see the source's fields and its
    // current record.
    rt_.areas->select(source_);
    if (type != 'L' && type != 'M' &&
        messYn(rt_, "Extend " + s.name + " as a complex expression?")) {
      e = buildEx(rt_, "Import Value", s.name, true);
      try {
        // A trial run on the current source record finds the type and length that convert has to
        // bridge; both come from this one value. An expression that fails is dropped here, before
        // any record is appended.
        const Value v = rt_.eval->eval(e);
        type = v.isChar()    ? 'C'
               : v.isMemo()  ? 'M'
               : v.isNum()   ? 'N'
               : v.isDate()  ? 'D'
               : v.isLogic() ? 'L'
                             : 'U';
        len = varLen(v, rt_.sets);
      } catch (const xbase::Error& err) {
        message({"The expression cannot be used:", err.description});
        e.clear();
      }
    }
    entry = e.empty() ? std::string() : convert(current_, e, type, len);
  }
  // Selected again whichever way the choice went, because the source may have been selected above.
  rt_.areas->select(target_);
  unBox(rt_, box);
  setColour(rt_, before);
}

// SFIM_IMPOR
void Appender::impor() {
  db_ = tgt().structure();
  im_ = src().structure();
  for (const FieldDesc& f : im_) allImf_.push_back(describe(f));
  work_.assign(db_.size() + 2, std::string());
  const bool exact = rt_.sets.exact;
  // With exact comparison on, "=" in queries and expressions compares whole strings instead of
  // accepting a matching beginning.
  rt_.sets.exact = true;
  // Puts the setting back on every way out of impor: after the append, after Esc, or when an error
  // passes through.
  struct ExactBack {
    Runtime& rt;
    bool on;
    ~ExactBack() { rt.sets.exact = on; }
  } back{rt_, exact};
  draw();
  // Same-named fields are matched at once; those of different types (or
  // numbers of other widths) go through the conversion like a picked field,
  // so no record can fail to fit.
  for (size_t i = 0; i < db_.size(); ++i) {
    for (const FieldDesc& s : im_) {
      if (s.name != db_[i].name) continue;
      // Character fields count as the same at any width: their plain name is stored, and doIt then
      // cuts or pads the bytes. A 20-character source field thus fills one of 12 with its first 12
      // characters, without a question.
      const bool same =
          s.type == db_[i].type &&
          (s.type != 'N' || (s.width == db_[i].width && s.decimals == db_[i].decimals));
      current_ = static_cast<int>(i);
      work_[i] = same ? s.name : convert(static_cast<int>(i), s.name, s.type, s.width);
    }
  }
  current_ = 0;
  // Shows the matches just found, and covers what the conversion questions may have drawn.
  draw();
  const int n = static_cast<int>(db_.size());
  for (;;) {
    sayIt();
    const int row = 3 + current_ - offset_;
    att(rt_, row, 3, row, 13, enhanced(rt_));
    const int k = waitKey(rt_, 0);
    // The bar is taken off before the key is acted on, since the same field may be on another row
    // after scrolling.
    att(rt_, row, 3, row, 13, standard(rt_));
    switch (k) {
      case key::Enter:
        match();
        draw();
        break;
      case key::Down: down(1); break;
      case key::PgDn: down(10); break;
      case key::End: down(n); break;
      case key::Up: up(1); break;
      case key::PgUp: up(10); break;
      case key::Home:
        current_ = 0;
        offset_ = 0;
        break;
      case key::Esc:
        if (messYn(rt_, "Abandon Append Procedure?")) return;
        break;
      // Answering no also leaves the screen, and the matches are dropped with nothing appended.
      case key::F10: {
        const bool go = messYn(rt_, "Go ahead with import ?");
        clearScreen(rt_);
        if (go) doIt();
        return;
      }
      default:
        // Codes 97 to 126 take in the lower-case letters; alpha turns them into capitals before it
        // compares.
        if ((k >= '1' && k <= '9') || (k >= 'A' && k <= 'Z') || (k >= 97 && k <= 126)) alpha(k);
        break;
    }
  }
}

// How one target field is filled in the append loop.
struct FillPlan {
  int field = 0;
  int rawFrom = -1;  // a source field copied as it is stored, or -1
  xbase::Expr expr;  // otherwise the value of this expression
};

// SFIM_DOIT
void Appender::doIt() {
  // All plans are made before the first record is added, so an expression that does not compile
  // ends the method with the target untouched.
  std::vector<FillPlan> plans;
  for (size_t i = 0; i < db_.size(); ++i) {
    const std::string& e = work_[i];
    if (trimBoth(e).empty()) continue;
    FillPlan p;
    p.field = static_cast<int>(i);
    // An entry that is just a field name is found here; one such as LEFT(NAME,5) is not, and gets
    // compiled instead.
    const int s = src().fieldIndex(upperTrim(e));
    const FieldDesc& t = db_[i];
    // Stored bytes can be copied only where both fields lay them out alike: characters at any
    // width, other types at equal width, and numbers with equal decimals too. Memo fields are
    // excluded because their bytes refer to a place in the source's own memo file.
    if (s >= 0 && im_[static_cast<size_t>(s)].type == t.type && t.type != 'M' &&
        (t.type == 'C' || im_[static_cast<size_t>(s)].width == t.width) &&
        (t.type != 'N' || im_[static_cast<size_t>(s)].decimals == t.decimals)) {
      p.rawFrom = s;
    } else {
      rt_.areas->select(source_);
      try {
        p.expr = rt_.eval->compile(e);
      } catch (const xbase::Error& err) {
        rt_.areas->select(target_);
        message({"The expression for " + t.name + " cannot be used:", err.description});
        return;
      }
    }
    plans.push_back(std::move(p));
  }
  rt_.areas->select(target_);
  const int order = tgt().indexOrd();
  // The append runs without a controlling index; the order number saved above is put back at the
  // end.
  tgt().setOrder(0);
  const std::string box = makeBox(rt_, 6, 20, 14, 61);
  say(rt_, 9, 20, "\xC3" + std::string(40, ' ') + "\xB4");
  say(rt_, 7, 23, "Appending records");
  say(rt_, 8, 23, "from " + sName_ + " into " + tName_);
  say(rt_, 9, 21, std::string(4, '\xC4') + "[ESC to stop process ]" + std::string(14, '\xC4'));
  say(rt_, 11, 23, "0 records appended");
  // Keys pressed before the loop must not count as a wish to stop it.
  discardTypeahead(rt_);

  long count = 0, unfit = 0;
  std::string rec;
  // Parallel to plans; the entries of fields copied as bytes stay unused.
  std::vector<Value> values(plans.size());
  xbase::Table* out = tgt().table();
  const std::vector<FieldDesc> outFields = out->fields();
  std::vector<size_t> offsets;
  // Byte 0 of a record is its deletion mark, so the fields begin at 1: widths 10 and 8 give
  // offsets 1 and 11.
  size_t off = 1;
  for (const FieldDesc& f : outFields) {
    offsets.push_back(off);
    off += static_cast<size_t>(f.width);
  }
  std::string failure;
  const uint32_t before = tgt().lastrec();
  try {
    // The new records are held and written in one step when the loop ends
    // (or stops): a stop of the program halfway leaves the table as it was.
    tgt().appendHeld([&] {
      xbase::WorkArea& in = src();
      rt_.areas->select(source_);
      for (in.goTop(); !in.eof(); in.skip(1)) {
        // The keyboard is polled at every multiple of 256 accepted records. The count stands still
        // while records are passed over, so a long stretch without a match right after such a
        // multiple polls at each record. Stopping ends the loop normally, and the records gathered
        // so far are kept.
        if ((count & 255) == 0 && rt_.keys->inkey() == key::Esc) {
          rt_.areas->select(target_);
          if (messYn(rt_, "Stop process ?")) break;
          discardTypeahead(rt_);
          rt_.areas->select(source_);
        }
        if (!sel_.matches(rt_, in)) continue;
        xbase::Table* from = in.table();
        if (const xbase::Status st = from->load(); !st.isOk())
          throw xbase::errorFromStatus(st, "APPEND");
        // Values are worked out before the blank record is added and while the source is still
        // selected. If a damaged memo stops the append here, no half-filled record is left in the
        // target.
        for (size_t k = 0; k < plans.size(); ++k) {
          if (plans[k].rawFrom >= 0) continue;
          try {
            values[k] = rt_.eval->eval(plans[k].expr);
          } catch (const xbase::Error& err) {
            // A source memo that cannot be read is damage, not a value too
            // wide for its field: the append stops there.
            if (damagedRead(err)) throw;
            // An empty value makes both filling loops below skip the field, so it stays as the
            // blank record has it.
            values[k] = Value();
            ++unfit;
          }
        }
        ++count;
        xbase::WorkArea& w = tgt();
        w.appendBlank();
        // Starts from the bytes of the new blank record, so unmatched fields keep their blank
        // contents.
        rec.assign(out->recordBytes());
        for (size_t k = 0; k < plans.size(); ++k) {
          const FillPlan& p = plans[k];
          const FieldDesc& t = outFields[static_cast<size_t>(p.field)];
          char* at = rec.data() + offsets[static_cast<size_t>(p.field)];
          if (p.rawFrom >= 0) {
            const std::string_view raw = from->raw(p.rawFrom);
            const size_t w2 = static_cast<size_t>(t.width);
            // Copies what fits and fills the rest with spaces, so a shorter source field leaves no
            // stray bytes.
            std::memcpy(at, raw.data(), std::min(w2, raw.size()));
            if (raw.size() < w2) std::memset(at + raw.size(), ' ', w2 - raw.size());
          } else if (t.type != 'M' && !values[k].isNil()) {
            // Encoded into a buffer of its own, so a value that fails halfway does not leave part
            // of itself in the record.
            std::string buf(static_cast<size_t>(t.width), ' ');
            if (xbase::dbf::encodeField(t, values[k], buf.data()).isOk())
              std::memcpy(at, buf.data(), buf.size());
            else ++unfit;
          }
        }
        if (const xbase::Status st = out->setRecordBytes(rec); !st.isOk())
          throw xbase::errorFromStatus(st, "APPEND");
        // Memo fields come after setRecordBytes: rec was copied before any memo was stored, and
        // writing it later would wipe out the references put() sets.
        for (size_t k = 0; k < plans.size(); ++k) {
          const FillPlan& p = plans[k];
          if (outFields[static_cast<size_t>(p.field)].type != 'M' || values[k].isNil()) continue;
          if (values[k].isText()) w.put(p.field, Value::memo(values[k].str()));
          else ++unfit;
        }
        if ((count & 1023) == 0) say(rt_, 11, 23, std::to_string(count) + " records appended");
      }
      rt_.areas->select(target_);
    });
  } catch (const xbase::Error& e) {
    failure = e.description;
    // A damaged file is named (the source's table or memo file), so the
    // user knows which one to check.
    if (damagedRead(e) && !e.operands.empty() && e.operands[0].isText()) {
      // The message has room for a name rather than a path, so "lists/old.dbt" is shown as
      // "old.dbt".
      const std::string f = e.operands[0].str();
      const size_t slash = f.find_last_of("/\\");
      failure += " " + (slash == std::string::npos ? f : f.substr(slash + 1));
    }
    // What the table holds now: the records before the failure, or none
    // when they could not be written.
    count = tgt().used() && tgt().lastrec() >= before ? long(tgt().lastrec() - before) : 0;
  }
  // An error can leave the loop with the source still selected.
  rt_.areas->select(target_);
  say(rt_, 11, 23, std::to_string(count) + " records appended");
  unBox(rt_, box);
  tgt().setOrder(order);
  if (!failure.empty())
    message({"The append stopped after " + std::to_string(count) + " records:", failure});
  else if (unfit > 0)
    message({std::to_string(unfit) + " values did not fit their fields", "and were left blank."});
}

}  // namespace

// APPENDIT
std::string appendIt(Runtime& rt) {
  ensureColourScheme(rt);
  const std::string oldColour = colour(rt);
  const Value normal = memVar(rt, "C_NORMCOL");
  setColour(rt, normal.isChar() ? normal.str() : "W/B");
  const ScreenState state = saveState(rt);
  const std::string image = saveScreen(rt, 0, 0, kRows - 1, kCols - 1);
  xbase::WorkAreas& areas = *rt.areas;
  const int area = areas.selected();
  // Undoes the changes to work areas and screen on every return and on errors passing through. The
  // source is closed before the caller's area is selected again, and source stays 0 until there is
  // an open table to close.
  struct Back {
    Runtime& rt;
    int area;
    std::string colour, image;
    ScreenState state;
    int source = 0;
    ~Back() {
      if (source) {
        rt.areas->select(source);
        rt.areas->closeCurrent();
      }
      rt.areas->select(area);
      restScreen(rt, 0, 0, kRows - 1, kCols - 1, image);
      restoreState(rt, state);
      setColour(rt, colour);
    }
  } back{rt, area, oldColour, image, state};
  if (!areas.current().used()) {
    msg(rt, {Value::chr("Need DBF open")});
    return "";
  }
  const std::string targetName = areas.current().alias();
  const std::string picked = popEx(rt, "*.dbf", "[Append From:]");
  const Value q = memVar(rt, "QUERY_EXP");
  // The query variable is shared with the rest of the program, so its text is kept here and put
  // back once the append's own query has been built.
  const std::string queryBefore = q.isChar() ? q.str() : "";
  if (picked.empty()) return "";
  // The file itself decides, not its name: a table cannot take its own records.
  const std::string sourcePath = rt.env->resolve(picked);
  if (absolutePath(rt, sourcePath) == absolutePath(rt, areas.current().fileName())) {
    msg(rt, {Value::chr("The records of " + shownFileName(picked) + " cannot be"),
             Value::chr("appended to the table itself.")});
    return "";
  }
  const std::string sourceName = tableBaseName(shownFileName(picked));
  const int source = areas.freeArea();
  if (source == 0) return "";
  areas.select(source);
  try {
    // Opened under a fixed alias; messages and the matching screen use sourceName instead.
    areas.use(sourcePath, "IMP");
  } catch (const xbase::Error&) {
    areas.select(area);
    msg(rt, {Value::chr("UNABLE TO OPEN DATABASE  - POSSIBLY CORRUPT OR .DBT FILE MISSING"),
             Value::chr("OR DB4 DATAFILE")});
    return "";
  }
  // Set only after the table has opened, since from here on Back closes that area.
  back.source = source;
  // "All Records" leaves this as constructed. The query and the tagging run while the source is
  // selected, so they work on its fields and records.
  RecordChoice sel;
  const int how =
      menuV(rt, "Append =>", {"Records matching a Query", "Tagged Records", "All Records"});
  if (how == 1) {
    // Cleared first so that the builder starts empty instead of with the query on the target.
    setPublicVar(rt, "QUERY_EXP", Value::chr(""));
    const std::string condition = runQueryBuilder(rt);
    setPublicVar(rt, "QUERY_EXP", Value::chr(queryBefore));
    try {
      sel = queryMatches(rt, condition);
    } catch (const xbase::Error& e) {
      msg(rt, {Value::chr("The query cannot be used:"), Value::chr(e.description)});
      return "";
    }
  } else if (how == 2) {
    sel = tagSelection(runTagging(rt, 500));
  }
  areas.select(area);
  areas.current().goTop();
  Appender(rt, area, source, targetName, sourceName, std::move(sel)).impor();
  return "";
}

void appendRecords(Runtime& rt) {
  // The result of appendIt is an empty string on each of its returns, so it is dropped.
  appendThenReopen(rt, [](Runtime& r) { appendIt(r); });
}

}  // namespace tl
