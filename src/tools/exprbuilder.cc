/*
 * Lets the user build an xBase expression from menus, starting from a field or an earlier
 * expression and wrapping it in one function or operator at a time. buildEx makes an ExprBuilder,
 * whose run loops: actionList offers what suits the present type, and charAction, dateAction or
 * numAction asks its questions and passes the longer text to set. expr_ and type_ must change
 * together, because the type picks the next menu. Esc in an action's dialogs throws Abandon, which
 * run catches, keeping the earlier expression. A builder can open another for a second operand.
 */
#include "tools/exprbuilder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/quote.h"
#include "xbase/expr/registry.h"
#include "xbase/input/achoice.h"
#include "xbase/input/read.h"
#include "xbase/lib/format.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

// The nesting level of the builder that is running (0: none opened by a
// builder); a builder opened from inside one is one level deeper.
int gLevel = -1;

// Top screen row of the builder's box; the field list of a secondary expression is placed relative
// to it.
constexpr int kTop = 2;
// Greatest number of steps kept for UNDO.
constexpr int kHistory = 20;

// Thrown by the dialogs of an action when the user presses Esc: the action
// is abandoned and the expression stays as before it.
struct Abandon {};

std::string num(long long n) { return std::to_string(n); }

// Memo keeps its own letter here, so a memo field is refused where a secondary expression must be
// of type C; run itself treats a memo start as character. Types without a letter give 'U'.
char typeLetter(const Value& v) {
  switch (v.type()) {
    case xbase::Type::Char: return 'C';
    case xbase::Type::Memo: return 'M';
    case xbase::Type::Num: return 'N';
    case xbase::Type::Date: return 'D';
    case xbase::Type::Logic: return 'L';
    default: return 'U';
  }
}

// The number typed into a numeric input, as a whole number.
long long whole(const Value& v) { return static_cast<long long>(std::llround(v.num())); }

// A text that reads as a number: an optional sign, digits with at most one point.
bool readsAsNumber(const std::string& s) {
  // The whole text must match, because it is put into the expression as typed. "12", "12.", ".5"
  // and "-3.25" pass; ".", "1.2.3" and "1e5" do not. The pattern is built once, at the first call.
  static const std::regex kNumber(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+))");
  return std::regex_match(s, kNumber);
}

// One builder window with its expression. An object serves one run; a secondary expression gets an
// object of its own, and the two share the screen, the work area and gLevel.
class ExprBuilder {
 public:
  // Collects the fields offered for secondary expressions. The caller's lists are used when both
  // are arrays, otherwise the fields of the open table; with neither, the lists stay empty.
  ExprBuilder(Runtime& rt, std::string expName, std::string start, bool typeChange,
              const Value& fields, const Value& fdesc)
      : rt_(rt), expName_(std::move(expName)), start_(std::move(start)), typeChange_(typeChange) {
    if (fields.isArray() && fdesc.isArray()) {
      const auto& f = *fields.arr();
      const auto& d = *fdesc.arr();
      for (size_t i = 0; i < f.size() && i < d.size(); ++i) {
        // The first entry that is empty or not character ends the list, so an array longer than
        // its contents adds no blank choices.
        if (!f[i].isChar() || f[i].str().empty()) break;
        names_.push_back(trimBoth(f[i].str()));
        descs_.push_back(d[i].isChar() ? d[i].str() : names_.back());
      }
    } else if (rt.areas->current().used()) {
      // A table field has no separate description here, so its name stands for both.
      const xbase::WorkArea& wa = rt.areas->current();
      for (int i = 0; i < wa.fieldCount(); ++i) {
        names_.push_back(wa.field(i).name);
        descs_.push_back(wa.field(i).name);
      }
    }
    // The types are found by evaluating each name on the record current now. One that fails gets
    // 'U' and is still listed, but secondary will refuse it.
    for (const std::string& n : names_) types_.push_back(typeOf(n));
  }

  std::string run();

 private:
  // The type letter of an expression's value on the current record, 'U'
  // when it does not evaluate.
  char typeOf(const std::string& text) {
    // An empty text would not evaluate; it counts as character, so a builder started with nothing
    // offers the character actions.
    if (trimBoth(text).empty()) return 'C';
    try {
      return typeLetter(rt_.eval->eval(text));
    } catch (const xbase::Error&) {
      return 'U';
    }
  }
  // Length of the expression's value on the current record, used for defaults and limits in
  // charAction. A value that is not text, or an expression that fails, gives 0. Another record may
  // give another length when the value is trimmed.
  int length() {
    try {
      Value v = rt_.eval->eval(expr_);
      return v.isText() ? static_cast<int>(v.str().size()) : 0;
    } catch (const xbase::Error&) {
      return 0;
    }
  }

  std::vector<std::string> actionList() const;
  bool charAction(int k);
  bool dateAction(int k);
  bool numAction(int k);
  void test();
  void help();

  // Dialog pieces; each throws Abandon on Esc.
  void clearWork() { clearRegion(rt_, 6, col_ + 1, 19, col_ + 49); }
  int echoi(int top, int left, int bottom, int right, const std::vector<std::string>& list);
  int sub(const std::vector<std::string>& entries, int firstRow = 7);
  // One line of a dialog. value points at the caller's variable, which must live until read
  // returns, since the typed answer is written into it.
  struct Input {
    int row;
    std::string prompt;
    Value* value;
    std::string picture;
  };
  void read(const std::vector<Input>& inputs);
  std::optional<std::string> quoted(const std::string& text);
  std::string secondary(const std::string& types);
  std::string dateLiteral(xbase::DayNumber d);

  // Replaces expression and type as a pair. It returns true so that an action can end with "return
  // set(...)", reporting a change.
  bool set(std::string e, char t) {
    expr_ = std::move(e);
    type_ = t;
    return true;
  }

  Runtime& rt_;
  std::string expName_, start_;
  bool typeChange_;
  // names_, descs_ and types_ run in parallel: the entry chosen from descs_ gives the index into
  // the other two.
  std::vector<std::string> names_, descs_;
  std::vector<char> types_;
  std::string expr_;
  char type_ = 'C';
  // Type of start_, needed when UNDO goes back past the first step.
  char startType_ = 'C';
  int level_ = 0;
  int col_ = 4;
  std::string skel_ = "MM/DD/YY";
  // The expression and type after each change, oldest first. The start expression is not in it.
  std::vector<std::pair<std::string, char>> history_;
};

int ExprBuilder::echoi(int top, int left, int bottom, int right,
                       const std::vector<std::string>& list) {
  // SFBX_ECHOI: Enter chooses, Esc gives 0, a first letter chooses its
  // entry, moving past either end wraps to the other.
  int chosen = 0;
  xbase::AchoiceOptions opt;
  // achoice calls this after its events. chosen is set before AcAbort ends the list, so it stays 0
  // when the list ends without a choice.
  opt.udf = [&](int mode, int current, int) {
    if (mode == xbase::AcTopPassed) {
      stuffKey(rt_, key::CtrlPgDn);
      return static_cast<int>(xbase::AcContinue);
    }
    if (mode == xbase::AcBottomPassed) {
      stuffKey(rt_, key::CtrlPgUp);
      return static_cast<int>(xbase::AcContinue);
    }
    // Only key exceptions are looked at below; for other modes the list just goes on.
    if (mode != xbase::AcKeyException) return static_cast<int>(xbase::AcContinue);
    const int k = lastKey(rt_);
    if (k == key::Enter) {
      chosen = current;
      return static_cast<int>(xbase::AcAbort);
    }
    if (k == key::Esc) return static_cast<int>(xbase::AcAbort);
    // Printable keys other than the space. Entries are numbered from 1 and the first match wins:
    // in the list of weekdays T gives 3, Tuesday, and Thursday is reached with the arrows.
    if (k > 32 && k < 127) {
      const char c = static_cast<char>(std::toupper(k));
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string t = trimBoth(list[i]);
        if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == c) {
          chosen = static_cast<int>(i) + 1;
          return static_cast<int>(xbase::AcAbort);
        }
      }
    }
    return static_cast<int>(xbase::AcContinue);
  };
  xbase::achoice(rt_, top, left, bottom, right, list, opt);
  return chosen;
}

// Shows a submenu in the emptied work area and returns the entry's number from 1. It never returns
// 0, so callers may index a table with the result minus one.
int ExprBuilder::sub(const std::vector<std::string>& entries, int firstRow) {
  clearWork();
  // The list is as high as its entries but stops at row 19, above the dividing line on row 20.
  // Five entries from row 7 take rows 7 to 11.
  const int bottom = std::min(firstRow + static_cast<int>(entries.size()) - 1, 19);
  const int k = echoi(firstRow, col_ + 2, bottom, col_ + 49, entries);
  if (k == 0) throw Abandon{};
  return k;
}

// Shows all the inputs of a dialog together and reads them in one pass. The cursor is switched off
// again before Esc is acted on, so an abandoned dialog does not leave it showing.
void ExprBuilder::read(const std::vector<Input>& inputs) {
  xbase::GetList gets;
  for (const Input& in : inputs) {
    say(rt_, in.row, col_ + 2, in.prompt);
    xbase::GetInput g;
    g.row = in.row;
    // The input starts right behind its prompt, so a space wanted between them must end the
    // prompt.
    g.col = col_ + 2 + static_cast<int>(in.prompt.size());
    g.name = "SFBX_IN";
    g.bind = xbase::GetBinding::ref(*in.value);
    g.picture = in.picture;
    gets.add(rt_, std::move(g));
  }
  setCursorOn(rt_, true);
  gets.read(rt_);
  setCursorOn(rt_, false);
  if (gets.exitKey() == key::Esc) throw Abandon{};
}

// Turns typed text into a literal for the expression. When that cannot be done the user is told
// here, and the calling action returns false, leaving the expression as it was.
std::optional<std::string> ExprBuilder::quoted(const std::string& text) {
  std::optional<std::string> q = xbase::quoteLiteral(text);
  if (!q) msg(rt_, {Value::chr(xbase::kUnquotableValue)});
  return q;
}

std::string ExprBuilder::dateLiteral(xbase::DayNumber d) {
  // The date with its four-digit year, so that it reads back as the same
  // date whatever the century.
  xbase::Sets s = rt_.sets;
  // A copy is changed, so the century setting of the run time stays as the user has it.
  s.century = true;
  return "CTOD(\"" + xbase::dtoc(d, s) + "\")";
}

// SFBX_GETF: a field for a secondary expression, then a builder one level
// deeper on it. Esc abandons the action.
std::string ExprBuilder::secondary(const std::string& types) {
  const int t = kTop;
  const std::string box = makeBox(rt_, t + 3, col_ + 2, t + 17, col_ + 49, dialog::popColour(rt_));
  say(rt_, t + 4, col_ + 3, center(Value::chr("S E L E C T   F I E L D  T O  S T A R T"), 46));
  say(rt_, t + 5, col_ + 2, dialog::separator(46));
  for (;;) {
    const int k = echoi(t + 6, col_ + 4, t + 16, col_ + 47, descs_);
    if (k == 0) {
      unBox(rt_, box);
      throw Abandon{};
    }
    const char ft = types_[static_cast<size_t>(k - 1)];
    // A field of the wrong type brings a message and the list again, so the result fits the
    // operator or function the caller puts it in.
    if (types.find(ft) == std::string::npos) {
      msg(rt_, {Value::chr("Must be of type " + types)});
      continue;
    }
    // The list leaves the screen before the deeper builder saves the screen and draws its own box.
    unBox(rt_, box);
    // The field name serves as title and as start expression. With typeChange false no action
    // changes the type, so the result keeps the type checked above. The empty field lists make the
    // deeper builder offer the fields of the table.
    return buildEx(rt_, names_[static_cast<size_t>(k - 1)], names_[static_cast<size_t>(k - 1)],
                   false, Value(), Value());
  }
}

// The position of an entry is its action number: 1 to 4 are handled in run, and from 5 on the
// numbers are the case labels of charAction, dateAction and numAction. An entry added or moved
// here must be matched there. The entries that change the type come last, so leaving them out does
// not shift the others.
std::vector<std::string> ExprBuilder::actionList() const {
  std::vector<std::string> a = {"QUIT         and return current expression",
                                "TEST         against database (WYSIWYG)",
                                "UNDO         last change",
                                "HELP         help with expression builder"};
  if (type_ == 'C') {
    for (const char* s :
         {"EXTRACT      subset or rearrange", "JUSTIFY      left right centered",
          "CASE         uppercase lowercase proper", "MOVE         spaces to end of string",
          "ADD          or imbed characters", "SUBSTITUTE   one value for another"})
      a.emplace_back(s);
    if (typeChange_) a.emplace_back("DIFFERENT    change to date or numeric");
  } else if (type_ == 'D') {
    a.emplace_back("PLUS         + or - days, weeks, months, years");
    a.emplace_back("END          or start of week,month,quarter");
    if (typeChange_) {
      for (const char* s :
           {"DAY          of week-month-year as number", "WEEK         of month,year as number",
            "MONTH        of year as number", "YEAR         as number",
            "AS WORDS     day, month, full date"})
        a.emplace_back(s);
      a.push_back("CHARACTER    as " + skel_ + " or yyyymmdd");
      a.emplace_back("BETWEEN      days/weeks/months/yrs between dates");
    }
  } else {
    for (const char* s :
         {"CALCULATION  (plus minus multiply divide)", "ROUNDED      to <x> decimals",
          "WHOLE        decimals cut off, no rounding",
          "ABSOLUTE     absolute value ignoring sign (-+)"})
      a.emplace_back(s);
    if (typeChange_) a.emplace_back("DIFFERENT    converted to character type");
  }
  return a;
}

// Runs the menu loop until QUIT and returns the expression as it then stands. With no table open,
// or a logical start expression, it returns the start text without drawing anything.
std::string ExprBuilder::run() {
  if (!rt_.areas->current().used()) return start_;
  expr_ = start_;
  type_ = startType_ = typeOf(start_);
  if (type_ == 'L') return start_;
  // Memo values and expressions that do not evaluate are worked on as character, so from here on
  // type_ is C, N or D, the three that have actions.
  if (type_ != 'N' && type_ != 'D') type_ = startType_ = 'C';

  // Counts this builder while it runs and puts the old level back on every way out, exceptions
  // included. The first builder goes from -1 to 0; the level stops at 3, where no secondary
  // expression is offered.
  struct LevelScope {
    int saved;
    explicit LevelScope(int& l) : saved(l) { l = std::min(l + 1, 3); }
    ~LevelScope() { gLevel = saved; }
  } scope(gLevel);
  level_ = gLevel;
  // Each level stands two columns further right, so the box beneath still shows: level 0 starts at
  // column 4, level 3 at column 10.
  col_ = 4 + 2 * level_;
  // The date skeleton is only shown in menus, so a failure here is passed over and skel_ keeps its
  // default. The numbers 1 to 5 pick from the table, 2 giving DD/MM/YY; others fall back to
  // MM/DD/YY.
  try {
    const long long n = static_cast<long long>(rt_.eval->eval("SET_DATE()").num());
    static const char* kSkel[] = {"MM/DD/YY", "DD/MM/YY", "DD.MM.YY", "YY.MM.DD", "DD-MM-YY"};
    skel_ = n >= 1 && n <= 5 ? kSkel[n - 1] : "MM/DD/YY";
  } catch (const xbase::Error&) {
  }

  // Taken before the cursor is switched off and the box drawn, so that restoreState at the end can
  // bring back what the caller had.
  const ScreenState state = saveState(rt_);
  setCursorOn(rt_, false);
  const std::string box = makeBox(rt_, kTop, col_, 23, col_ + 50, dialog::popColour(rt_));
  std::string title;
  // Puts a separator between the letters but not before the first: 18 characters and 17 separators
  // make 35, which fits the 49 columns.
  for (char c : std::string("EXPRESSION BUILDER")) {
    if (!title.empty()) title += '\xF9';
    title += c;
  }
  say(rt_, 3, col_ + 1, center(Value::chr(title), 49));
  say(rt_, 4, col_ + 1, std::string(49, '\xCD'));
  say(rt_, 20, col_ + 1, std::string(49, '\xC4'));

  for (;;) {
    clearRegion(rt_, 5, col_ + 1, 19, col_ + 49);
    clearRegion(rt_, 21, col_ + 1, 22, col_ + 49);
    say(rt_, 21, col_ + 2, ("Working on [" + expName_ + "]").substr(0, 47));
    putText(rt_, 22, col_ + 2, addSpace(expr_, 46), unselected(rt_));
    // Built anew on each pass, since the last action may have changed the type and with it the
    // menu.
    const std::vector<std::string> list = actionList();
    const int k = echoi(6, col_ + 2, 19, col_ + 49, list);
    // Esc at the main menu does nothing; QUIT is the way out of the loop.
    if (k == 0) continue;
    // The chosen action stays on row 5 as a heading, above the rows that its dialogs clear.
    say(rt_, 5, col_ + 2, list[static_cast<size_t>(k - 1)]);
    if (k == 1) break;
    if (k == 2) {
      test();
      continue;
    }
    if (k == 3) {
      // UNDO: back to the step before (or the start expression).
      if (!history_.empty()) history_.pop_back();
      // The last entry left is the state before the undone step. After two steps, one UNDO gives
      // the first step again and the next gives start_ with its type; further ones stay there.
      if (history_.empty()) set(start_, startType_);
      else set(history_.back().first, history_.back().second);
      continue;
    }
    if (k == 4) {
      help();
      continue;
    }
    const std::string before = expr_;
    const char beforeType = type_;
    bool changed = false;
    try {
      // An action reports true when it has put a new expression in place, false when an answer
      // made no change sensible.
      changed = type_ == 'C' ? charAction(k) : type_ == 'D' ? dateAction(k) : numAction(k);
    } catch (const Abandon&) {
      changed = false;
    }
    // An action without a change adds no history entry, so UNDO does not spend a step on it.
    if (!changed) {
      set(before, beforeType);
      continue;
    }
    // The history keeps the newest steps; a step beyond them drops the oldest.
    if (static_cast<int>(history_.size()) == kHistory) history_.erase(history_.begin());
    // The type goes in with the text, since a step such as VAL(...) changes it and UNDO must bring
    // back the fitting menu.
    history_.emplace_back(expr_, type_);
  }
  unBox(rt_, box);
  restoreState(rt_, state);
  return expr_;
}

// Actions on a character expression. Each wraps the present text, so NAME may become UPPER(NAME)
// and then LEFT(UPPER(NAME),5).
bool ExprBuilder::charAction(int k) {
  const std::string e = expr_;
  const int len = length();
  // The length as text is put into prompts, and its number of digits sets the width of some
  // inputs: a length of 25 gives the picture "99".
  const std::string L = num(len);
  switch (k) {
    case 5: {  // EXTRACT
      const int s =
          sub({"Left  <x> characters", "Right <x> characters", "From  <x> for <y>, <x> for <y>...",
               "Everything but right <x> characters", "Arrange order of characters"});
      clearWork();
      if (s == 1 || s == 2) {
        const char* side = s == 1 ? "LEFT" : "RIGHT";
        Value n = Value::num(std::max(len - 1, 0));
        say(rt_, 9, col_ + 2, "(Expression is " + L + "characters long.)");
        read({{7, std::string("How many characters from the ") + side + "? ", &n,
               std::string(L.size(), '9')}});
        // The sign is dropped, so -3 asks for three characters.
        return set(std::string(side) + "(" + e + "," + num(std::llabs(whole(n))) + ")", 'C');
      }
      if (s == 3) {
        std::string out = "SUBPLUS(" + e;
        std::string shown;
        say(rt_, 7, col_ + 2, "Expression is  " + L + " characters long.");
        // Up to four portions are gathered into one call: position 1 for 3 and position 5 for 2
        // give SUBPLUS(x,1,3,5,2).
        for (int portion = 1; portion <= 4; ++portion) {
          clearRegion(rt_, 9, col_ + 1, 19, col_ + 49);
          Value st = Value::num(1);
          read({{9, "Extract from what starting position?", &st, "999"}});
          const long long sv = whole(st);
          // The default takes the rest of the value: length 10 from position 4 offers 7. A start
          // beyond the end offers 0.
          Value cnt = Value::num(static_cast<double>(std::max<long long>(len - sv + 1, 0)));
          read({{10, "Extract how many characters from position " + num(sv) + "?", &cnt, "999"}});
          const long long kv = whole(cnt);
          // A count of zero or less gives up the whole action, including portions already entered.
          if (kv <= 0) throw Abandon{};
          out += "," + num(sv) + "," + num(kv);
          shown += (portion == 1 ? "Extracting from  " : "; from ") + num(sv) + " to " + num(kv);
          say(rt_, 12, col_ + 2, shown.substr(0, 47));
          if (portion == 4) break;
          const int more =
              echoi(14, col_ + 2, 15, col_ + 49, {"Extract additional portions", "I'm finished "});
          if (more == 0) throw Abandon{};
          if (more == 2) break;
        }
        return set(out + ")", 'C');
      }
      if (s == 4) {
        Value n = Value::num(std::max(len - 1, 0));
        say(rt_, 9, col_ + 2, "(Maximum " + L + ")");
        read({{7, "How many characters from the right? ", &n, std::string(L.size(), '9')}});
        const long long nv = whole(n);
        // At least one character must be cut and at least one kept: a length of 10 allows 1 to 9.
        // Other answers leave the expression as it was.
        if (nv <= 0 || nv >= len) return false;
        return set("ALLBUT(" + e + "," + num(nv) + ")", 'C');
      }
      Value st = Value::num(1), cnt = Value::num(1), to = Value::num(1);
      say(rt_, 11, col_ + 2, " (0 for BEGINNING, 99 for END) ");
      read({{7, "Starting at position        :", &st, "99"},
            {8, "Extract how many characters :", &cnt, "99"},
            {9, "And move them to position   :", &to, "99"}});
      return set("ARRANGE(" + e + "," + num(whole(st)) + "," + num(whole(cnt)) + "," +
                     num(whole(to)) + ")",
                 'C');
    }
    case 6: {  // JUSTIFY
      const int s = sub({"Left justify", "Right justify", "Center in <x> spaces"});
      if (s == 1) return set("LJUST(" + e + ")", 'C');
      if (s == 2) return set("RJUST(" + e + ")", 'C');
      clearWork();
      Value n = Value::num(len);
      say(rt_, 8, col_ + 2, "(ENTER for current)");
      read({{7, "Total width ? ", &n, "999"}});
      const long long nv = whole(n);
      // Without a usable width the argument is left out, leaving the width to CENTR.
      return set(nv > 0 ? "CENTR(" + e + "," + num(nv) + ")" : "CENTR(" + e + ")", 'C');
    }
    case 7: {  // CASE
      const int s = sub({"Uppercase", "Lowercase", "Proper (cap first)"});
      static const char* kFn[] = {"UPPER(", "LOWER(", "PROPER("};
      return set(kFn[s - 1] + e + ")", 'C');
    }
    case 8: {  // MOVE
      const int s = sub(
          {"Move all spaces to right end of string", "Move all but single spaces to right end"});
      return set("CRUNCH(" + e + (s == 1 ? ",0)" : ",1)"), 'C');
    }
    case 9: {  // ADD
      const int s = sub({"Add to Left side ", "Right side ",
                         "Insert <character> every <x> characters", "Stuff at position <x>"});
      if (s == 1 || s == 2) {
        std::vector<std::string> how = {"Type in characters", "Use <x> copies of character <y>"};
        // At the deepest level this entry is missing, so h cannot be 3 there and no further
        // builder is opened.
        if (level_ < 3) how.emplace_back("Build a secondary expression");
        const int h = sub(how);
        std::string piece;
        if (h == 3) {
          piece = secondary("C");
        } else {
          clearWork();
          std::string t;
          if (h == 1) {
            Value v = Value::chr(std::string(20, ' '));
            read({{7, "Type in characters to add: ", &v, "@S20"}});
            // Spaces at the end come from the blank input and are dropped; leading ones are kept.
            // An answer of nothing but spaces adds a single space.
            t = trimRight(v.str());
            if (t.empty()) t = " ";
          } else {
            Value c = Value::chr(" "), n = Value::num(1);
            read({{7, "Character to use        ", &c, "X"},
                  {8, "Number of characters    ", &n, "99"}});
            const std::string ch = c.str().empty() ? std::string(" ") : c.str().substr(0, 1);
            // A negative count is taken as 0, because a negative number turned into size_t would
            // ask for a huge text. The character * with 3 gives ***.
            t.assign(static_cast<size_t>(std::max<long long>(whole(n), 0)), ch[0]);
          }
          std::optional<std::string> q = quoted(t);
          if (!q) return false;
          piece = *q;
        }
        // The parentheses keep the sum one operand for whatever a later step puts around it.
        return set(s == 1 ? "(" + piece + "+" + e + ")" : "(" + e + "+" + piece + ")", 'C');
      }
      clearWork();
      if (s == 3) {
        Value n = Value::num(1), c = Value::chr(" ");
        read({{7, "Insert every how many characters    :", &n, "9"},
              {8, "Character(s) to use (default = SPACE) :", &c, "X"}});
        std::string ch = c.str().empty() ? std::string(" ") : c.str().substr(0, 1);
        std::optional<std::string> q = quoted(ch);
        if (!q) return false;
        return set("STRETCH(" + e + "," + *q + "," + num(whole(n)) + ")", 'C');
      }
      Value t = Value::chr(std::string(20, ' ')), p = Value::num(0);
      read({{7, "Text to insert (stuff):", &t, ""}, {8, "Position to insert at :", &p, "99"}});
      std::string text = trimRight(t.str());
      if (text.empty()) text = " ";
      std::optional<std::string> q = quoted(text);
      if (!q) return false;
      // The 0 is the number of characters STUFF deletes, so the text is purely inserted: "-" at
      // position 3 of ABCD gives AB-CD.
      return set("STUFF(" + e + "," + num(whole(p)) + ",0," + *q + ")", 'C');
    }
    case 10: {  // SUBSTITUTE
      clearWork();
      Value look = Value::chr(std::string(30, ' '));
      say(rt_, 7, col_ + 2, "(use ~ for spaces)");
      read({{8, "Text to look for    :   ", &look, "@S20"}});
      std::string search = trimBoth(look.str());
      if (search.empty()) return false;
      // The tildes are turned into spaces after the trimming, so spaces asked for at the ends
      // survive: ~A~ looks for A with a space on both sides.
      std::replace(search.begin(), search.end(), '~', ' ');
      Value with = Value::chr(std::string(search.size(), ' '));
      read({{9, "Text to replace with:", &with, ""}});
      std::string repl = with.str();
      // The replacement is held to the length of the search text, so replacing does not change the
      // length of the value. "St" for "Street" is filled up with four spaces.
      repl.resize(search.size(), ' ');
      std::replace(repl.begin(), repl.end(), '~', ' ');
      std::optional<std::string> qs = quoted(search);
      if (!qs) return false;
      std::optional<std::string> qr = quoted(repl);
      if (!qr) return false;
      return set("STRTRAN(" + e + "," + *qs + "," + *qr + ")", 'C');
    }
    // These conversions change the type as well, so the next menu is the numeric or the date one.
    case 11: {  // DIFFERENT
      const int s = sub({"First set of numbers to NUMERIC result", "All numbers to NUMERIC result",
                         "Convert to date from " + skel_ + " or YYYMMDD form"});
      if (s == 1) return set("VAL(" + e + ")", 'N');
      if (s == 2) return set("TRUEVAL(" + e + ")", 'N');
      const int f =
          sub({"Convert from form " + skel_ + " to date", "Convert from form YYYYMMDD to date"});
      // STOD reads an eight-digit YYYYMMDD text as a date.
      return set(f == 1 ? "CTOD(" + e + ")" : "STOD(" + e + ")", 'D');
    }
  }
  return false;
}

// Actions on a date expression. PLUS and END give a date again; the others give a number or text
// and so lead to another menu.
bool ExprBuilder::dateAction(int k) {
  const std::string e = expr_;
  switch (k) {
    case 5: {  // PLUS
      const std::vector<std::string> entries = {"Days   plus or minus", "Weeks  plus or minus",
                                                "Months plus or minus", "Years  plus or minus"};
      const int s = sub(entries);
      clearWork();
      Value n = Value::num(0);
      say(rt_, 7, col_ + 2, "(enter a '-' for minus)");
      // The first six characters of the entry name the unit in the prompt.
      read({{8, "Plus or minus #" + entries[static_cast<size_t>(s - 1)].substr(0, 6) + ":", &n,
             "99999"}});
      // Adding nothing is not a change, so no step is recorded.
      if (whole(n) == 0) return false;
      // The last argument is the unit in menu order, 1 for days to 4 for years: two weeks back is
      // DATECALC(x,-2,2).
      return set("DATECALC(" + e + "," + num(whole(n)) + "," + num(s) + ")", 'D');
    }
    case 6: {  // END
      const int b = sub({"Beginning of ", "End of "});
      const std::vector<std::string> which = {"Week    - ", "Month   - ", "Quarter - "};
      const std::string choice = b == 1 ? "Beginning of " : "End of ";
      std::vector<std::string> entries;
      for (const std::string& w : which) entries.push_back(w + choice);
      const int w = sub(entries);
      // The arguments are 1 for beginning or 2 for end, then 1 week, 2 month, 3 quarter. The end
      // of the month is BEGEND(x,2,2).
      std::string out = "BEGEND(" + e + "," + num(b) + "," + num(w);
      // A week needs one more argument, the weekday it begins or ends on, counted from Sunday as
      // 1. The beginning of a week starting on Monday is BEGEND(x,1,1,2).
      if (w == 1) {
        clearWork();
        say(rt_, 7, col_ + 2, trimRight(choice) + " week falls on :");
        const int f =
            echoi(8, col_ + 2, 14, col_ + 49,
                  {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
        if (f == 0) throw Abandon{};
        out += "," + num(f);
      }
      return set(out + ")", 'D');
    }
    case 7: {  // DAY
      const int s = sub({"Week  (1-7)  ", "Month (1-31) ", "Year  (1-366)"});
      static const char* kFn[] = {"DOW(", "DAY(", "DOYEAR("};
      return set(kFn[s - 1] + e + ")", 'N');
    }
    case 8: {  // WEEK
      const int s = sub({"Month (1-5)", "Year  (1-52)"});
      return set((s == 1 ? "WOMONTH(" : "WOYEAR(") + e + ")", 'N');
    }
    case 9: return set("MONTH(" + e + ")", 'N');
    case 10: return set("YEAR(" + e + ")", 'N');
    case 11: {  // AS WORDS
      const int s =
          sub({"Date  ie.    [Jan 1, 1989]", "Month  ie .  [January]", "Weekday  ie. [Thursday]"});
      static const char* kFn[] = {"DTOW(", "CMONTH(", "CDOW("};
      return set(kFn[s - 1] + e + ")", 'C');
    }
    case 12: {  // CHARACTER
      const int s = sub({skel_, "yyyymmdd"});
      return set((s == 1 ? "DTOC(" : "DTOS(") + e + ")", 'C');
    }
    case 13: {  // BETWEEN
      const int s = sub(
          {"DAYS   - number of whole days between", "WEEKS  - number of whole weeks between",
           "MONTHS - number of whole months between", "YEARS  - number of whole years between"});
      std::vector<std::string> how = {"Current date", "Type in a date"};
      if (level_ < 3) how.emplace_back("Use secondary date expression");
      clearWork();
      say(rt_, 7, col_ + 2, "Compare expression to:");
      // The list starts on row 8 and is as high as its two or three entries.
      const int c = echoi(8, col_ + 2, 7 + static_cast<int>(how.size()), col_ + 49, how);
      if (c == 0) throw Abandon{};
      std::string other;
      if (c == 1) {
        // The call itself goes into the expression, so the comparison follows the day on which it
        // is evaluated; a typed date below stays fixed.
        other = "date()";
      } else if (c == 2) {
        clearWork();
        Value d = Value::date(rt_.areas->today());
        read({{7, "Date to compare =>", &d, ""}});
        other = dateLiteral(d.day());
      } else {
        other = secondary("D");
      }
      // The unit is the menu number: DTDIFF(x,date(),4) counts years.
      return set("DTDIFF(" + e + "," + other + "," + num(s) + ")", 'N');
    }
  }
  return false;
}

// Actions on a numeric expression. All but the last, which makes text of the number, keep the
// numeric type.
bool ExprBuilder::numAction(int k) {
  const std::string e = expr_;
  switch (k) {
    case 5: {  // CALCULATION
      const int op = sub({"Plus a value ", "Minus a value", "Multiplied by a value",
                          "Divided by a value", "Divided into value"});
      // At the deepest level the question is not put and a typed value is the one way left.
      int how = 1;
      if (level_ < 3) how = sub({"Type in a value", "Build secondary expression"});
      std::string v;
      if (how == 2) {
        v = secondary("N");
      } else {
        clearWork();
        Value in = Value::chr(std::string(15, ' '));
        // The value is read as text and goes into the expression just as typed, so its decimals
        // are neither rounded nor cut.
        read({{7, "VALUE: ", &in, "###############"}});
        v = trimBoth(in.str());
        if (v.empty()) return false;
        if (!readsAsNumber(v)) {
          msg(rt_, {Value::chr("The value must be a number.")});
          return false;
        }
        // A typed zero is refused as divisor at once. For the other operators zero is a usable
        // value.
        if (op == 4 && std::strtod(v.c_str(), nullptr) == 0) return false;
      }
      // The outer parentheses hold the result together for the next step: adding 5 and then
      // doubling gives ((x+5)*2), where x+5*2 would double only the 5.
      switch (op) {
        case 1: return set("(" + e + "+" + v + ")", 'N');
        case 2: return set("(" + e + "-" + v + ")", 'N');
        case 3: return set("(" + e + "*" + v + ")", 'N');
        // A typed divisor is known not to be zero by now. One built from fields can vary from
        // record to record, so it goes through NOZDIV, as does x itself when it is the divisor
        // below.
        case 4: return set("(" + e + "/" + (how == 2 ? "NOZDIV(" + v + ")" : v) + ")", 'N');
        default: return set("((" + v + ")/NOZDIV(" + e + "))", 'N');
      }
    }
    case 6: {  // ROUNDED
      clearWork();
      Value n = Value::num(0);
      read({{7, "Rounded to how many decimals (0-9) :", &n, "99"}});
      // The sign is dropped, so -2 rounds to two decimals.
      return set("ROUND(" + e + "," + num(std::llabs(whole(n))) + ")", 'N');
    }
    case 7: return set("INT(" + e + ")", 'N');
    case 8: return set("ABS(" + e + ")", 'N');
    case 9: {  // DIFFERENT
      clearWork();
      static const char* kHelp[] = {"  9   A number",
                                    "  .   Position of the decimal point.",
                                    "  ,   Inserts a comma ",
                                    "  *   Inserts asterisks for leading blanks.",
                                    "  $   Inserts $ signs for leading blanks.",
                                    "  @(  Encloses negatives in parentheses.",
                                    "  @B  Left justifies numbers.",
                                    "  @C  Displays CR after a positive number.",
                                    "  @X  Displays DB after a negative number.",
                                    "  @Z  Displays spaces instead of zeros if =0"};
      // The help lists the picture characters on rows 9 to 18, under the input on row 7.
      for (int i = 0; i < 10; ++i) say(rt_, 9 + i, col_ + 2, kHelp[i]);
      Value p = Value::chr(std::string(20, ' '));
      read({{7, "Picture: ", &p, ""}});
      std::optional<std::string> q = quoted(trimBoth(p.str()));
      if (!q) return false;
      return set("TRANS(" + e + "," + *q + ")", 'C');
    }
  }
  return false;
}

// SFBX_XTEST: the expression's value on the records, Left and Right move.
void ExprBuilder::test() {
  xbase::WorkArea& wa = rt_.areas->current();
  // The test moves the pointer of the real work area, so the record is remembered and put back
  // when Enter ends it.
  const uint32_t startRec = wa.recno();
  clearWork();
  say(rt_, 7, col_ + 2, "Sample output from expression when ");
  say(rt_, 8, col_ + 2, "compared to current datafile record");
  say(rt_, 9, col_ + 2, "Press <- -> to view other records");
  say(rt_, 10, col_ + 2, "Press ENTER when done testing");
  say(rt_, 11, col_ + 1, std::string(49, '\xC4'));
  for (;;) {
    std::string text;
    // An expression that fails on a record shows its error in place of the value; the loop goes
    // on, so other records can still be tried.
    try {
      text = valueText(rt_.eval->eval(expr_), rt_.sets);
    } catch (const xbase::Error& err) {
      text = "Error: " + err.description;
    }
    clearRegion(rt_, 13, col_ + 1, 17, col_ + 49);
    // At most 120 characters are shown, in rows of 40: a text of 95 gives 40, 40 and 15. The size
    // test comes first because substr throws when its start lies beyond the end of the text.
    for (int i = 0; i < 3; ++i)
      if (text.size() > static_cast<size_t>(40 * i))
        say(rt_, 13 + i, col_ + 2, text.substr(40 * i, 40));
    std::string rec = std::to_string(wa.recno());
    // Right-aligns the record number in ten columns.
    if (rec.size() < 10) rec.insert(0, 10 - rec.size(), ' ');
    say(rt_, 17, col_ + 2, "Record # " + rec);
    const int k = waitKey(rt_, 0);
    if (k == key::Right) {
      wa.skip(1);
      // Moving past the last record returns to it, so the expression is not evaluated at end of
      // file.
      if (wa.eof()) wa.goBottom();
    } else if (k == key::Left) {
      wa.skip(-1);
    } else if (k == key::Enter) {
      wa.go(startRec);
      return;
    }
  }
}

void ExprBuilder::help() {
  clearWork();
  static const char* kLines[] = {" An EXPRESSION here is any combination of:",
                                 "",
                                 " - FIELDS     values from the current datafile",
                                 " - OPERATORS  i.e. + - * /",
                                 " - CONSTANTS  typed in by the user",
                                 " - FUNCTIONS  a sort of 'extended' operator ",
                                 "              i.e. TRIM() removes trailing spaces",
                                 "",
                                 " As an example, the database field LASTNAME may",
                                 " be EXPRESSED as TRIM(LASTNAME) which removes",
                                 " trailing spaces or as LASTNAME+FIRSTNAME which",
                                 " combines the fields LASTNAME and FIRSTNAME."};
  // Twelve lines from row 7 end at row 18, inside the work area; any key then returns to the menu,
  // which redraws it.
  for (int i = 0; i < 12; ++i) say(rt_, 7 + i, col_ + 1, kLines[i]);
  waitKey(rt_, 0);
}

}  // namespace

// The colours are set up before the builder draws. Deeper builders come through here as well, so
// each has its own expression and history.
std::string buildEx(Runtime& rt, const std::string& expName, const std::string& oldExpress,
                    bool typeChange, const Value& fields, const Value& fdesc) {
  ensureColourScheme(rt);
  ExprBuilder b(rt, expName, oldExpress, typeChange, fields, fdesc);
  return b.run();
}

// Makes the builder callable from expressions as BUILDEX with up to five arguments, in the order
// of buildEx's parameters.
void registerExprBuilder(xbase::Registry& r) {
  r.add("BUILDEX", 0, 5, [](Runtime& rt, std::span<Value> a) {
    auto text = [&](size_t i) {
      // A missing argument, or one that is not character, reads as empty text.
      return i < a.size() && a[i].isChar() ? a[i].str() : std::string();
    };
    // Type changes are offered only on a logical true; a missing or other argument means no.
    const bool typeChange = a.size() > 2 && a[2].isLogic() && a[2].logic();
    return Value::chr(buildEx(rt, text(0), text(1), typeChange, a.size() > 3 ? a[3] : Value(),
                              a.size() > 4 ? a[4] : Value()));
  });
}

}  // namespace tl
