#include "shell/shell.h"

#include <new>

#include <algorithm>
#include <cmath>
#include <span>

#include "app/app_state.h"
#include "app/errorsys.h"
#include "app/install.h"
#include "app/notices.h"
#include "app/settings.h"
#include "app/status.h"
#include "import/codes.h"
#include "lists/blddbf.h"
#include "maint/duplicates.h"
#include "maint/tally.h"
#include "shell/commands.h"
#include "tools/exprbuilder.h"
#include "tools/indexbuilder.h"
#include "tools/labels.h"
#include "tools/lister.h"
#include "tools/locate.h"
#include "tools/query.h"
#include "ui/box.h"
#include "ui/colour.h"
#include "ui/dialog.h"
#include "ui/helpers.h"
#include "ui/menu.h"
#include "ui/screen_helpers.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/memvar.h"
#include "xbase/output/output.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;

namespace {

// The credit lines are this program's own.
constexpr const char* kTitleCredit1 = "A librarian for the file lists of your BBSes";
constexpr const char* kTitleCredit2 = "Load, browse, query, tally, plan your calls";
constexpr const char* kSplashCredit =
    "  Keeps the file listings of your bulletin boards in order, off-line.  ";

// The splash banners: the product name in block letters (UTF-8 here,
// code page 437 on the screen).
const char* const kBanner1[8] = {
    "▄▄▄▄▄▄▄▄   ▄▄▄▄▄▄   ▄▄        ▄▄",       "████████▒ ██▒▒▒▒██  ██▒       ██▒",
    " ▒▒██▒▒▒▒ ██▒   ██▒ ██▒       ██▒",      "   ██▒    ██▒   ██▒ ██▒       ██▒",
    "   ██▒    ██▒   ██▒ ██▒       ██▒",      "   ██▒    ██▒   ██▒ ██▒       ██▒",
    "   ██▒     ██████▒▒ ████████  ████████", "    ▒▒      ▒▒▒▒▒▒   ▒▒▒▒▒▒▒▒  ▒▒▒▒▒▒▒▒",
};
const char* const kBanner2[8] = {
    "▄▄▄▄▄▄▄▄  ▄▄▄▄▄▄▄   ▄▄    ▄▄",  "██▒▒▒▒▒▒▒ ██▒▒▒▒██  ██▒   ██▒",
    "██▒       ██▒   ██▒  ██  ██▒▒", "██████    ███████▒▒   ████▒▒",
    "██▒▒▒▒▒   ██▒▒██▒▒     ██▒▒",   "██▒       ██▒  ██      ██▒",
    "████████  ██▒   ██     ██▒",    " ▒▒▒▒▒▒▒▒  ▒▒    ▒▒     ▒▒",
};

// The closing box.
const std::vector<std::string> kClosingLines = {
    "   TOLLERY PROFESSIONAL LIBRARIAN",
    "",
    "   Your file lists are saved in this directory.",
    "   Open them again with File, Open Database;",
    "   load new listings with File, Load Text File.",
    "   Happy calling, and may every download finish.",
    "",
    "   Thank you for using Tollery.",
};

xbase::Screen& scr(xbase::Runtime& rt) { return *rt.screen; }

void cursor(xbase::Runtime& rt, bool on) {
  scr(rt).setCursor(on ? xbase::CursorShape::Normal : xbase::CursorShape::None);
}

// A character memory variable, or `def` when it is missing or not text.
std::string varText(xbase::Runtime& rt, const char* name, const std::string& def) {
  const Value* v = rt.vars->find(name);
  return v && v->isChar() ? v->str() : def;
}
// A numeric memory variable, or `def` when it is missing, not a number or
// outside [lo, hi] (a hand-edited settings file may hold anything).
int varNum(xbase::Runtime& rt, const char* name, int def, int lo, int hi) {
  const Value* v = rt.vars->find(name);
  if (!v || !v->isNum() || !std::isfinite(v->num()) || v->num() < lo || v->num() > hi) return def;
  return static_cast<int>(v->num());
}

// The main procedure's own variables and the menu it runs.
struct MainState {
  PullDownMenu menu;
  int hopt = 1;
  int vopt = 0;
  bool goHome = false;
};

}  // namespace

void paintTl(xbase::Runtime& rt) {
  packit(rt);
  scr(rt).setColor(varText(rt, "C_NORMCOL", kColourDefaults.normCol));
  scr(rt).setColor("w/b+,W/N+");
  bxx(rt, Rect{9, 17, 13, 64}, scr(rt).standardAttr(), 3, varNum(rt, "C_SHADATT", 7, 0, 255),
      std::string(9, ' '));
  scr(rt).say(10, 18, kTitleLine);
  cntr(rt, Value::num(11), Value::chr(kTitleCredit1), {}, 2);
  cntr(rt, Value::num(12), Value::chr(kTitleCredit2), {}, 2);
  scr(rt).setColor(varText(rt, "C_NORMMENU", kColourDefaults.normMenu));
}

bool scrLogo(xbase::Runtime& rt) {
  xbase::Screen& s = scr(rt);
  s.setColor("B/W,n+/R,,r/b");
  s.clear();
  for (int i = 0; i < 8; ++i) s.say(3 + i, 1, xbase::cp437(kBanner1[i]));
  s.setColor("R/W+");
  s.say(11, 1, kSplashCredit);
  s.setColor("B/W,n+/R,,r/b");
  for (int i = 0; i < 8; ++i) s.say(15 + i, 1, xbase::cp437(kBanner2[i]));
  s.setColor("R*/W+");
  s.say(23, 36, "Professional");
  rt.keys->inkey(5.0);
  s.setColor("W/B");
  s.clear();
  return true;
}

namespace {

// Creates the auxiliary tables that are missing, each with its index file:
// the category table first, then the BBS names table. A table that exists
// is left alone, even without its index (the commands that use it rebuild
// the index every time).
void makeAuxiliaryTables(xbase::Runtime& rt) {
  xbase::WorkAreas& areas = *rt.areas;
  auto make = [&](const char* file, const char* fields, const char* key, const char* index) {
    if (rt.env->exists(file)) return;
    rt.errors.guard([&] {
      areas.closeCurrent();
      if (rt.env->exists(file)) rt.env->remove(rt.env->resolve(file));  // a retry's half
      if (!bldDbf(rt, file, fields)) return;
      xbase::Expr e = rt.eval->compile(key);
      areas.current().indexOn(
          key, [&rt, e] { return rt.eval->eval(e); }, index);
    });
  };
  make("FILETYPE.TLF", "Catalog,C,15", "CATALOG", "FILETYPE.NDF");
  areas.closeAll();
  rt.errors.setLine(6);
  make("BCODE.TLF", "BBS,C,25:BBSCODE,C,2", "BBS+\" \"+BBSCODE", "BCODE.NDF");
  // The new BBS names table is closed too: left open in the first work
  // area, it would open read-only for its editor, which uses it in an area
  // of its own without closing the others.
  areas.closeAll();
}

// Start-up, in its order: run-time settings, the settings file or the
// default colours, the splash, the shared variables, the auxiliary tables,
// the menu, the fixed screen, the program-cancel key off.
void startUp(xbase::Runtime& rt, MainState& ms) {
  AppState& app = appState(rt);
  xbase::Screen& s = scr(rt);
  // The error messages name the start-up step as the line.
  auto step = [&rt](int n) { rt.errors.setLine(n); };
  step(1);
  cursor(rt, false);
  rt.sets.confirm = false;
  rt.sets.bell = false;
  rt.sets.scoreboard = false;
  rt.sets.typeahead = 50;
  rt.keys->setTypeahead(50);
  // Scratch files that a stopped run left (a load, a PACK, a settings save
  // cut short) are the program's own: they go before anything is offered.
  (void)rt.env->removeScratchFiles("");

  step(2);
  if (!rt.env->exists(kSettingsFile)) initSup(rt);
  else loadSettings(rt);

  step(3);
  s.clear();
  scrLogo(rt);

  step(4);
  for (const char* name : {"C_BBS", "C_CAT", "C_RATE", "C_EXT"}) rt.vars->declarePublic(name);
  app.theDbf = Value::logic(false);

  step(5);
  makeAuxiliaryTables(rt);

  step(7);
  cursor(rt, true);
  s.clear();

  step(8);
  rt.vars->assign("C_BBS", Value::chr(""));
  rt.vars->declarePublic("QUERY_EXP") = Value::chr("");
  app.txtName.clear();
  app.dbfName.clear();
  app.clearDatabase();

  step(9);
  menuSetup(rt, ms.menu);

  step(10);
  const PdmConfig cfg = ms.menu.config.value_or(PdmConfig{});
  std::string old = s.setColor(cfg.patternColour);
  s.fill(1, 0, 20, 79, xbase::Cell{static_cast<uint8_t>(cfg.patternChar), s.standardAttr()});
  s.setColor(ms.menu.colours.empty() ? std::string("N/W") : ms.menu.colours[0]);
  s.clearEol(cfg.barRow, 0);
  s.setColor(cfg.messageColour);
  s.clearEol(cfg.helpRow, 0);
  s.say(cfg.helpRow, 0, cfg.legend);
  s.setColor(old);

  step(11);
  rt.sets.cancel = false;
  step(12);
  packit(rt);
  step(13);
}

// Runs one menu command; an error that no guard took care of goes to its
// handler here, and the menu comes back unless the handler ended the program.
void runCommand(xbase::Runtime& rt, int item) {
  try {
    dispatch(rt, item);
    // Appended records wait in memory until a buffer fills: write them once
    // the command is done, so the files on disk are current between commands.
    if (rt.areas) rt.areas->flushAll();
  } catch (const CommandEnded& ended) {
    // A damaged file ended the command inside one of its guards: the
    // handler has told the user; what it read from is closed now.
    endDamagedCommand(rt, ended);
  } catch (xbase::Error& e) {
    handleUnguarded(rt, e);
  } catch (const std::bad_alloc&) {
    // Memory ran out in the middle of a command: its scratch files are gone
    // with the unwinding, and the handler tells of it as of any error.
    xbase::Error e(xbase::ErrorClass::Misc, "not enough memory", "MEMORY");
    handleUnguarded(rt, e);
  }
}

void mainLoop(xbase::Runtime& rt, MainState& ms) {
  const int helpRow = ms.menu.config ? ms.menu.config->helpRow : 20;
  while (!ms.goHome) {
    ms.hopt = 1;
    ms.vopt = 0;
    std::string svPanel = boxSave(rt, helpRow, 0, helpRow, 79);
    int pdsel = 1;
    while (pdsel != 0) {
      paintTl(rt);
      stats(rt);
      pdsel = menuPd(rt, ms.menu, ms.hopt, ms.vopt);
      if (pdsel == 28) {
        MessageBoxOptions opt;
        opt.buttons = {"Yes", "No"};
        if (boxMsg(rt, MessageText(kExitQuestion), opt) == 1) {
          ms.goHome = true;
          break;
        }
      } else if (pdsel > 0) {
        runCommand(rt, pdsel);
      }
    }
    boxRest(rt, svPanel);
  }
}

void shutDown(xbase::Runtime& rt) {
  xbase::Screen& s = scr(rt);
  infos(rt, kClosingLines);
  cursor(rt, true);
  s.setColor("");
  s.clear();
  rt.out->setAlternateFile("");
  rt.areas->closeAll();
  if (rt.env->exists(kScratchFile)) rt.env->remove(rt.env->resolve(kScratchFile));
}

}  // namespace

void installShell(xbase::Runtime& rt) {
  installApp(rt);
  // Everything else an expression text may call: the command folders'
  // functions, one line per folder or tool.
  registerListerFunctions(*rt.functions);
  registerImportFunctions(*rt.functions);
  registerExprBuilder(*rt.functions);
  registerLocateFunctions(*rt.functions);
  registerTallyFunctions(*rt.functions);
  registerDuplicateFunctions(*rt.functions);
  registerQueryFunctions(*rt.functions);
  registerIndexBuilder(*rt.functions);
  registerLabelFunctions(*rt.functions);
}

void tl5(xbase::Runtime& rt) {
  xbase::ProcScope scope(rt.errors, "TL5");
  MainState ms;
  try {
    startUp(rt, ms);
  } catch (xbase::Error& e) {
    // Without the start-up's tables and menu the program cannot go on: a
    // handler that lets the error stand still ends the run here.
    handleUnguarded(rt, e);
    throw xbase::ProgramEnd{handlerMessage(e), 1};
  } catch (const CommandEnded& ended) {
    throw xbase::ProgramEnd{ended.message, 1};
  }
  // An error outside any command (painting the panel, say) goes to its
  // handler too; unless that ends the program, the menu comes back.
  for (;;) {
    try {
      mainLoop(rt, ms);
      break;
    } catch (xbase::Error& e) {
      handleUnguarded(rt, e);
    } catch (const CommandEnded& ended) {
      endDamagedCommand(rt, ended);
    }
  }
  shutDown(rt);
}

}  // namespace tl
