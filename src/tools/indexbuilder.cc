/*
 * Lets the user compose an index key by picking fields from a list, view the records against it
 * and build an index from it. bldNdx makes one IndexBuilder per call, and its run() loops over a
 * menu whose choices share express_, descend_ and ndxName_: compose() fills in the key text,
 * create() turns it into an index and records the name, and run() returns that name. keyPart wraps
 * a picked field by its type so that the parts can be joined with + into one key. Indexes open on
 * the table are closed before the menu appears.
 */
#include "tools/indexbuilder.h"

#include <algorithm>
#include <memory>

#include "lists/database.h"
#include "tools/command_steps.h"
#include "tools/exprbuilder.h"
#include "tools/lookup.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/dialog_util.h"
#include "ui/helpers.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/input/achoice.h"
#include "xbase/input/menuto.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"
#include "xbase/strings.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

constexpr const char* kNoMemo = "Sorry - no memo fields in the index";
constexpr const char* kTooManyParts = "A key holds at most 20 fields";
constexpr const char* kKeyTooLong = "The key is longer than an index file holds (255 characters)";
constexpr const char* kPlainName = "Type a plain name: no path, drive or \"..\"";

std::string popCol(Runtime& rt) { return dialog::popColour(rt); }
std::string popMenu(Runtime& rt) { return dialog::popMenuColour(rt); }

// One run of the builder: the fields offered, the key composed so far, the
// order chosen and the last index built.
class IndexBuilder {
 public:
  // The caller's lists are used only when both arguments are arrays; otherwise the table's own
  // fields are offered. types_ is filled from names_ and must stay parallel to it, since compose()
  // looks up both with the same pick number.
  IndexBuilder(Runtime& rt, const Value& fields, const Value& fdesc)
      : rt_(rt), wa_(rt.areas->current()) {
    builderLoaded_ = isLoaded(rt, "BUILDEX()");
    if (fields.isArray() && fdesc.isArray()) {
      // Items that are blank or not character values are passed over, so a position in names_ can
      // differ from the one in the caller's arrays.
      for (const Value& v : *fields.arr())
        if (v.isChar() && !xbase::trimBoth(v.str()).empty())
          names_.push_back(xbase::trimBoth(v.str()));
      fields_ = fields;
      fdesc_ = fdesc;
    } else {
      for (int i = 0; i < wa_.fieldCount(); ++i) names_.push_back(wa_.field(i).name);
    }
    for (const std::string& n : names_) types_.push_back(typeOf(n));
  }

  std::string run();

 private:
  char typeOf(const std::string& name) {
    const int i = wa_.fieldIndex(name);
    if (i >= 0) return wa_.field(i).type;
    // A name that is not a field of the table is an expression of the caller.
    char t = 'U';
    // If the evaluation fails, t keeps 'U', and keyPart() then takes the name as it stands.
    rt_.errors.guard([&] { t = rt_.eval->eval(name).typeLetter(); });
    return t;
  }
  void showExpression();
  std::string compose();
  void create();
  void blankStatus() { clearRegion(rt_, 19, 2, 22, 77); }

  Runtime& rt_;
  xbase::WorkArea& wa_;
  bool builderLoaded_ = false;
  std::vector<std::string> names_;
  std::vector<char> types_;
  Value fields_, fdesc_;
  std::string express_;
  bool descend_ = false;
  std::string ndxName_;
  // Set by the Alt-E handler and read right after the list returns, to tell its stuffed Enter from
  // one the user typed.
  bool altPick_ = false;
};

// Rows 19 and 20: the key so far, 70 characters a row.
void IndexBuilder::showExpression() {
  // A key of 100 characters shows as 70 and 30; what lies past 140 stays in express_ but is not
  // shown. Padding each row to 70 wipes what a longer key left there.
  const std::string first = express_.substr(0, std::min<size_t>(70, express_.size()));
  const std::string second = express_.size() > 70 ? express_.substr(70, 70) : std::string();
  say(rt_, 19, 3, addSpace(first, 70));
  say(rt_, 20, 3, addSpace(second, 70));
}

std::string IndexBuilder::run() {
  ensureColourScheme(rt_);
  wa_.closeIndexes();
  // 0 stands for end of file: there is then no record to go back to, and both restores below are
  // skipped.
  const uint32_t record = wa_.eof() ? 0 : wa_.recno();
  const ScreenState state = saveState(rt_);
  const std::string screen = saveScreen(rt_, 0, 0, 24, 79);
  setCursorOn(rt_, false);
  // Screen, colour, cursor and record come back on every way out.
  struct Leave {
    Runtime& rt;
    xbase::WorkArea& wa;
    const ScreenState& state;
    const std::string& screen;
    uint32_t record;
    ~Leave() {
      restScreen(rt, 0, 0, 24, 79, screen);
      restoreState(rt, state);
      setCursorOn(rt, true);
      if (record != 0 && wa.used()) rt.errors.guard([&] { wa.go(record); });
    }
  } leave{rt_, wa_, state, screen, record};

  const BoxScheme scheme = boxScheme(rt_);
  bxx(rt_, Rect{0, 0, 24, 79}, standard(rt_), 0, 7, scheme.frame);
  makeBox(rt_, 1, 1, 8, 40, popCol(rt_), 0);
  say(rt_, 1, 5, "[Index Builder]");
  makeBox(rt_, 18, 1, 23, 78, popCol(rt_), 0);
  say(rt_, 18, 2, "Current Index Key Expression:");
  int choice = 1;
  for (;;) {
    setColour(rt_, popCol(rt_));
    showExpression();
    setColour(rt_, popMenu(rt_));
    xbase::Menu menu;
    menu.prompt(rt_, 2, 3, "Define Index Expression");
    menu.prompt(rt_, 3, 3, "Create Index File from Expression");
    menu.prompt(rt_, 4, 3, "View records against Expression");
    menu.prompt(rt_, 5, 3,
                descend_ ? "Toggle order: DESCENDING/ascending"
                         : "Toggle order: descending/ASCENDING");
    menu.prompt(rt_, 6, 3, "Quit");
    choice = menu.menuTo(rt_, choice);
    setColour(rt_, popCol(rt_));
    switch (choice) {
      case 1: express_ = compose(); break;
      case 2:
        if (!express_.empty()) create();
        break;
      case 3:
        if (!express_.empty()) {
          try {
            smalls(rt_, express_);
          } catch (const xbase::Error& e) {
            msg(rt_, {Value::chr("This key cannot be shown"), Value::chr(e.description)});
          }
          if (record != 0) rt_.errors.guard([&] { wa_.go(record); });
        }
        break;
      case 4: descend_ = !descend_; break;
      // Quit, and a menu left without a choice, end the run here.
      default: return ndxName_;
    }
  }
}

// SFIX_EXPRE: a new key from picked fields; "" when none was picked.
std::string IndexBuilder::compose() {
  xbase::KeyHandler before;
  if (builderLoaded_) {
    // The handler only raises a flag and stuffs Enter, which makes achoice return the highlighted
    // field; the expression builder is opened later, in the loop below.
    before = rt_.keys->setKey(key::alt('E'), [this](int, const xbase::WaitPlace&) {
      altPick_ = true;
      stuffKey(rt_, key::Enter);
    });
  }
  struct Unbind {
    Runtime& rt;
    bool bound;
    xbase::KeyHandler& before;
    ~Unbind() {
      if (bound) rt.keys->setKey(key::alt('E'), before);
    }
  } unbind{rt_, builderLoaded_, before};

  const std::string box = makeBox(rt_, 2, 42, 17, 78, popCol(rt_), 0);
  say(rt_, 2, 43, "[Index Expression Builder]");
  say(rt_, 14, 43, std::string(35, '\xC4'));
  say(rt_, 15, 43, "Enter to select , Esc to quit or");
  if (builderLoaded_) say(rt_, 16, 43, "Alt-E to build complex expression");
  std::vector<std::string> parts;
  // The old key is dropped as soon as composing starts, so leaving the list without a pick leaves
  // no key at all.
  express_.clear();
  int at = 1;
  for (;;) {
    showExpression();
    // Cleared before each pick, or a plain Enter after an Alt-E pick would open the expression
    // builder too.
    altPick_ = false;
    xbase::AchoiceOptions opt;
    opt.initial = at;
    const int pick = xbase::achoice(rt_, 4, 44, 13, 69, names_, opt);
    if (pick == 0) break;
    at = pick;
    const char type = types_[pick - 1];
    if (type == 'M') {
      msg(rt_, {Value::chr(kNoMemo)});
      continue;
    }
    if (static_cast<int>(parts.size()) >= kMaxKeyParts) {
      msg(rt_, {Value::chr(kTooManyParts)});
      continue;
    }
    std::string name = names_[pick - 1];
    if (altPick_ && builderLoaded_) {
      name = buildEx(rt_, "Complex Index Expression", name, false, fields_, fdesc_);
      if (xbase::trimBoth(name).empty()) continue;
    }
    parts.push_back(keyPart(name, type));
    // The key is rebuilt from all its parts: a character field NAME followed by a numeric field
    // AGE gives NAME+nbr2str(AGE).
    express_.clear();
    for (size_t i = 0; i < parts.size(); ++i) express_ += (i ? "+" : "") + parts[i];
  }
  unBox(rt_, box);
  return express_;
}

// SFIX_CREAT: asks for the name and builds the index file.
void IndexBuilder::create() {
  const std::string keyText = descend_ ? "DESCEND(" + express_ + ")" : express_;
  wa_.setOrder(0);
  // The DESCEND() wrapper counts too: its 9 characters leave 246 of the 255 for the expression of
  // a descending key.
  if (keyText.size() > kMaxKeyText) {
    msg(rt_, {Value::chr(kKeyTooLong)});
    return;
  }
  if (!messYn(rt_, "Create this index now ? ", std::nullopt, 10, 27)) return;
  // The key must compile and give a value on the table before a file is made.
  xbase::Expr compiled;
  try {
    compiled = rt_.eval->compile(keyText);
  } catch (const xbase::Error& e) {
    msg(rt_, {Value::chr("This key cannot be built"), Value::chr(e.description)});
    return;
  }
  std::string name;
  Value input = Value::chr(std::string(8, ' '));
  for (;;) {
    popRead(rt_, false, {FormInput{"Name of index: ", &input, "@!"}});
    name = input.str();
    // Only the part before the first dot counts, and blanks are taken out, so MY KEY.X becomes
    // MYKEY. A name starting with a dot ends up empty and meets the blank-name question below.
    if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    // Asked again, the input is as wide as before, so a longer name fits.
    input = Value::chr(addSpace(name, 8));
    if (name.find_first_of("/\\:") != std::string::npos) {
      msg(rt_, {Value::chr(kPlainName)});
      continue;
    }
    if (name.empty()) {
      if (messYn(rt_, "You've left the name blank - abort ?")) {
        ndxName_.clear();  // the result names the last naming's outcome
        return;
      }
      continue;
    }
    // A refused overwrite asks for the name again; the build is reached with a new name or a
    // confirmed overwrite.
    if (rt_.env->exists(name + xbase::kIndexExt)) {
      if (messYn(rt_, "That index exists - overwrite ?")) break;
      continue;
    }
    break;
  }
  blankStatus();
  say(rt_, 19, 3,
      "Creating Index      :" + name +
          (descend_ ? "           (DESCENDING ORDER)" : "           (ASCENDING ORDER )"));
  const bool progress = messYn(rt_, "View progress ? (takes a little longer)");
  // The progress is counted around the key's evaluation, so the file's header
  // records only the plain key text.
  const uint32_t total = wa_.lastrec();
  // Held by shared pointer so that copies of the key function see the same last percentage. -1
  // matches no percentage, so the first record evaluated is sure to draw.
  auto shown = std::make_shared<int>(-1);
  xbase::Evaluator* ev = rt_.eval;
  xbase::KeyFn keyFn = [ev, compiled] { return ev->eval(compiled); };
  if (progress) {
    say(rt_, 20, 3, "Percent complete : ");
    keyFn = [this, ev, compiled, total, shown] {
      if (total > 0) {
        // The product is taken in 64 bits: record 50,000,000 times 100 is 5,000,000,000, beyond 32
        // bits. Record 150 of 600 gives 25.
        const int pct =
            static_cast<int>(std::min<uint64_t>(100, uint64_t(wa_.recno()) * 100 / total));
        // Drawing only when the whole percentage changes spares a screen update for each record.
        if (pct != *shown) {
          *shown = pct;
          say(rt_, 20, 25, std::to_string(pct) + "%");
          rt_.keys->nextKey();  // shows the screen
        }
      }
      return ev->eval(compiled);
    };
  }
  try {
    wa_.indexOn(keyText, keyFn, name + xbase::kIndexExt);
  } catch (const xbase::Error& e) {
    blankStatus();
    wa_.closeIndexes();
    msg(rt_, {Value::chr("The index was not built"), Value::chr(e.description)});
    return;
  }
  blankStatus();
  wa_.closeIndexes();
  // The new index is opened again by itself, so the table ends up ordered by it and by no other.
  wa_.setIndex({name + xbase::kIndexExt});
  wa_.goTop();
  blankStatus();
  ndxName_ = name;
}

}  // namespace

// Gives each type a form that sorts usefully as text: dtos() puts the year first, then month and
// day, so dates sort in time order, and F sorts before T for logicals. Other type letters, 'U'
// among them, are treated like a character field.
std::string keyPart(const std::string& name, char type) {
  switch (type) {
    case 'D': return "dtos(" + name + ")";
    case 'N': return "nbr2str(" + name + ")";
    case 'L': return "iif(" + name + ",\"T\",\"F\")";
    case 'M': return {};
    default: return name;
  }
}

std::string bldNdx(Runtime& rt, const Value& fields, const Value& fdesc) {
  if (!rt.areas->current().used()) return {};
  xbase::ProcScope scope(rt.errors, "BLDNDX");
  return IndexBuilder(rt, fields, fdesc).run();
}

// Building and opening are handed over as two functions, which newIndexFirst combines with its own
// steps.
void newIndex(Runtime& rt) {
  newIndexFirst(
      rt, [](Runtime& r) { return bldNdx(r); }, [](Runtime& r) { tlOpenEm(r); });
}

void registerIndexBuilder(xbase::Registry& r) {
  r.add("SFIX_V", 0, 2, [](Runtime&, std::span<Value>) { return Value::chr(""); });
  // A missing argument becomes an empty Value, which is no array, so the constructor falls back to
  // the table's own fields.
  r.add("BLDNDX", 0, 2, [](Runtime& rt, std::span<Value> a) {
    return Value::chr(bldNdx(rt, a.size() > 0 ? a[0] : Value(), a.size() > 1 ? a[1] : Value()));
  });
}

}  // namespace tl
