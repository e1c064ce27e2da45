/*
 * Builds, edits, stores, counts and browses a filter expression for the table in the current work
 * area. query() makes a QueryBuilder and runs its menu; conditions are put together as plain text
 * in expr_, which is handed on through the public variable QUERY_EXP and as the return value. Text
 * that arrives whole, typed by hand or read from QUERIES.DBF, must pass queryFits() first, which
 * tries it on the current record. Counting goes through scanMatches() and browsing through
 * locateNext(), both of which evaluate the text on the records. registerQueryFunctions() has to
 * run before such evaluation, because conditions may call SFQ_CNTAIN and SFQ_LIKE.
 */
#include "tools/query.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "app/errorsys.h"
#include "lists/blddbf.h"
#include "tools/exprbuilder.h"
#include "tools/lookup.h"
#include "tools/tagging.h"
#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/helpers.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/parallel.h"
#include "xbase/expr/quote.h"
#include "xbase/expr/registry.h"
#include "xbase/input/achoice.h"
#include "xbase/input/memoedit.h"
#include "xbase/input/menuto.h"
#include "xbase/input/read.h"
#include "xbase/lib/format.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/value.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

constexpr const char* kQueriesFile = "QUERIES.DBF";
constexpr const char* kQueriesAlias = "SFQ_STORED";
// Name, type and width of the fields of QUERIES.DBF. The widths tie in with other code:
// queriedAlias() cuts to the 12 of DBF, and save() reads a description of 30 characters for DES.
constexpr const char* kQueriesFields = "DBF,C,12:DES,C,30:FQUERY,C,220";
// How many records a scan visits between two looks at the keyboard and the
// progress display.
constexpr long kScanStep = 4096;
constexpr const char* kAborted = "User aborted process";

std::string popCol(Runtime& rt) { return dialog::popColour(rt); }
std::string popMenu(Runtime& rt) { return dialog::popMenuColour(rt); }

// Gives the result of an expression the same type letters that table fields carry, so condition()
// can treat a built expression like a field. 'U' stands for a result that cannot be compared.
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

std::string upperText(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // characters above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A date written so that it reads back as the same date: the date text of
// the current format with a four-digit year.
std::string dateLiteral(Runtime& rt, xbase::DayNumber d) {
  // A copy of the settings, so that switching the century on for this one conversion does not
  // change how dates show elsewhere.
  xbase::Sets s = rt.sets;
  s.century = true;
  return "CTOD(\"" + xbase::dtoc(d, s) + "\")";
}

// The number as it goes into a condition: strOf's text without its padding, so that 18 gives
// AGE>=18.
std::string numberLiteral(Runtime& rt, const Value& v) {
  return trimBoth(xbase::strOf(v, rt.sets));
}

// The query text as one row of the editor and the stored field: blanks cut.
std::string trimQuery(std::string_view s) { return trimBoth(s); }

// Esc typed while a long scan runs: it is taken from the keyboard; any other
// key typed ahead stays there for what comes after the scan.
bool escPressed(Runtime& rt) {
  if (!rt.keys || rt.keys->nextKey() != key::Esc) return false;
  rt.keys->inkey();
  return true;
}

// One entry of the field list. name is evaluated as an expression, so it may be a call such as
// DELETED() or a text from the expression builder; type is a letter as typeLetter() gives it.
struct Field {
  std::string name, desc;
  char type;
};

// Holds one session of the builder. The menu loop in run() calls one method per entry; build()
// alternates condition() and connector(), and condition() gets its right-hand side from
// typedValue(), pickedValue() or otherField(). The methods share expr_, the query so far, and
// storeArea_, which tells whether QUERIES.DBF is open. An error from an entry is caught in run(),
// which closes the store and goes back to the menu.
class QueryBuilder {
 public:
  // Takes the field list from three parallel arrays of names, descriptions and types, or from the
  // table's own structure when one of the three is not an array. The query starts from what
  // QUERY_EXP already holds.
  QueryBuilder(Runtime& rt, const Value& flds, const Value& fdes, const Value& types,
               std::string quitTo)
      : rt_(rt), wa_(rt.areas->current()), quitTo_(std::move(quitTo)) {
    // DELETED() must stay at index 0: otherField() and the name lists for the expression builder
    // start at index 1 to leave it out.
    fields_.push_back({"DELETED()", "< Deleted? >", 'L'});
    if (flds.isArray() && fdes.isArray() && types.isArray()) {
      const auto& f = *flds.arr();
      const auto& d = *fdes.arr();
      const auto& t = *types.arr();
      for (size_t i = 0; i < f.size() && i < d.size() && i < t.size(); ++i) {
        // The first blank or non-text name ends the list, so arrays may be longer than their
        // filled part.
        if (!f[i].isChar() || trimBoth(f[i].str()).empty()) break;
        // Only the first letter of the type counts, in upper case; a missing or empty type is
        // taken as character.
        const std::string tt = t[i].isChar() && !t[i].str().empty() ? upperText(t[i].str()) : "C";
        fields_.push_back({trimBoth(f[i].str()), d[i].isChar() ? d[i].str() : f[i].str(), tt[0]});
      }
    } else {
      for (int i = 0; i < wa_.fieldCount(); ++i)
        fields_.push_back({wa_.field(i).name, wa_.field(i).name, wa_.field(i).type});
    }
    expr_ = memVar(rt, "QUERY_EXP").isChar() ? trimQuery(memVar(rt, "QUERY_EXP").str()) : "";
  }

  std::string run();

 private:
  void build(bool add);
  bool condition(const std::string& pending, bool& stop);
  std::optional<std::string> typedValue(const Field& f, const std::string& op, int fieldLen);
  std::optional<std::string> pickedValue(const Field& f);
  std::optional<std::string> otherField(const Field& f);
  std::string connector();
  void count();
  void save();
  void restore();
  void purge();
  void showQuery();
  void edit();
  void view();
  bool locateNext(bool& aborted);
  void showRecord(int first);
  bool accept(const std::string& text);
  // Keeps expr_ and the public variable in step. condition() appends to expr_ directly, so build()
  // calls this once at its end to publish the result.
  void setQuery(const std::string& q) {
    expr_ = q;
    setPublicVar(rt_, "QUERY_EXP", Value::chr(expr_));
  }
  // Returns the position of the chosen line counted from 1, or 0 when nothing was chosen; callers
  // subtract 1 to index their list.
  int choose(int top, int left, int bottom, int right, const std::vector<std::string>& list) {
    return xbase::achoice(rt_, top, left, bottom, right, list);
  }
  // Cut to the 12 characters of the DBF field, so that the key compares equal with what was
  // stored. Tables whose aliases agree in the first 12 characters therefore share their stored
  // queries.
  std::string queriedAlias() const { return wa_.alias().substr(0, 12); }
  bool openStore(bool create);
  void closeStore();

  Runtime& rt_;
  // The queried table, bound at construction. It goes on meaning that table while the area of
  // QUERIES.DBF is selected.
  xbase::WorkArea& wa_;
  std::string quitTo_;
  std::vector<Field> fields_;
  std::string expr_;
  // Work area of the open QUERIES.DBF; 0 means it is not open.
  int storeArea_ = 0;
};

// Takes over a whole query text if it can be evaluated on the current record and gives a logical
// value. On refusal the present query stays as it was, and the caller reports it.
bool QueryBuilder::accept(const std::string& text) {
  if (!queryFits(rt_, text)) return false;
  setQuery(trimQuery(text));
  return true;
}

// Runs the menu until Esc or the Quit entry, then puts back the work area, the record, the screen
// and the saved state. Returns the query, which may be empty.
std::string QueryBuilder::run() {
  ensureColourScheme(rt_);
  const ScreenState state = saveState(rt_);
  const std::string screen = saveScreen(rt_, 0, 0, 24, 79);
  rt_.sets.exact = true;  // stays on after the builder returns
  const int area = rt_.areas->selected();
  // 0 marks a table that stood past its end. No record is gone back to in that case, and the table
  // stays at the top, where the loop put it.
  const uint32_t startRec = wa_.eof() ? 0 : wa_.recno();
  setCursorOn(rt_, false);
  const std::string box = makeBox(rt_, 3, 15, 18, 50, popCol(rt_));
  say(rt_, 3, 16, "[Online Query Builder]");
  const std::vector<std::string> entries = {"Build a new Query",
                                            "Add to current query",
                                            "Count matching records",
                                            "Zap (remove) existing Query",
                                            "Save current Query to disk",
                                            "Restore Query from disk",
                                            "Delete stored queries",
                                            "What is current Query",
                                            "Edit current Query",
                                            "View records matching Query",
                                            "Quit " + quitTo_};
  int item = 1;
  for (;;) {
    // The entries try expressions on the current record, for a field's length, a result type or
    // the check in queryFits(), so each round starts from the first record.
    wa_.goTop();
    if (expr_.empty()) {
      say(rt_, 17, 18, "No Query Active ");
    } else {
      putText(rt_, 17, 18, "Query Active    ", (standard(rt_) | 128) & 0xFF);
    }
    const std::string before = colour(rt_);
    setColour(rt_, popMenu(rt_));
    xbase::Menu menu;
    for (size_t i = 0; i < entries.size(); ++i)
      menu.prompt(rt_, 5 + static_cast<int>(i), 18, entries[i]);
    // item is passed back in, so the menu opens again on the entry used last.
    item = menu.menuTo(rt_, item);
    setColour(rt_, before);
    if (item == 0 || item == 11) break;
    // Adding, counting, saving and viewing need a query; without one these entries just show the
    // menu again.
    const bool have = !expr_.empty();
    try {
      switch (item) {
        case 1: build(false); break;
        case 2:
          if (have) build(true);
          break;
        case 3:
          if (have) count();
          break;
        case 4: setQuery(""); break;
        case 5:
          if (have) save();
          break;
        case 6: restore(); break;
        case 7: purge(); break;
        case 8: showQuery(); break;
        case 9: edit(); break;
        case 10:
          if (have) view();
          break;
      }
    } catch (const xbase::Error& e) {
      // A condition that fails on some record, a damaged QUERIES.DBF: the
      // builder says so and goes on.
      closeStore();
      // The error may have come while another area was selected, for instance while QUERIES.DBF
      // was being opened. The entries that follow evaluate against the selected area, so it has to
      // be the queried table again.
      rt_.areas->select(area);
      if (damagedRead(e)) {
        std::vector<Value> lines;
        for (const std::string& l : damagedFileLines(e)) lines.push_back(Value::chr(l));
        msg(rt_, lines);
      } else {
        msg(rt_, {Value::chr(kQueryMismatch), Value::chr(e.description)});
      }
    }
  }
  rt_.areas->select(area);
  if (startRec > 0) wa_.go(startRec);
  unBox(rt_, box);
  restScreen(rt_, 0, 0, 24, 79, screen);
  restoreState(rt_, state);
  setPublicVar(rt_, "QUERY_EXP", Value::chr(expr_));
  return expr_;
}

// Building (entries 1 and 2): conditions until DONE or Esc.
void QueryBuilder::build(bool add) {
  const std::string before = expr_;
  std::string pending;
  if (!add) {
    expr_.clear();
  } else {
    pending = connector();
    if (pending.empty()) return;
  }
  for (;;) {
    bool stop = false;
    if (!condition(pending, stop) || stop) break;
    pending = connector();
    if (pending.empty()) break;
  }
  // A new build cleared expr_ at the start. If it was left before a first condition was complete,
  // the former query comes back instead of an empty one.
  if (trimBoth(expr_).empty()) expr_ = before;
  setQuery(expr_);
}

// One condition: field, operator, value. False when building ends (Esc at
// the field or operator list); stop is set after the length limit.
bool QueryBuilder::condition(const std::string& pending, bool& stop) {
  for (;;) {
    // 1. The field.
    int longestDesc = 0;
    std::vector<std::string> descs;
    for (const Field& f : fields_) {
      descs.push_back(f.desc);
      longestDesc = std::max(longestDesc, static_cast<int>(f.desc.size()));
    }
    // The longest description counts as at least 23 and at most 31 columns, so the right edge lies
    // between 69 and 77: a length of 28 gives 74, and one of 40 gives 77, still inside the 80
    // columns.
    const int right = std::max(46 + std::clamp(longestDesc, 23, 31), 65);
    const std::string fbox = makeBox(rt_, 7, 45, 22, right, popMenu(rt_));
    say(rt_, 7, 46, "[Database Field List]");
    say(rt_, 20, 45, dialog::separator(right - 46));
    say(rt_, 21, 47, "ENTER to select ");
    const int fk = choose(8, 47, 19, right - 2, descs);
    unBox(rt_, fbox);
    if (fk == 0) return false;
    // A copy, because the expression builder may replace name and type below, and the field list
    // must keep its own entry.
    Field f = fields_[static_cast<size_t>(fk - 1)];

    // 2. A field that is neither memo nor logical may be extended first.
    if (f.type != 'M' && f.type != 'L') {
      // messYn answers true for the first label, here No. Esc also comes back as false, so the
      // last key has to be looked at to tell it from Yes.
      const bool no = messYn(rt_, "Extend field " + f.name + " with EXPRESSION BUILDER ?",
                             std::pair<std::string, std::string>{"No", "Yes"});
      if (!no && lastKey(rt_) == key::Esc) continue;  // Esc: back to the field list
      if (!no) {
        // One element fewer than fields_, since DELETED() at index 0 is not offered to the
        // expression builder.
        Value names = Value::newArray(fields_.size() - 1),
              descsA = Value::newArray(fields_.size() - 1);
        for (size_t i = 1; i < fields_.size(); ++i) {
          (*names.arr())[i - 1] = Value::chr(fields_[i].name);
          (*descsA.arr())[i - 1] = Value::chr(fields_[i].desc);
        }
        f.name = buildEx(rt_, "Complex Expression for QUERY", f.name, true, names, descsA);
        try {
          // The type of a built expression is found by evaluating it on the current record. An
          // expression that fails there gets 'U' and is turned down together with logical ones,
          // because the operators below need something to compare.
          f.type = typeLetter(rt_.eval->eval(f.name));
        } catch (const xbase::Error&) {
          f.type = 'U';
        }
        if (f.type == 'L' || f.type == 'U') {
          msg(rt_, {Value::chr(kQueryMismatch)});
          continue;
        }
      }
    }
    // Length of the value on the current record, used to size the entry field. It stays 0 if the
    // evaluation fails, and typedValue() then takes a width of 1.
    int fieldLen = 0;
    if (f.type == 'C') {
      try {
        fieldLen = static_cast<int>(rt_.eval->eval(f.name).str().size());
      } catch (const xbase::Error&) {
      }
    }

    // 3. The operator.
    struct Op {
      const char* entry;
      const char* op;
    };
    // op is the code that the steps below test, not always an operator of the expression language.
    // "E" has two meanings: is empty for a memo and ends with for character data, so it must be
    // read together with f.type. For a logical field "=" gives the bare name and "#" its negation.
    std::vector<Op> ops;
    if (f.type == 'M') {
      ops = {{"$   (CONTAINS)", "$"}, {"E   (IS EMPTY)", "E"}, {"N   (IS NOT EMPTY)", "N"}};
    } else if (f.type == 'L') {
      ops = {{"T   True/Yes", "="}, {"F   False/No", "#"}};
    } else {
      ops = {{"=   (EXACTLY EQUAL TO)", "="},
             {"<>  (NOT EQUAL TO)", "<>"},
             {"<   (LESS THAN)", "<"},
             {">   (GREATER THAN)", ">"},
             {"<=  (LESS THAN OR EQUAL TO)", "<="},
             {">=  (GREATER OR EQUAL TO)", ">="}};
      if (f.type == 'C')
        for (Op o : std::initializer_list<Op>{{"$   (CONTAINS)", "$"},
                                              {"!$  (DOES NOT CONTAIN)", "!$"},
                                              {"?*  (WILDCARD MATCH)", "?"},
                                              {"S   (IS SIMILIAR TO)", "QL"},
                                              {"B   (BEGINS WITH)", "B"},
                                              {"E   (ENDS WITH)", "E"}})
          ops.push_back(o);
    }
    std::vector<std::string> opEntries;
    int longestOp = 0;
    for (const Op& o : ops) {
      opEntries.emplace_back(o.entry);
      longestOp = std::max(longestOp, static_cast<int>(opEntries.back().size()));
    }
    const int n = static_cast<int>(ops.size());
    const int oright = std::max(47 + longestOp, 63);
    const std::string obox = makeBox(rt_, 6, 45, 8 + n, oright, popMenu(rt_));
    const int o = choose(7, 47, 6 + n, oright - 2, opEntries);
    unBox(rt_, obox);
    if (o == 0) return false;
    const std::string op = ops[static_cast<size_t>(o - 1)].op;

    // 4. and 5. The comparison text.
    std::optional<std::string> c;
    bool fromField = false;  // c names another field
    // Memo and logical fields go straight to typedValue(), which may give them a finished test
    // instead of a value.
    if (f.type == 'M' || f.type == 'L') {
      c = typedValue(f, op, fieldLen);
    } else {
      const int src =
          menuV(rt_, "Compare to ",
                {"Type in a value to compare ", "Select a single value from the database (scroll) ",
                 "Compare to another field in the same record"});
      if (src == 0) continue;
      c = src == 1 ? typedValue(f, op, fieldLen) : src == 2 ? pickedValue(f) : otherField(f);
      fromField = src == 3;
    }
    if (!c) continue;

    // 6. The condition text.
    const std::string& name = f.name;
    std::string k = pending;
    std::string cond;
    // typedValue() writes a search for blanks as SPACE(nn). The length for left() and right() is
    // then the number between the brackets: "SPACE( 3)" has 9 characters, so substr(6, 2) gives "
    // 3", trimmed to "3".
    const bool isSpace = c->rfind("SPACE(", 0) == 0;
    std::string nText;
    if (isSpace) {
      nText = trimBoth(c->substr(6, c->size() - 7));
    } else {
      // For a quoted literal the length is that of the text less its two quotes: "Smith" in quotes
      // has 7 characters and gives 5.
      nText = std::to_string(c->size() >= 2 ? c->size() - 2 : 0);
    }
    // An emptiness test is already a complete condition, so it is only put in brackets, whatever
    // operator was picked.
    if (c->rfind("EMPTY", 0) == 0 || c->rfind("!EMPTY", 0) == 0) {
      cond = k + "(" + *c + ")";
    } else if (op == "$" || op == "!$") {
      // The negation goes in front of the bracket, as in .AND.!("Fred"$NAME). A value with
      // semicolons is a list and needs the function: typing Ralph;Fred gives
      // SFQ_CNTAIN(NAME,"Ralph;Fred").
      if (op == "!$") k += "!";
      if (c->find(';') != std::string::npos) cond = k + "SFQ_CNTAIN(" + name + "," + *c + ")";
      else cond = k + "(" + *c + "$" + name + ")";
    } else if (op == "?") {
      cond = k + "(_WILDCARD(" + *c + "," + name + "))";
    } else if (op == "QL") {
      cond = k + "(SFQ_LIKE(" + name + "," + *c + "))";
    } else if (op == "B" && fromField) {
      // Against another field: its content without trailing blanks, of its
      // own length on each record (the length of the name would mean nothing).
      cond = k + "(left(" + name + ",len(trim(" + *c + ")))==trim(" + *c + "))";
    } else if (op == "E" && fromField) {
      // As for begins with: the other field's trimmed length is worked out on each record. The
      // field searched is trimmed too, since its padding would otherwise be its end.
      cond = k + "(right(trim(" + name + "),len(trim(" + *c + ")))==trim(" + *c + "))";
    } else if (op == "B") {
      // The length is fixed in the text: typing Smi gives (left(NAME,3)=="Smi").
      cond = k + "(left(" + name + "," + nText + ")==" + *c + ")";
    } else if (op == "E" && f.type == 'C') {
      // The field's padding is trimmed before its end is compared, except when blanks are what is
      // looked for: trimming would remove the very characters that SPACE(nn) has to match.
      cond = isSpace ? k + "(right(" + name + "," + nText + ")==" + *c + ")"
                     : k + "(right(trim(" + name + ")," + nText + ")==" + *c + ")";
    } else if (f.type == 'L') {
      cond = k + "(" + *c + ")";
    } else {
      // The plain comparisons of character, number and date, such as (AGE>=18).
      cond = k + "(" + name + op + *c + ")";
    }
    // 7. The length limit.
    if (expr_.size() + cond.size() > kQueryLimit) {
      msg(rt_, {Value::chr("QUERY HAS REACHED LENGTH LIMIT")});
      stop = true;
      return true;
    }
    expr_ += cond;
    return true;
  }
}

// Gives the right-hand side of a condition, ready to be put into the text, or nothing when the
// user escapes or the value cannot be quoted. For logical fields and emptiness tests the result is
// the entire test, such as !PAID or EMPTY(NOTES).
std::optional<std::string> QueryBuilder::typedValue(const Field& f, const std::string& op,
                                                    int fieldLen) {
  const std::string& name = f.name;
  if (f.type == 'L') return op == "=" ? name : "!" + name;
  if (f.type == 'M' && op == "E") return "EMPTY(" + name + ")";
  if (f.type == 'M' && op == "N") return "!EMPTY(" + name + ")";

  const std::string box = makeBox(rt_, 18, 9, 23, 70, popCol(rt_));
  // Reads one entry field into v, which is bound by reference and so holds the typed value
  // afterwards. Returns false on Esc; the callers then discard v.
  auto readOne = [&](int row, int col, Value& v, const std::string& picture) {
    xbase::GetList gets;
    xbase::GetInput g;
    g.row = row;
    g.col = col;
    g.name = "SFQ_VALUE";
    g.bind = xbase::GetBinding::ref(v);
    g.picture = picture;
    gets.add(rt_, std::move(g));
    setCursorOn(rt_, true);
    gets.read(rt_);
    setCursorOn(rt_, false);
    return gets.exitKey() != key::Esc;
  };
  std::optional<std::string> out;
  if (f.type == 'M' || f.type == 'C') {
    const bool contains = op == "$" || op == "!$";
    // A list of items gets 60 columns; otherwise the width follows the field, kept between 1 and
    // 40. A field of 25 gives 25, one of 80 gives 40, and an unknown length of 0 gives 1.
    int width = contains ? 60 : std::min(std::max(fieldLen, 1), 40);
    if (f.type == 'M') {
      say(rt_, 19, 10, "Where " + name.substr(0, 60) + " Contains ");
    } else {
      say(rt_, 19, 10, "VALUE TO COMPARE     (TYPE CHARACTER)");
    }
    if (contains) {
      say(rt_, 21, 10, "Use ; to seperate multiple items to check");
      say(rt_, 22, 10, "i.e. Ralph;Fred;Joe;Eddie   - up to 10 items");
    } else if (op == "?") {
      say(rt_, 21, 10, "Wildcard match. Use ? to represent any single");
      say(rt_, 22, 10, "character, * to represent any group of characters");
    }
    Value v = Value::chr(std::string(static_cast<size_t>(width), ' '));
    if (!readOne(20, 10, v, "")) {
      unBox(rt_, box);
      return std::nullopt;
    }
    const std::string typed = trimRight(v.str());
    std::string c;
    // A memo left blank becomes a test for an empty memo, although the operator chosen was
    // contains.
    if (typed.empty() && f.type == 'M') {
      c = "EMPTY(" + name + ")";
    } else if (typed.empty()) {
      const bool null =
          messYn(rt_, "Value to compare left blank",
                 std::pair<std::string, std::string>{"Test for empty (null)", "Test for space(s)"});
      if (!null) {
        Value n = Value::num(1);
        clearRegion(rt_, 19, 10, 22, 69);
        say(rt_, 19, 10, "Number of spaces to look for");
        if (!readOne(19, 40, n, "99")) {
          unBox(rt_, box);
          return std::nullopt;
        }
        // The count is held between 0 and 99 and padded to two characters, so 5 gives "SPACE( 5)".
        // condition() takes the number out from between the brackets.
        std::string nn = std::to_string(std::clamp<long long>(std::llround(n.num()), 0, 99));
        if (nn.size() < 2) nn.insert(0, 1, ' ');
        c = "SPACE(" + nn + ")";
      }
      // Only equal and not equal turn into an emptiness test. With the other operators c stays
      // empty here, and the blank text itself is quoted below.
      if (c.empty() && op == "=") c = "EMPTY(" + name + ")";
      else if (c.empty() && op == "<>") c = "!EMPTY(" + name + ")";
    }
    if (c.empty() ||
        (c.rfind("SPACE(", 0) != 0 && c.rfind("EMPTY(", 0) != 0 && c.rfind("!EMPTY(", 0) != 0)) {
      // Blanks on both sides are cut before quoting, so leading blanks that were typed do not take
      // part in the comparison. Some texts cannot be written as a literal; the value is then
      // refused with a message.
      std::optional<std::string> q = xbase::quoteLiteral(trimBoth(typed));
      if (!q) {
        unBox(rt_, box);
        msg(rt_, {Value::chr(xbase::kUnquotableValue)});
        return std::nullopt;
      }
      c = *q;
    }
    out = c;
  } else if (f.type == 'N') {
    Value v = Value::num(0);
    say(rt_, 20, 10, "VALUE TO COMPARE ");
    std::string pic;
    try {
      // The entry picture follows the field. For an expression that yields none without an error
      // the entry goes on with an empty picture.
      pic = edGPic(rt_, name);
    } catch (const xbase::Error&) {
    }
    const bool ok = readOne(20, 27, v, pic);
    say(rt_, 20, 50, "(NUMBER)");
    if (ok) out = numberLiteral(rt_, v);
  } else if (f.type == 'D') {
    Value v = Value::date(rt_.areas->today());
    say(rt_, 20, 10, "VALUE TO COMPARE ");
    say(rt_, 20, 50, "(DATE)");
    if (readOne(20, 27, v, "")) out = dateLiteral(rt_, v.day());
  }
  unBox(rt_, box);
  return out;
}

// Lets the user scroll to a record and takes the value from it. The list shows dates and numbers
// converted to text, but the value is evaluated from f.name itself afterwards, so it keeps its
// type and gets the right kind of literal.
std::optional<std::string> QueryBuilder::pickedValue(const Field& f) {
  std::string shown = f.name;
  if (f.type == 'D') shown = "DTOC(" + f.name + ")";
  else if (f.type == 'N') shown = "LTRIM(STR(" + f.name + "))";
  smalls(rt_, shown, f.desc);
  // Only Enter counts as a choice, and past the end of the table there is no record to take a
  // value from.
  if (lastKey(rt_) != key::Enter || rt_.areas->current().eof()) return std::nullopt;
  const Value v = rt_.eval->eval(f.name);
  if (v.isText()) {
    std::optional<std::string> q = xbase::quoteLiteral(trimBoth(v.str()));
    if (!q) msg(rt_, {Value::chr(xbase::kUnquotableValue)});
    return q;
  }
  if (v.isNum()) return numberLiteral(rt_, v);
  if (v.isDate()) return dateLiteral(rt_, v.day());
  return std::nullopt;
}

// Offers the entries of the same type as f, so both sides of the comparison agree. The result is a
// bare name, not a literal, which is why condition() keeps fromField and measures its length on
// each record.
std::optional<std::string> QueryBuilder::otherField(const Field& f) {
  std::vector<std::string> names;
  for (size_t i = 1; i < fields_.size(); ++i)
    if (fields_[i].type == f.type) names.push_back(fields_[i].name);
  if (names.empty()) return std::nullopt;
  const std::string box = makeBox(rt_, 5, 30, 15, 60, popMenu(rt_));
  say(rt_, 5, 31, "[Pick Field]");
  const int k = choose(6, 32, 14, 58, names);
  unBox(rt_, box);
  if (k == 0) return std::nullopt;
  return names[static_cast<size_t>(k - 1)];
}

// Returns the text that joins the next condition, or "" when building is over. The NOT forms end
// in "!", which negates the bracket that follows: .AND.! and (AGE>18) give .AND.!(AGE>18).
std::string QueryBuilder::connector() {
  const std::string box = makeBox(rt_, 8, 45, 14, 58, popMenu(rt_));
  xbase::Menu menu;
  const char* entries[] = {"DONE", "AND", "OR ", "AND NOT", "OR NOT"};
  for (int i = 0; i < 5; ++i) menu.prompt(rt_, 9 + i, 47, entries[i]);
  const int k = menu.menuTo(rt_, 1);
  unBox(rt_, box);
  // Indexed by the menu result: 0 for Esc and 1 for DONE both give the empty text that ends
  // building.
  static const char* kConn[] = {"", "", ".AND.", ".OR.", ".AND.!", ".OR.!"};
  return kConn[k];
}

// SFQ_COUNT
void QueryBuilder::count() {
  const int order = wa_.indexOrd();
  wa_.setOrder(0);
  const std::string box = makeBox(rt_, 18, 15, 23, 50, popCol(rt_));
  say(rt_, 18, 18, "[Count matches for Query:]");
  say(rt_, 19, 17, "Counting  ");
  long matched = 0;
  auto show = [&](long visited, long m) {
    say(rt_, 20, 17, std::to_string(visited) + " records counted");
    say(rt_, 21, 17, std::to_string(m) + " matches found");
  };
  bool done = false;
  try {
    done = scanMatches(
        rt_, wa_, expr_, [&] { ++matched; }, show);
  } catch (...) {
    wa_.setOrder(order);
    unBox(rt_, box);
    throw;
  }
  if (!done) {
    say(rt_, 22, 17, kAborted);
    waitKey(rt_, 2);
  } else {
    show(static_cast<long>(wa_.lastrec()), matched);
    say(rt_, 21, 17, std::to_string(matched) + " matches found  ");
    say(rt_, 22, 17, "Press a key");
    waitKey(rt_, 0);
  }
  wa_.setOrder(order);
  wa_.goTop();
  unBox(rt_, box);
}

// Opens QUERIES.DBF in a free work area and leaves the queried table selected; callers reach the
// store through storeArea_ and must call closeStore(). Returns false if the file is missing and
// create is off, if no area is free, or if the store is itself the queried table.
bool QueryBuilder::openStore(bool create) {
  // The name after the last slash is compared. Without a slash find_last_of gives npos, and npos +
  // 1 wraps to 0, so the whole name is taken.
  if (upperText(std::string(wa_.fileName()).substr(wa_.fileName().find_last_of('/') + 1)) ==
      kQueriesFile) {
    msg(rt_, {Value::chr("QUERIES.DBF is the open table: queries cannot be stored in it now.")});
    return false;
  }
  const bool exists = rt_.env->exists(kQueriesFile);
  if (!exists && !create) return false;
  const int area = rt_.areas->freeArea();
  if (area == 0) return false;
  const int back = rt_.areas->selected();
  rt_.areas->select(area);
  if (!exists) {
    // Created beside under a scratch name and renamed into place, so a run
    // that is killed meanwhile leaves no half-made QUERIES.DBF.
    const std::string target = rt_.env->resolve(kQueriesFile);
    const std::string tmp = rt_.env->tempNameFor(target);
    const std::string tmpName = tmp.substr(tmp.find_last_of('/') + 1);
    if (!bldDbf(*rt_.areas, tmpName, std::string_view(kQueriesFields))) {
      rt_.areas->select(back);
      return false;
    }
    // The new table is closed under its scratch name first, then renamed, and opened below under
    // its real name.
    rt_.areas->closeCurrent();
    const xbase::Status s = rt_.env->rename(tmp, target);
    if (!s.isOk()) {
      rt_.env->remove(tmp);
      rt_.areas->select(back);
      throw xbase::Error(xbase::ErrorClass::Open, "create error", kQueriesFile);
    }
  }
  rt_.areas->use(kQueriesFile, kQueriesAlias);
  // Set only after the table is open. If use() throws, closeStore() finds 0 and leaves the areas
  // alone, and run() selects the queried table again.
  storeArea_ = area;
  rt_.areas->select(back);
  return true;
}

// Does nothing when the store is not open, so the error handler in run() can call it at whatever
// point an entry failed.
void QueryBuilder::closeStore() {
  if (storeArea_ == 0) return;
  const int back = rt_.areas->selected();
  rt_.areas->select(storeArea_);
  rt_.areas->closeCurrent();
  // The area just closed is no use as a place to return to, so area 1 is selected when the store
  // itself was the selected one.
  rt_.areas->select(back == storeArea_ ? 1 : back);
  storeArea_ = 0;
}

// Stores the query under the table's alias and a description, which together act as the key: an
// existing pair is overwritten after a question, a new one is appended. The store is closed again
// on each return.
void QueryBuilder::save() {
  if (!openStore(true)) return;
  xbase::WorkArea& st = rt_.areas->area(storeArea_);
  // A file of this name may be some other table, so its fields are checked before anything is
  // written.
  if (st.fieldIndex("DBF") < 0 || st.fieldIndex("DES") < 0 || st.fieldIndex("FQUERY") < 0) {
    closeStore();
    msg(rt_, {Value::chr("QUERIES.DBF does not hold stored queries.")});
    return;
  }
  const std::string prompt = "Enter a description for this query    ";
  const std::string box = makeBox(rt_, 10, 10, 12, 72, popCol(rt_));
  say(rt_, 11, 12, prompt);
  Value des = Value::chr(std::string(30, ' '));
  xbase::GetList gets;
  xbase::GetInput g;
  g.row = 11;
  g.col = 12 + static_cast<int>(prompt.size());
  g.name = "SFQ_DES";
  g.bind = xbase::GetBinding::ref(des);
  g.picture = "@!";
  gets.add(rt_, std::move(g));
  setCursorOn(rt_, true);
  gets.read(rt_);
  setCursorOn(rt_, false);
  unBox(rt_, box);
  const std::string d = trimBoth(upperText(des.str()));
  if (gets.exitKey() == key::Esc || d.empty()) {
    closeStore();
    return;
  }
  const std::string alias = queriedAlias();
  // Record numbers start at 1, so 0 serves as not found.
  uint32_t found = 0;
  for (st.goTop(); !st.eof(); st.skip()) {
    if (upperText(trimBoth(st.get("DBF").str())) == alias && trimBoth(st.get("DES").str()) == d) {
      found = st.recno();
      break;
    }
  }
  if (found) {
    if (!messYn(rt_, "Overwrite ?")) {
      closeStore();
      return;
    }
    st.go(found);
  } else {
    st.appendBlank();
  }
  st.put("DBF", Value::chr(alias));
  st.put("DES", Value::chr(d));
  st.put("FQUERY", Value::chr(expr_));
  st.flush();
  closeStore();
}

// Lists the stored queries of this table and takes over the one picked. It still has to pass
// accept(), as a table of the same alias may have other fields than when the query was stored.
void QueryBuilder::restore() {
  if (!rt_.env->exists(kQueriesFile)) {
    msg(rt_, {Value::chr("No saved queries found in this directory- (file QUERIES.DBF)")});
    return;
  }
  if (!openStore(false)) return;
  xbase::WorkArea& st = rt_.areas->area(storeArea_);
  if (st.fieldIndex("DBF") < 0 || st.fieldIndex("DES") < 0 || st.fieldIndex("FQUERY") < 0) {
    closeStore();
    msg(rt_, {Value::chr("QUERIES.DBF does not hold stored queries.")});
    return;
  }
  const std::string alias = queriedAlias();
  std::vector<std::string> entries;
  for (st.goTop(); !st.eof(); st.skip()) {
    if (upperText(trimBoth(st.get("DBF").str())) != alias) continue;
    std::string rec = std::to_string(st.recno());
    // The record number is padded to 10 characters, enough for the largest 32-bit number,
    // 4294967295. It forms the fixed tail of the entry, and equal descriptions sort by record
    // number.
    if (rec.size() < 10) rec.insert(0, 10 - rec.size(), ' ');
    entries.push_back(st.get("DES").str() + "     " + rec);
  }
  if (entries.empty()) {
    closeStore();
    msg(rt_, {Value::chr("No stored queries match this database")});
    return;
  }
  std::sort(entries.begin(), entries.end());
  Value arr = Value::newArray(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) (*arr.arr())[i] = Value::chr(entries[i]);
  const int k = mChoice(rt_, arr, 5, 22, 16, 55, std::string("[Select Query]"));
  if (k == 0) {
    closeStore();
    return;
  }
  const std::string& e = entries[static_cast<size_t>(k - 1)];
  // The number is read back from the last 10 characters, since sorting has separated the position
  // in the list from the record: a tail of eight blanks and "37" goes to record 37.
  st.go(static_cast<uint32_t>(std::stoul(trimBoth(e.substr(e.size() - 10)))));
  const std::string text = st.get("FQUERY").str();
  // Closed before accept(), which evaluates the text and needs the queried table as the selected
  // one.
  closeStore();
  if (!accept(text)) msg(rt_, {Value::chr(kQueryMismatch)});
}

// Runs purgem() with the store as the selected area. The queried table is selected again before
// closeStore(), also on an error; otherwise closeStore() would find its own area selected and go
// to area 1.
void QueryBuilder::purge() {
  if (!rt_.env->exists(kQueriesFile)) {
    msg(rt_, {Value::chr("No QUERIES.DBF found.")});
    return;
  }
  if (!openStore(false)) return;
  const int back = rt_.areas->selected();
  rt_.areas->select(storeArea_);
  try {
    purgem(rt_, true);
  } catch (...) {
    rt_.areas->select(back);
    closeStore();
    throw;
  }
  rt_.areas->select(back);
  closeStore();
}

void QueryBuilder::showQuery() {
  std::vector<Value> lines = {Value::chr("Current QUERY ")};
  // Four rows of 60 characters give room for 240. A query of 75 characters fills one row and 15
  // characters of the next, and the other rows stay blank.
  for (size_t i = 0; i < 4; ++i)
    lines.push_back(Value::chr(expr_.size() > i * 60 ? expr_.substr(i * 60, 60) : std::string()));
  msg(rt_, lines);
}

void QueryBuilder::edit() {
  rt_.sets.readInsert = true;  // stays on
  const std::string box = makeBox(rt_, 2, 1, 20, 78, popCol(rt_));
  say(rt_, 2, 3, "[Evaluation of Query Expressions]");
  const std::pair<int, const char*> lines[] = {
      {4, "    A query expression may contain several different operators."},
      {5, "    Each operation is performed by the computer in a particular order,"},
      {6, "    with precedence being as follows:"},
      {8, "    1. Operations within parentheses                ()"},
      {9, "    2. Concatenation of character expressions       + -"},
      {10, "    3. Mathematical operations (in this order)      ^*/%-+"},
      {11, "    4. Comparison operations                        = < > != $ =="},
      {12, "    5. Logical operations (in this order)           .NOT. .AND. .OR."},
      {14, "    To ensure an operation is performed first, enclose it in parentheses."}};
  for (const auto& [row, text] : lines) say(rt_, row, 3, text);
  say(rt_, 17, 2, std::string(76, '\xC4'));
  say(rt_, 17, 4, "[Edit Query]");
  say(rt_, 18, 3, "Query:");
  // The text is padded to the full limit, because the length of the value sets how much can be
  // typed; the picture below scrolls it in a window of 65 columns.
  Value v = Value::chr(addSpace(expr_, static_cast<int>(kQueryLimit)));
  xbase::GetList gets;
  xbase::GetInput g;
  g.row = 19;
  g.col = 3;
  g.name = "SFQ_EDIT";
  g.bind = xbase::GetBinding::ref(v);
  g.picture = "@S65";
  gets.add(rt_, std::move(g));
  setCursorOn(rt_, true);
  gets.read(rt_);
  setCursorOn(rt_, false);
  const std::string text = trimQuery(v.str());
  // Nothing happens on Esc, on an unchanged text or on a blank one; a query is removed through its
  // own menu entry, not by clearing it here.
  if (gets.exitKey() != key::Esc && !text.empty() && text != trimRight(expr_)) {
    if (messYn(rt_, "Save ?") && !accept(text))
      msg(rt_, {Value::chr(kQueryMismatch), Value::chr("Or an invalid expression has been used")});
  }
  unBox(rt_, box);
}

// Locates the next record (from the current one) that matches; Esc stops.
bool QueryBuilder::locateNext(bool& aborted) {
  aborted = false;
  // Compiled once for the whole search instead of once per record.
  const xbase::Expr e = rt_.eval->compile(expr_);
  long n = 0;
  for (; !wa_.eof(); wa_.skip()) {
    if (++n % kScanStep == 0 && escPressed(rt_)) {
      aborted = true;
      return false;
    }
    if (rt_.eval->test(e)) return true;
  }
  return false;
}

// Shows up to 15 rows of the current record, starting at row number first. Row 0 is DELETED() and
// the fields follow, so there is one row more than the table has fields, as view() also reckons.
void QueryBuilder::showRecord(int first) {
  std::string top = "RECORD " + std::to_string(wa_.recno()) + " ]";
  say(rt_, 3, 12, top + std::string(4, '\xC4'));
  clearRegion(rt_, 4, 11, 19, 69);
  std::vector<std::pair<std::string, bool>> rows;  // name, memo
  rows.emplace_back("DELETED()", false);
  for (int i = 0; i < wa_.fieldCount(); ++i)
    rows.emplace_back(wa_.field(i).name, wa_.field(i).type == 'M');
  for (int i = 0; i < 15 && first + i < static_cast<int>(rows.size()); ++i) {
    const auto& [name, memo] = rows[static_cast<size_t>(first + i)];
    // The name takes 20 columns, a blank follows and up to 35 of the value, 56 in all; the cut at
    // 58 keeps a line within column 69. Memos show a marker instead of their content.
    std::string line = addSpace(name, 20) + (memo ? " (MEMO FIELD)" : " ");
    if (!memo) line += sfqMakeCh(rt_, name).substr(0, 35);
    say(rt_, 4 + i, 12, line.substr(0, 58));
  }
}

// SFQ_VIEWER
void QueryBuilder::view() {
  const int order = wa_.indexOrd();
  wa_.setOrder(0);
  wa_.goTop();
  plsWait(rt_, true, "Looking....");
  // Keys typed ahead are dropped, so that an old Esc does not stop the search.
  discardTypeahead(rt_);
  bool aborted = false;
  const bool found = locateNext(aborted);
  plsWait(rt_, false);
  if (!found) {
    msg(rt_, {Value::chr(aborted ? kAborted : "No matches")});
    wa_.setOrder(order);
    wa_.goTop();
    return;
  }
  std::vector<std::string> memos;
  for (int i = 0; i < wa_.fieldCount(); ++i)
    if (wa_.field(i).type == 'M') memos.push_back(wa_.field(i).name);
  const std::string box = makeBox(rt_, 3, 5, 20, 75, popCol(rt_));
  say(rt_, 20, 7,
      memos.empty() ? "[ ( N )Next  ( P )Prior  ( Q )Quit   (\x18\x19)More]"
                    : "[ ( N )Next  ( P )Prior  ( Q )Quit   (V)iew Memo   (\x18\x19)More]");
  // Records left with N, the latest at the back. P takes them from there without searching again;
  // beyond 100 the oldest is forgotten, so P cannot go back further than that.
  std::deque<uint32_t> history;
  const int rows = wa_.fieldCount() + 1;
  int first = 0;
  for (bool going = true; going;) {
    showRecord(first);
    const int k = waitKey(rt_, 0);
    switch (k) {
      case 'N':
      case 'n': {
        history.push_back(wa_.recno());
        if (history.size() > 100) history.pop_front();
        putText(rt_, 3, 50, "[ Searching... ]", (standard(rt_) | 128) & 0xFF);
        // Steps off the present match, which locateNext() would otherwise find again.
        wa_.skip();
        bool ab = false;
        if (!locateNext(ab)) {
          msg(rt_, {Value::chr(ab ? kAborted : "No more matches")});
          going = false;
        }
        // Draws the 16 characters of the border again where the searching text stood.
        say(rt_, 3, 50, std::string(16, '\xC4'));
        break;
      }
      case 'P':
      case 'p':
        if (!history.empty()) {
          wa_.go(history.back());
          history.pop_back();
        }
        break;
      case 'Q':
      case 'q':
      case key::Esc: going = false; break;
      case 'V':
      case 'v': {
        if (memos.empty()) break;
        size_t which = 0;
        if (memos.size() > 1) {
          Value arr = Value::newArray(memos.size());
          for (size_t i = 0; i < memos.size(); ++i) (*arr.arr())[i] = Value::chr(memos[i]);
          const int m = mChoice(rt_, arr, 2, 15, 3 + static_cast<int>(memos.size()), 26,
                                std::string("Which Memo:"));
          if (m == 0) break;
          which = static_cast<size_t>(m - 1);
        }
        const std::string mbox = makeBox(rt_, 0, 15, 24, 79, popCol(rt_));
        say(rt_, 0, 18,
            ("[VIEWING MEMO FIELD: " + memos[which] + " Press ESCAPE when done]").substr(0, 60));
        xbase::MemoEditOptions mo;
        mo.top = 1;
        mo.left = 16;
        mo.bottom = 23;
        mo.right = 78;
        mo.edit = false;
        mo.lineWidth = 79;
        xbase::memoEdit(rt_, wa_.get(memos[which]).str(), mo);
        unBox(rt_, mbox);
        break;
      }
      case key::Up:
        if (first >= 15) first -= 15;
        break;
      case key::Down:
        // Pages by 15 rows and wraps round. With 20 fields rows is 21, so first goes 0, 15, and
        // then from 30 back to 0.
        first += 15;
        if (first >= rows) first = 0;
        break;
      default: break;
    }
  }
  wa_.setOrder(order);
  wa_.goTop();
  unBox(rt_, box);
}

}  // namespace

// Tells whether a text can serve as a query: not blank, within the length limit, and giving a
// logical value on the current record. The test covers that one record, so a condition that passes
// may still fail on another during a scan.
bool queryFits(Runtime& rt, std::string_view text) {
  const std::string t = trimBoth(text);
  if (t.empty() || t.size() > kQueryLimit) return false;
  try {
    const xbase::Expr e = rt.eval->compile(t);
    return rt.eval->eval(e).isLogic();
  } catch (const xbase::Error&) {
    return false;
  }
}

// True if text contains at least one of the items separated by semicolons. Case and blanks count:
// "Ralph; Fred" looks for " Fred" with its leading blank. An empty item ends the search with
// false, so in "Ralph;;Fred" the last name is not reached.
bool sfqCntain(std::string_view text, std::string_view items) {
  size_t start = 0;
  // The bound includes the size itself, so an empty list or a closing semicolon is seen as an
  // empty item. After the last item start is size + 1, and the loop ends.
  while (start <= items.size()) {
    size_t end = items.find(';', start);
    if (end == std::string_view::npos) end = items.size();
    const std::string_view item = items.substr(start, end - start);
    if (item.empty()) return false;
    if (text.find(item) != std::string_view::npos) return true;
    start = end + 1;
  }
  return false;
}

// Evaluates name as an expression and gives its value as text for display. Dates follow the
// current settings, unlike dateLiteral(), which forces the century. An evaluation error or a type
// not listed gives "".
std::string sfqMakeCh(Runtime& rt, std::string_view name) {
  Value v;
  try {
    v = rt.eval->eval(name);
  } catch (const xbase::Error&) {
    return "";
  }
  switch (v.type()) {
    case xbase::Type::Char: return v.str();
    case xbase::Type::Date: return xbase::dtoc(v.day(), rt.sets);
    case xbase::Type::Num: return trimBoth(xbase::strOf(v, rt.sets));
    case xbase::Type::Logic: return v.logic() ? ".T." : ".F";
    default: return "";
  }
}

// Calls onMatch once for each match and returns false only when Esc stopped the scan. The callback
// must not read the current record: on the threaded path it is called after the testing is over,
// with the table not placed on the match. An error in the condition passes to the caller on the
// sequential path.
bool scanMatches(Runtime& rt, xbase::WorkArea& wa, const std::string& condition,
                 const std::function<void()>& onMatch,
                 const std::function<void(long, long)>& progress) {
  const xbase::Expr e = rt.eval->compile(condition);
  long visited = 0, matched = 0;
  // A large table is tested on several threads where the condition allows
  // (in a moment, so there is nothing to interrupt); any error there and it
  // is scanned below, record by record.
  xbase::WorkArea::ScanCount sc;
  if (wa.testAll(xbase::parallelTests(rt, e), sc)) {
    for (uint64_t k = 0; k < sc.hits; ++k) onMatch();
    // Moves past the last record, so the table ends up at its end just as after the sequential
    // loop.
    wa.go(wa.lastrec() + 1);
    if (progress) progress(long(sc.visited), long(sc.hits));
    return true;
  }
  // Starts again from the top with both counts at 0, so nothing from a threaded attempt that was
  // given up gets into the result.
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    ++visited;
    if (rt.eval->test(e)) {
      ++matched;
      onMatch();
    }
    // Progress and keyboard are looked at after each 4096 records, so a smaller table is scanned
    // without a stop and reports just its totals at the end.
    if (visited % kScanStep == 0) {
      if (progress) progress(visited, matched);
      if (escPressed(rt)) return false;
    }
  }
  if (progress) progress(visited, matched);
  return true;
}

// Entry point of the builder. With no table open there is nothing to build on, so the present
// QUERY_EXP is returned unchanged, or "" if it holds no text.
std::string query(Runtime& rt, const Value& flds, const Value& fdes, const Value& types,
                  const std::string& quitTo) {
  if (!rt.areas->current().used())
    return memVar(rt, "QUERY_EXP").isChar() ? memVar(rt, "QUERY_EXP").str() : "";
  QueryBuilder b(rt, flds, fdes, types, quitTo);
  return b.run();
}

void queryBuilder(Runtime& rt) { query(rt); }

// Makes the query functions callable from expressions. SFQ_CNTAIN and SFQ_LIKE are written into
// query texts by condition(), stored ones included, so their names and argument order must stay as
// they are.
void registerQueryFunctions(xbase::Registry& r) {
  using Args = std::span<Value>;
  auto text = [](Args a, size_t i) {
    // A missing argument or one that is not text counts as empty text.
    return i < a.size() && a[i].isText() ? a[i].str() : std::string();
  };
  // Called once per record by queries: the texts are read in place.
  auto view = [](Args a, size_t i) {
    // The index is not checked against the size: SFQ_CNTAIN is registered with exactly two
    // arguments. The result points into the argument and is good only during the call.
    return a[i].isText() ? std::string_view(a[i].str()) : std::string_view();
  };
  r.add("SFQ_CNTAIN", 2, 2,
        [view](Runtime&, Args a) { return Value::logic(sfqCntain(view(a, 0), view(a, 1))); });
  // Two texts are alike when SOUNDEX gives the same code for both; Robert and Rupert, for example,
  // both give R163. If SOUNDEX is not registered the answer is false.
  r.add("SFQ_LIKE", 2, 2, [text](Runtime& rt, Args a) {
    const xbase::FunctionDef* sx = rt.functions->find("SOUNDEX");
    if (!sx) return Value::logic(false);
    std::vector<Value> x = {Value::chr(text(a, 0))}, y = {Value::chr(text(a, 1))};
    return Value::logic(sx->fn(rt, Args(x)).str() == sx->fn(rt, Args(y)).str());
  });
  r.add("SFQ_MAKECH", 1, 1,
        [text](Runtime& rt, Args a) { return Value::chr(sfqMakeCh(rt, text(a, 0))); });
  // Evaluates the text as an expression and returns the value with its own type. An error passes
  // on to the caller, where SFQ_MAKECH would give "".
  r.add("EVALQ", 1, 1, [text](Runtime& rt, Args a) { return rt.eval->eval(text(a, 0)); });
  r.add("QUERY", 0, 4, [](Runtime& rt, Args a) {
    // A missing argument becomes an empty Value. That is not an array, so QUERY() without
    // arguments offers the fields of the table itself.
    auto at = [&](size_t i) { return i < a.size() ? a[i] : Value(); };
    const Value q = at(3);
    return Value::chr(query(rt, at(0), at(1), at(2), q.isChar() ? q.str() : std::string()));
  });
}

}  // namespace tl
