/*
 * Moves the current table to a record the user describes in dialogs, and offers to go on from the
 * last match. Each dialog path builds a condition as expression text, which scan() compiles and
 * hands to the work area together with a watch for Esc; continuing reuses the condition the work
 * area kept. The public variable LF_CONT_ carries over whether the last search succeeded, and a
 * failed or stopped search returns to the starting record. The code also holds a file picker, a
 * file information function and the registration of these and related tools for expression texts.
 */
#include "tools/locate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <optional>

#include "tools/lookup.h"
#include "tools/memopad.h"
#include "tools/query.h"
#include "tools/tagging.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/helpers.h"
#include "ui/text.h"
#include "xbase/clock.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/parallel.h"
#include "xbase/expr/quote.h"
#include "xbase/expr/registry.h"
#include "xbase/input/achoice.h"
#include "xbase/lib/format.h"
#include "xbase/memvar.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

// ------------------------------------------------------------ the Esc watch

EscWatch::EscWatch(xbase::Runtime& rt) : rt_(rt) {
  if (rt_.clock) last_ = rt_.clock->monotonic();
}

bool EscWatch::poll() {
  // Between the counted looks, one every 256 records checks the time, so
  // that a slow condition (a memo read per record) still looks often.
  const double now = rt_.clock ? rt_.clock->monotonic() : 0;
  // Returns early unless kEvery calls have been counted or 0.04 seconds have passed since the last
  // look at the keyboard. Both measures restart after a look.
  if (count_ < kEvery && now - last_ < 0.04) return false;
  count_ = 0;
  last_ = now;
  if (!rt_.keys) return false;
  // Looks at the next key without taking it, so keys other than Esc remain for whoever reads them
  // next.
  if (rt_.keys->nextKey() == key::Esc) {
    rt_.keys->inkey();  // takes the Esc; LASTKEY() is Esc
    // Stays set once Esc was seen, so scan() can still ask for it after the work area has
    // returned.
    stopped_ = true;
  }
  return stopped_;
}

namespace {

// The watch of the locate in progress, seen by the condition that the work
// area keeps for CONTINUE (a run-time condition has no other way to stop).
EscWatch* activeWatch = nullptr;

// Saves the watch that was active before, so a locate started inside another gives the outer one
// its watch back.
struct WatchScope {
  explicit WatchScope(EscWatch& w) : previous(activeWatch) { activeWatch = &w; }
  ~WatchScope() { activeWatch = previous; }
  EscWatch* previous;
};

// The condition handed to LOCATE: the compiled text, and the watch of the
// scan in progress. A stop ends the scan on the record it reached; the
// dialog then goes back to where it started.
xbase::CondFn locateCondition(xbase::Runtime& rt, const xbase::Expr& e) {
  xbase::Runtime* r = &rt;
  // The expression is captured by value because the work area keeps the condition after this scan
  // has ended. Without an active watch it just tests the record. A stop returns true and looks
  // like a match, which scan() has to tell apart.
  return [r, e] {
    if (activeWatch && activeWatch->stop()) return true;
    return r->eval->test(e);
  };
}

// SET EXACT off for the dialog, put back when it ends.
struct ExactOff {
  explicit ExactOff(xbase::Runtime& rt) : rt(rt), was(rt.sets.exact) { rt.sets.exact = false; }
  ~ExactOff() { rt.sets.exact = was; }
  xbase::Runtime& rt;
  bool was;
};

Value textArray(const std::vector<std::string>& items) {
  Value a = Value::newArray(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*a.arr())[i] = Value::chr(items[i]);
  return a;
}

std::string upperText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The operator entries of the field search.
const std::vector<std::string>& characterOperators() {
  // The order is part of the logic: fieldCondition() puts the first two characters of entries 1 to
  // 6 straight into the condition and tells entries 7 to 10 apart by number.
  static const std::vector<std::string> ops = {"== is exactly equal to",
                                               ">  is greater than",
                                               "<  is less than",
                                               ">= is greater than or equal to",
                                               "<= is less than or equal to",
                                               "#  is not equal to",
                                               "$  contains",
                                               "S  starts with",
                                               "E  ends with",
                                               "?  WILDCARD"};
  return ops;
}
const std::vector<std::string>& otherOperators() {
  // The first two characters of each entry here can stand in an expression as they are, so a new
  // entry must begin with a real operator, padded to two places.
  static const std::vector<std::string> ops = {"=  is equal to",
                                               ">  is greater than",
                                               "<  is less than",
                                               ">= is greater than or equal to",
                                               "<= is less than or equal to",
                                               "#  is not equal to"};
  return ops;
}

// SEARCHME: one call of the locate dialog.
class Locate {
 public:
  Locate(xbase::Runtime& rt, const Value& names, const Value& types, const Value& lengths)
      : rt_(rt), wa_(rt.areas->current()) {
    // The caller's description is used only if all three arguments are arrays; otherwise the
    // table's own structure is taken instead.
    if (names.isArray() && types.isArray() && lengths.isArray()) {
      const auto& n = *names.arr();
      const auto& t = *types.arr();
      const auto& l = *lengths.arr();
      // Ends at the shorter of names and types, or at the first name that is not text. The three
      // member vectors thus keep the same length, with type C and length 10 standing in for
      // unusable entries.
      for (size_t i = 0; i < n.size() && i < t.size(); ++i) {
        if (!n[i].isText()) break;
        names_.push_back(upperText(trimBoth(n[i].str())));
        types_.push_back(
            t[i].isText() && !t[i].str().empty()
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(t[i].str()[0])))
                : 'C');
        lengths_.push_back(i < l.size() && l[i].isNum() ? static_cast<int>(l[i].num()) : 10);
      }
    } else {
      for (const xbase::FieldDesc& f : wa_.structure()) {
        names_.push_back(f.name);
        types_.push_back(f.type);
        lengths_.push_back(f.width);
      }
    }
  }

  void run() {
    // The variables are created only when they do not exist yet, so values from an earlier search
    // survive into this call.
    if (!rt_.vars->exists("LF_CONT_")) setPublicVar(rt_, "LF_CONT_", Value::logic(false));
    if (!rt_.vars->exists("LK_FLD_")) setPublicVar(rt_, "LK_FLD_", Value::chr(""));
    if (!rt_.vars->exists("LK_LOOKR_")) setPublicVar(rt_, "LK_LOOKR_", Value::chr(""));
    setCursorOn(rt_, true);
    if (memVar(rt_, "LF_CONT_").logic() &&
        messYn(rt_, "Continue from last search ?", std::make_pair("Continue..", "New Search"))) {
      continueSearch();
      return;
    }
    for (;;) {
      // Taken again on each round, since this is the record outcome() goes back to when nothing is
      // found.
      start_ = wa_.recno();
      std::string cond;
      switch (chooseCondition(cond)) {
        case Step::Again: continue;
        case Step::End: return;
        case Step::Aborted: outcome(false, kUserAborted); return;
        case Step::Search: find(cond); return;
      }
    }
  }

 private:
  enum class Step { Search, Again, End, Aborted };

  // Steps 3 to 8: the kind of search and the condition text.
  Step chooseCondition(std::string& cond) {
    const int kind = menuV(rt_, "[Search for:]",
                           {"Field Contents Match      ", "Query match", "End of file",
                            "Beginning of File", "Deleted Records", "Memo contents", "Never Mind"});
    switch (kind) {
      case 1: return fieldCondition(cond);
      case 2: return queryCondition(cond);
      case 3:
      // These two kinds move the table themselves and need no scan. The mark for continuing is
      // cleared, so the next call starts with the menu.
      case 4:
        if (kind == 3) wa_.goBottom();
        else wa_.goTop();
        setPublicVar(rt_, "LF_CONT_", Value::logic(false));
        return Step::End;
      case 5: cond = "DELETED()"; return Step::Search;
      case 6: return memoCondition(cond);
      default: return Step::End;
    }
  }

  // A value put into the condition as a literal; nothing (after a message)
  // when no delimiter fits it.
  std::optional<std::string> literal(const std::string& v) {
    // Callers treat an empty result as a reason to ask again rather than search with a broken
    // condition.
    auto q = xbase::quoteLiteral(v);
    if (!q) msg(rt_, {Value::chr(xbase::kUnquotableValue)});
    return q;
  }

  Step fieldCondition(std::string& cond) {
    const int k = mChoice(rt_, textArray(names_), 5, 20, 20, 50, "[  Select Search Field  ] ");
    if (k <= 0 || k > static_cast<int>(names_.size())) return Step::Aborted;
    const std::string f = names_[size_t(k - 1)];
    const char type = types_[size_t(k - 1)];
    // At least one place, so that the entry field built from it is not empty.
    const int width = std::max(1, lengths_[size_t(k - 1)]);
    setPublicVar(rt_, "LK_FLD_", Value::chr(f));
    // Memo fields have their own dialog, so the user is sent back to the first menu.
    if (type == 'M') {
      msg(rt_, {Value::chr("Select 'Memo Contents' to Search this memo field")});
      return Step::Again;
    }
    int op = 1;
    // A logical field gets no operator menu; its condition is the field or its negation, decided
    // by the value typed.
    std::string entry = "=";
    if (type != 'L') {
      const auto& ops = type == 'C' ? characterOperators() : otherOperators();
      op = mChoice(rt_, textArray(ops), 5, 20, 16, 60, "[ Locate record where " + f + ": ] ");
      // Leaving the operator menu without a choice means the first entry, the test for equality.
      if (op <= 0 || op > static_cast<int>(ops.size())) op = 1;
      entry = ops[size_t(op - 1)];
    }
    const std::string opText = entry.substr(0, 2);
    Value v;
    std::string prompt;
    std::string picture;
    switch (type) {
      case 'C':
        // Blanks in the field's full width give the entry its length. The picture shows at most 65
        // of them at a time, so a field of 200 scrolls within the input.
        v = Value::chr(std::string(size_t(width), ' '));
        picture = "@S" + std::to_string(std::min(width, 65));
        prompt = op == 10 ? "WILDCARD match (*=any group of chars, ?=any single char) for " + f
                          : addSpace("Locate for " + f + " " + entry + "   ", 70);
        break;
      case 'N':
        v = Value::num(0);
        picture = edGPic(rt_, f);
        prompt = "Locate for " + f + " " + entry + "  : " + std::string(15, ' ');
        break;
      case 'L':
        v = Value::logic(false);
        prompt = "Locate for " + f + " =  :  ";
        break;
      default:  // a date
        v = Value::date(0);
        prompt = "Locate for " + f + " " + entry + "  :  ";
        break;
    }
    popRead(rt_, true, {FormInput{prompt, &v, picture}});
    if (lastKey(rt_) == key::Esc) return Step::Aborted;
    setPublicVar(rt_, "LK_LOOKR_", v);
    switch (type) {
      case 'C': {
        const std::string t = trimBoth(v.str());
        const std::string n = std::to_string(t.size());
        // The exact comparison keeps the blanks on the right, because the field's value is padded
        // to its width as well and == counts them. The other operators work on the trimmed text.
        auto q = literal(op == 1 ? v.str() : t);
        if (!q) return Step::Again;
        // For field CITY and the text Rome, operator 2 gives CITY> "Rome" and operator 7 gives
        // "Rome"$CITY, with the sought text on the left. The quotes are whichever delimiters fit
        // the value.
        if (op <= 6) cond = f + opText + *q;
        else if (op == 7) cond = *q + "$" + f;
        else if (op == 8) cond = "LEFT(" + f + "," + n + ")==" + *q;
        else if (op == 9) cond = "SUBST(TRIM(" + f + "),-" + n + ")==" + *q;
        else cond = "_WILDCARD(" + *q + "," + f + ")";
        break;
      }
      case 'N': {
        // The number goes into the condition as text inside val(), trimmed because it comes padded
        // on the left: 12.5 for AMOUNT gives AMOUNT > val("12.5").
        auto q = literal(trimBoth(xbase::strOf(v, rt_.sets)));
        if (!q) return Step::Again;
        cond = f + " " + opText + "val(" + *q + ")";
        break;
      }
      case 'L': cond = v.logic() ? f : "!" + f; break;
      default: {
        // The date is written out under the current settings and read back by ctod(), so the date
        // format has to be the same when the condition is evaluated.
        auto q = literal(xbase::dtoc(v.day(), rt_.sets));
        if (!q) return Step::Again;
        cond = f + " " + opText + "ctod(" + *q + ")";
        break;
      }
    }
    return Step::Search;
  }

  // The query builder; what it returns is the query in force.
  void runQueryBuilder() { setPublicVar(rt_, "QUERY_EXP", Value::chr(query(rt_))); }

  std::string currentQuery() {
    Value q = memVar(rt_, "QUERY_EXP");
    if (!q.isText()) {
      // Something other than text in the variable is replaced by an empty text, so that later
      // readers find a usable value.
      setPublicVar(rt_, "QUERY_EXP", Value::chr(""));
      return {};
    }
    return trimBoth(q.str());
  }

  Step queryCondition(std::string& cond) {
    // With a query in force the user may change it or use it as it is. Without one, refusing to
    // build ends the dialog, while leaving the builder empty goes back to the first menu.
    if (!currentQuery().empty()) {
      if (messYn(rt_, "Modify Query ?")) runQueryBuilder();
    } else {
      if (!messYn(rt_, "No query set .....BUILD ONE NOW?")) return Step::End;
      runQueryBuilder();
      if (currentQuery().empty()) return Step::Again;
    }
    // Catches a query that was emptied while being modified; there is nothing left to search for.
    if (currentQuery().empty()) return Step::End;
    // The condition names the variable instead of containing its text, so the query needs no
    // quoting of its own.
    cond = "EVALQ(QUERY_EXP)";
    return Step::Search;
  }

  Step memoCondition(std::string& cond) {
    std::vector<std::string> memos;
    std::vector<char> types(types_.begin(), types_.end());
    // Collects the memo fields into memos. With just one, its name is used without asking.
    if (srMfig(memos, names_, types) == 0) {
      msg(rt_, {Value::chr("No memo fields in this datafile.")});
      return Step::Again;
    }
    std::string name = memos[0];
    if (memos.size() > 1) {
      const int k = mChoice(rt_, textArray(memos), 2, 50, 9, 77, "Memo field to SEARCH");
      if (k <= 0 || k > static_cast<int>(memos.size())) return Step::Again;
      name = memos[size_t(k - 1)];
    }
    int op = mChoice(rt_, textArray({"$  contains", "E  is empty", "N  is not empty"}), 5, 20, 13,
                     60, "Locate record where memo " + name + ":");
    // Leaving this menu without a choice means a search for contents, as in the field search.
    if (op <= 0 || op > 3) op = 1;
    if (op == 2) {
      cond = "EMPTY(" + name + ")";
    } else if (op == 3) {
      cond = "!EMPTY(" + name + ")";
    } else {
      Value v = Value::chr(std::string(60, ' '));
      popRead(rt_, true, {FormInput{addSpace("Locate for " + name + " contains  : ", 70), &v, ""}});
      const std::string t = trimBoth(v.str());
      // A blank text gives nothing to look for, so the dialog starts over.
      if (t.empty()) return Step::Again;
      auto q = literal(t);
      if (!q) return Step::Again;
      setPublicVar(rt_, "LK_LOOKR_", Value::chr(t));
      cond = *q + "$" + name;
    }
    return Step::Search;
  }

  // The scan itself, from the top or on from the current record, with Esc
  // to stop it. True when a record was found (not when the scan was stopped).
  bool scan(const std::string* cond, bool* stopped) {
    ExactOff exact(rt_);
    EscWatch watch(rt_);
    plsWait(rt_, true, kLooking);
    bool found = false;
    try {
      // Limited to the try block, so the kept condition no longer sees the watch once the scan is
      // over. The watch is a local object and would otherwise be reached after its end.
      WatchScope scope(watch);
      if (cond) {
        // Compiled once, ahead of the scan, and not for each record. Since it stands inside the
        // try block, a text that does not compile is reported like a failing record.
        const xbase::Expr e = rt_.eval->compile(*cond);
        wa_.locate(locateCondition(rt_, e), xbase::parallelTests(rt_, e));
        found = wa_.found();
      } else {
        found = wa_.continueLocate();
      }
    } catch (const xbase::Error& e) {
      // A record the condition cannot be evaluated on (a damaged memo
      // file, a query that does not fit the table): the search ends there
      // and says why; the program goes on.
      plsWait(rt_, false);
      // Tells outcome() and continueSearch() that the reason has already been shown, so no second
      // message follows.
      failed_ = true;
      *stopped = true;
      msg(rt_, {Value::chr(kSearchFailed), Value::chr(e.description)});
      return false;
    }
    plsWait(rt_, false);
    *stopped = watch.stopped();
    // After an Esc the work area may report a match, because the condition answered true to end
    // the scan; that record does not count.
    return found && !*stopped;
  }

  void find(const std::string& cond) {
    bool stopped = false;
    const bool found = scan(&cond, &stopped);
    // The last key is asked as well as the watch, so an Esc taken elsewhere during the scan also
    // gives the message for a search broken off.
    outcome(found, stopped || lastKey(rt_) == key::Esc ? kUserAborted : kNoMatch);
  }

  // Step 9: stay on the match, or go back and say why not.
  void outcome(bool found, const char* why) {
    if (!found) {
      // Done before the message, so the table is back on its starting record whatever the reason.
      // The mark set below makes the next call offer to continue only after a match.
      wa_.go(start_);
      if (!failed_) msg(rt_, {Value::chr(why)});
    }
    setPublicVar(rt_, "LF_CONT_", Value::logic(found));
  }

  void continueSearch() {
    // Here the start is normally the previous match, so an unsuccessful continuation leaves the
    // user on it.
    start_ = wa_.recno();
    bool stopped = false;
    const bool found = scan(nullptr, &stopped);
    if (!found) {
      wa_.go(start_);
      if (!failed_) msg(rt_, {Value::chr(stopped ? kUserAborted : kNoMoreMatches)});
    }
    setPublicVar(rt_, "LF_CONT_", Value::logic(found));
    setCursorOn(rt_, false);
  }

  xbase::Runtime& rt_;
  xbase::WorkArea& wa_;
  std::vector<std::string> names_;
  std::vector<char> types_;
  std::vector<int> lengths_;
  uint32_t start_ = 0;
  bool failed_ = false;
};

}  // namespace

// SEARCHME
std::string searchMe(xbase::Runtime& rt, const Value& names, const Value& types,
                     const Value& lengths) {
  // The colour scheme is set up even when there is no table, in which case the call has no other
  // effect.
  ensureColourScheme(rt);
  if (!rt.areas || !rt.areas->current().used() || !rt.vars) return "";
  const ScreenState state = saveState(rt);
  Locate(rt, names, types, lengths).run();
  // The dialog decides whether the cursor is on afterwards. Its state is read before the saved
  // state returns and is then set again, as restoring would undo it.
  const bool cursor = cursorOn(rt);
  restoreState(rt, state);
  setCursorOn(rt, cursor);
  return "";
}

// SR_MFIG
int srMfig(std::vector<std::string>& memoFields, const std::vector<std::string>& fields,
           const std::vector<char>& types) {
  // Emptied first, so names from an earlier call do not mix with the new ones. The fields keep
  // their order, and the result is how many were found.
  memoFields.clear();
  for (size_t i = 0; i < fields.size() && i < types.size(); ++i)
    if (types[i] == 'M') memoFields.push_back(fields[i]);
  return static_cast<int>(memoFields.size());
}

// POPEX
std::string popEx(xbase::Runtime& rt, const std::string& skeleton, const std::string& title) {
  if (trimBoth(skeleton).empty()) return "";
  const std::string pattern = trimBoth(skeleton);
  std::vector<std::string> names;
  // A pattern that cannot be read counts as one without files, and both give an empty result
  // without opening a box.
  if (auto r = rt.env->glob(pattern); r.isOk())
    for (const xbase::DirEntry& e : r.value())
      if (!e.isDir && !e.isSpecial) names.push_back(e.name);
  if (names.empty()) return "";
  // Sorted without regard to case, so that names in mixed case stand together.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) <
             std::toupper(static_cast<unsigned char>(y));
    });
  });
  const size_t cut = pattern.find_last_of("/\\:");
  const std::string prefix = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  ensureColourScheme(rt);
  const ScreenState state = saveState(rt);
  const int n = static_cast<int>(names.size());
  // The box grows evenly around row 12. Five files give h = 3, top 9 and bottom 16, with six rows
  // inside; long lists stop at rows 2 and 22 and leave 19 rows.
  const int h = static_cast<int>(std::lround(n / 2.0));
  const int top = std::max(2, 12 - h);
  const int bottom = std::min(22, 12 + h + 1);
  const std::string box = makeBox(rt, top, 30, bottom, 50, dialog::popColour(rt));
  // Sixteen characters and the brackets fill columns 31 to 48, inside the box that ends at column
  // 50.
  say(rt, top, 31, "[" + title.substr(0, 16) + "]");
  setCursorOn(rt, false);
  // The pick is a position and is looked up in names, so the texts shown must stand in the same
  // order.
  const int k = xbase::achoice(rt, top + 1, 31, bottom - 1, 49, shownFileNames(names));
  unBox(rt, box);
  restoreState(rt, state);
  if (k <= 0 || k > n) return "";
  return prefix + names[size_t(k - 1)];
}

// FILEINFO
Value fileInfo(xbase::Runtime& rt, const std::string& name, int what) {
  const std::string path = rt.env->resolve(trimBoth(name));
  auto st = rt.env->stat(path);
  // A missing file and a directory both give an empty Value, which callers can tell from a size of
  // 0.
  if (!st.isOk() || st.value().isDir) return Value();
  const xbase::DirEntry& e = st.value();
  // 2 asks for the date and 3 for the time of the last change, both in local time. Any other
  // number gives the size in bytes.
  if (what == 2 || what == 3) {
    std::time_t t = static_cast<std::time_t>(e.mtime);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (what == 2)
      return Value::date(xbase::dayFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return Value::chr(buf);
  }
  return Value::num(static_cast<double>(e.size));
}

void registerLocateFunctions(xbase::Registry& r) {
  using Args = std::span<Value>;
  // Arguments left out arrive as empty Values, which are not arrays, so Locate then takes the
  // fields from the table.
  r.add("SEARCHME", 0, 3, [](xbase::Runtime& rt, Args a) {
    Value none;
    return Value::chr(searchMe(rt, a.size() > 0 ? a[0] : none, a.size() > 1 ? a[1] : none,
                               a.size() > 2 ? a[2] : none));
  });
  r.add("SMALLS", 1, 6, [](xbase::Runtime& rt, Args a) {
    auto text = [&](size_t i) {
      return a.size() > i && a[i].isText() ? a[i].str() : std::string();
    };
    auto arg = [&](size_t i) { return a.size() > i ? a[i] : Value(); };
    return Value::chr(smalls(rt, text(0), text(1), arg(2), text(3), arg(4), arg(5)));
  });
  r.add("IS_IT_TAG", 1, 1, [](xbase::Runtime&, Args a) {
    // The number is tested before the cast, because turning a negative one into an unsigned record
    // number would not be defined.
    return Value::logic(a[0].isNum() && a[0].num() >= 1 &&
                        isItTag(static_cast<uint32_t>(a[0].num())));
  });
  r.add("TAGIT", 1, 4, [](xbase::Runtime& rt, Args a) {
    auto arg = [&](size_t i) { return a.size() > i ? a[i] : Value(); };
    const std::string title = a.size() > 3 && a[3].isText() ? a[3].str() : "";
    return Value::logic(tagIt(rt, a[0], arg(1), arg(2), title));
  });
  r.add("PURGEM", 0, 2, [](xbase::Runtime& rt, Args a) {
    purgem(rt, a.size() > 0 && a[0].logic());
    return Value::logic(true);
  });
  r.add("EDITMEMO", 0, 7, [](xbase::Runtime& rt, Args a) {
    // A missing or non-numeric argument gives -1, the same value that is passed for the default
    // box. For the seventh argument it is raised to 0.
    auto num = [&](size_t i) {
      return a.size() > i && a[i].isNum() ? static_cast<int>(a[i].num()) : -1;
    };
    const std::string name = a.size() > 0 && a[0].isText() ? a[0].str() : "MEMO";
    // Fewer than five arguments: the default box.
    const bool box = a.size() >= 5;
    return Value::chr(editMemo(rt, name, box ? num(1) : -1, box ? num(2) : -1, box ? num(3) : -1,
                               box ? num(4) : -1, a.size() > 5 ? a[5].logic() : true,
                               std::max(0, num(6))));
  });
  r.add("POPEX", 1, 2, [](xbase::Runtime& rt, Args a) {
    const std::string skel = a[0].isText() ? a[0].str() : "";
    const std::string title = a.size() > 1 && a[1].isText() ? a[1].str() : "Select: ";
    return Value::chr(popEx(rt, skel, title));
  });
  r.add("FILEINFO", 1, 2, [](xbase::Runtime& rt, Args a) {
    if (!a[0].isText()) return Value();
    // Without a usable second argument the size is returned.
    const int what = a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].num()) : 1;
    return fileInfo(rt, a[0].str(), what);
  });
}

}  // namespace tl
