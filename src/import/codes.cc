/*
 * Lets the user pick a source code or category from a table, choose a modem speed and build a list
 * of file extensions, and registers two functions for expressions. The picks open their table in
 * an auxiliary work area and leave the caller's area selected again afterwards. Speed and
 * extension list live in the public variables C_RATE and C_EXT, and each dialog saves the settings
 * after changing them. CALC_DT later reads C_RATE back, so the speed chosen here decides its
 * result.
 */
#include "import/codes.h"

#include <span>
#include <vector>

#include "app/app_state.h"
#include "app/notices.h"
#include "app/settings.h"
#include "import/dates.h"
#include "import/extlist.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "ui/dialog.h"
#include "ui/term.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/registry.h"
#include "xbase/memvar.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Runtime;
using xbase::Value;

namespace {

// Puts the caller's work area back and closes the auxiliary table on every
// way out of the pick.
struct AuxArea {
  // The selected area is noted before the switch, since the destructor needs it to go back.
  explicit AuxArea(Runtime& rt) : rt(rt), previous(rt.areas->selected()) {
    rt.areas->select(kAuxArea);
  }
  // Selects the auxiliary area again first, because closeCurrent acts on whichever area is
  // selected by then.
  ~AuxArea() {
    rt.areas->select(kAuxArea);
    rt.areas->closeCurrent();
    rt.areas->select(previous);
  }
  Runtime& rt;
  int previous;
};

std::string fieldText(xbase::WorkArea& wa, const char* name) {
  const Value v = wa.get(name);
  return v.isText() ? v.str() : std::string();
}

}  // namespace

// The alias is the table name up to its first dot. If a different area already holds that alias,
// "AUX_" goes in front, so X.DBF opens as AUX_X.
void useAuxTable(Runtime& rt, const std::string& table) {
  std::string alias = table.substr(0, table.find('.'));
  if (xbase::WorkArea* other = rt.areas->find(alias); other && other != &rt.areas->current())
    alias = "AUX_" + alias;
  rt.areas->use(table, alias);
}

// GET_BBS
std::string getBbs(Runtime& rt, int kind) {
  xbase::ProcScope proc(rt.errors, "GET_BBS", 2);  // errors name its step 2, the open
  const bool bbs = kind == 1;
  AuxArea area(rt);
  xbase::WorkArea& wa = rt.areas->current();
  const char* table = bbs ? kBbsTable : kCategoryTable;
  rt.errors.guard([&] { useAuxTable(rt, table); });
  if (!wa.used()) return "??";
  if (bbs)
    wa.indexOn(
        kBbsKeyByCode,
        [&wa] { return Value::chr(fieldText(wa, "BBSCODE") + " " + fieldText(wa, "BBS")); },
        kBbsIndex);
  else
    wa.indexOn(
        kCategoryKey, [&wa] { return wa.get("CATALOG"); }, kCategoryIndex);

  // Both lists grow in step for the BBS table, so one index serves the row shown and its code; for
  // categories codes stays empty.
  std::vector<std::string> entries, codes;
  entries.reserve(wa.lastrec());
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    if (bbs) {
      std::string name = fieldText(wa, "BBS"), code = fieldText(wa, "BBSCODE");
      // Pads or cuts to a fixed width, so a row is 25 + 2 + 2 = 29 characters and the arrows line
      // up.
      name.resize(25, ' ');
      code.resize(2, ' ');
      entries.push_back(name + "->" + code);
      codes.push_back(code);
    } else {
      std::string cat = fieldText(wa, "CATALOG");
      cat.resize(15, ' ');
      entries.push_back(cat);
    }
  }
  if (entries.empty()) return "??";
  const std::string subject = bbs ? "BBS Source" : "Category";
  const int k = boxChoice(rt,
                          "Select A " + subject +
                              " Or ESC For <?"
                              "?>",
                          entries);
  if (k <= 0 || k > static_cast<int>(entries.size())) return "??";
  // The code of the chosen record itself: a ">" inside a BBS name must not
  // move where the code is read from.
  return bbs ? codes[k - 1] : entries[k - 1];
}

// Set Baud Rate
void setBaudRate(Runtime& rt) {
  const std::vector<std::string> speeds(std::begin(kModemSpeeds), std::end(kModemSpeeds));
  int k = 0;
  // Leaving the box without a choice just shows it again, so speeds[k - 1] is always in range.
  while (k <= 0 || k > static_cast<int>(speeds.size()))
    k = boxChoice(rt, "Modem Selection", speeds);
  rt.vars->declarePublic("C_RATE") = Value::chr(speeds[k - 1]);
  saveSettings(rt);
}

// Extension Includer
void extIncluder(Runtime& rt) {
  // Kept because each extension entered overwrites C_EXT at once; cancelling must bring back the
  // list from before the dialog.
  const Value kept = memVar(rt, "C_EXT");
  std::string list = kExtListStart, display = " ";
  for (;;) {
    const std::optional<std::string> answer =
        askUpper(rt, "Load Extension List", "Enter 3 Character Extensions:", 3);
    if (!answer) {
      rt.vars->declarePublic("C_EXT") = kept;
      break;
    }
    std::string ext = *answer;
    ext.resize(3, ' ');
    // A blank answer ends the entry and keeps the list; given straight away, it leaves only
    // kExtListStart.
    if (ext.find_first_not_of(' ') == std::string::npos) {
      rt.vars->declarePublic("C_EXT") = Value::chr(list);
      break;
    }
    list += extListEntry(ext);
    display += " " + ext;
    rt.vars->declarePublic("C_EXT") = Value::chr(list);
    rt.screen->say(21, 3, "Extensions Now Loaded -> " + display);
  }
  rt.screen->clearRegion(21, 0, 21, 79);
  saveSettings(rt);
}

void registerImportFunctions(xbase::Registry& r) {
  // STOD(text): a listing date or an eight-digit YYYYMMDD text as a date.
  r.add("STOD", 1, 1, [](Runtime&, std::span<Value> args) {
    return Value::date(args[0].isText() ? stodDate(args[0].str()) : 0);
  });
  // CALC_DT(size): the download time of a SIZE text at the modem speed.
  r.add("CALC_DT", 1, 1, [](Runtime& rt, std::span<Value> args) {
    if (!rt.areas || !rt.areas->current().used() || rt.areas->current().fieldIndex("DT") < 0) {
      if (rt.app) infos(rt, "Function Only Sums Standard Tollery Files.");
      return Value::logic(false);
    }
    const Value rate = memVar(rt, "C_RATE");
    const std::string size = args[0].isText() ? args[0].str() : std::string();
    // A C_RATE that is no known modem speed is passed on as 0 bytes per second.
    return Value::chr(downloadTime(size, isModemSpeed(rate) ? bytesPerSecond(rate.str()) : 0));
  });
}

}  // namespace tl
