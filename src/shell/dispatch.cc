/*
 * Runs a menu item by number through a set of replaceable procedure slots. commands() builds the
 * set once, with the slots wireCommands() fills, and dispatch() looks up the slot for the item,
 * checks its preconditions and calls it. An empty slot leads to a notice or, for zapping and
 * reindexing, to the work area's own method. Most calls go through inProc(), which names the
 * procedure for error messages. Commands that change the table or its index list are followed here
 * by the step that opens the indexes again.
 */
#include "shell/dispatch.h"

#include "import/codes.h"
#include "import/loadin.h"
#include "lists/database.h"
#include "shell/app_state.h"
#include "shell/shell.h"
#include "tools/query.h"
#include "tools/viewer.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/memvar.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;

namespace {

// Wires the commands of this build: one line per procedure.
void wireCommands(Commands& c) {
  // A slot may be left out of this list: dispatch() tests a slot before it calls it.
  c.getFile = [](xbase::Runtime& rt, const std::string& title) { return getFile(rt, title); };
  c.makeTl = [](xbase::Runtime& rt) { makeTl(rt); };
  c.getTxtf = getTxtf;
  c.loadIn = loadIn;
  c.dbfDel = [](xbase::Runtime& rt) { dbfDel(rt); };
  c.zap = zapDatabase;
  c.reindex = reindexDatabase;
  c.tlOrder = tlOrder;
  c.tlOpenEm = tlOpenEm;
  c.setBaud = setBaudRate;
  c.extIncluder = extIncluder;
  c.query = [](xbase::Runtime& rt) { return query(rt); };
  c.fileRead = [](xbase::Runtime& rt, int t, int l, int b, int r) { fileRead(rt, t, l, b, r); };
}

// The prompts of the menu items, for the notice of a command not built yet.
const char* const kItemNames[29] = {
    "",
    "Open Database",
    "Make Database",
    "Add Records",
    "Copy Records",
    "",
    "Load Text File",
    "",
    "Delete Database(s)",
    "Zap Database",
    "(Reindex)",
    "Set Index Order",
    "New Index",
    "Global Update",
    "Browse Edit",
    "Vertical Edit",
    "Remove Duplicates",
    "Query Builder",
    "Print Lists",
    "Format/Print Labels",
    "Tally Downtimes",
    "Want Lists Builder",
    "Global Mark-Delete",
    "View Files",
    "Set Baud Rate",
    "BBS Names Database",
    "Category Database",
    "Extension Includer",
    "Exit Tollery",
};

// Runs a command's procedure under its name, so that an error inside it is
// reported as arising there ("Proc GET_FILE line 0, ...").
template <class F>
decltype(auto) inProc(xbase::Runtime& rt, const char* name, F&& f) {
  // The scope object must have a name, so that it lives until f() has returned. The result of f()
  // is passed on as it is, and f() may also return nothing, so the same helper serves both kinds
  // of procedure.
  xbase::ProcScope scope(rt.errors, name);
  return f();
}

// The array is made at its full length and filled by index, so element i matches items[i]; no
// items give an array of length 0.
Value textArray(const std::vector<std::string>& items) {
  Value a = Value::newArray(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*a.arr())[i] = Value::chr(items[i]);
  return a;
}

// An empty text is stored like any other, which is how verticalEdit() clears the query.
void setQuery(xbase::Runtime& rt, const std::string& q) {
  rt.vars->declarePublic("QUERY_EXP") = Value::chr(q);
}

// Puts SET DELETED back as it was on every way out of a command.
struct DeletedOn {
  explicit DeletedOn(xbase::Runtime& rt) : rt(rt) { rt.sets.deleted = true; }
  ~DeletedOn() { rt.sets.deleted = false; }
  xbase::Runtime& rt;
};

// Hides the cursor while the object lives and leaves it in the Normal shape. The runtime must have
// a screen throughout, as both ends use it.
struct CursorOff {
  explicit CursorOff(xbase::Runtime& rt) : rt(rt) {
    rt.screen->setCursor(xbase::CursorShape::None);
  }
  ~CursorOff() { rt.screen->setCursor(xbase::CursorShape::Normal); }
  xbase::Runtime& rt;
};

// Item 15: the view port over every field of the open table, editable.
void verticalEdit(xbase::Runtime& rt, Commands& c) {
  xbase::WorkArea& wa = rt.areas->current();
  setQuery(rt, "");
  wa.goTop();
  const int n = wa.fieldCount();
  // The parallel arrays handed to the view port have one element per field, so blanks holds n
  // empty texts to match names.
  std::vector<std::string> names, blanks(n);
  for (int i = 0; i < n; ++i) names.push_back(wa.field(i).name);
  Value fedit = Value::newArray(n);
  for (int i = 0; i < n; ++i) (*fedit.arr())[i] = Value::logic(true);
  // Each entry is a label, a semicolon and an expression text. The function names must match the
  // registered ones, as DUMPRECS and SUM_DT are in the maint registration functions.
  Value others = textArray({"1 Reports;LISTER()", "2 Display Download Times;SUM_DT()",
                            "3 Remove Duplicates;DUMPRECS()"});
  inProc(rt, "VIEWPORT", [&] {
    c.viewPort(rt, true, textArray(names), textArray(names), textArray(blanks), textArray(blanks),
               textArray(blanks), others, fedit);
  });
  setQuery(rt, "");
  // The area is fetched anew instead of reusing wa, so this holds even if the view port left
  // another area selected or no table open.
  if (rt.areas->current().used()) rt.areas->current().goTop();
}

// Item 3, after the append tool: the database is opened again with its
// indexes, so the status panel and the index list stay true.
void reopenAfterAppend(xbase::Runtime& rt, Commands& c) {
  AppState& app = appState(rt);
  if (app.dbfName.empty() || !rt.areas->current().used()) return;
  rt.errors.guard([&] { rt.areas->use(tableFileOf(rt, app.dbfName)); });
  // Whether the opening worked is read from the work area; without a table there is nothing to
  // attach indexes to.
  if (!rt.areas->current().used()) return;
  // Without the TL_OPENEM procedure only the index named after the database is attached: for a
  // dbfName of LIST that is LIST.NTX, if it exists. The pointer then goes to the first record in
  // that index's order.
  if (c.tlOpenEm) {
    inProc(rt, "TL_OPENEM", [&] { c.tlOpenEm(rt); });
  } else if (rt.env->exists(app.dbfName + ".NTX")) {
    rt.areas->current().setIndex({app.dbfName + ".NTX"});
    rt.areas->current().goTop();
  }
}

// True when the item's procedures exist; otherwise says so.
bool available(xbase::Runtime& rt, int item, bool built) {
  if (!built) infos(rt, notAvailableNotice(item));
  return built;
}

}  // namespace

Commands& commands() {
  // The lambda runs on the first call only. Later calls return the same object, so a slot assigned
  // through the reference stays in force for the rest of the run.
  static Commands c = [] {
    Commands k;
    wireCommands(k);
    return k;
  }();
  return c;
}

std::vector<std::string> notAvailableNotice(int item) {
  // The table has an unused entry 0, so the item number is the index. The range test keeps other
  // numbers away from it.
  std::string name = item >= 1 && item <= 28 ? kItemNames[item] : "This command";
  return {"", name + ": this command is not available yet.", ""};
}

void dispatch(xbase::Runtime& rt, int item) {
  AppState& app = appState(rt);
  Commands& c = commands();
  // Settled once for items 10 to 22, ahead of the slot tests, so those cases need not ask again.
  // Items 3 and 4 ask for themselves below.
  if (item >= 10 && item <= 22 && !app.isFOpen) {
    infos(rt, kNeedDbf);
    return;
  }
  xbase::WorkAreas& areas = *rt.areas;
  switch (item) {
    case 1:
      if (!available(rt, item, bool(c.getFile))) return;
      // Closing comes after the slot test, so the open tables stay open when there is no picker to
      // choose another.
      areas.closeAll();
      inProc(rt, "GET_FILE", [&] { return c.getFile(rt, "Select a Database"); });
      return;
    case 2:
      if (available(rt, item, bool(c.makeTl))) inProc(rt, "MAKE_TL", [&] { c.makeTl(rt); });
      return;
    case 3:
      if (!app.isFOpen) {
        infos(rt, kNeedDbf);
        return;
      }
      if (!available(rt, item, bool(c.appendIt))) return;
      inProc(rt, "APPENDIT", [&] { c.appendIt(rt); });
      reopenAfterAppend(rt, c);
      return;
    case 4: {
      if (!app.isFOpen || !areas.current().used() || areas.current().lastrec() == 0) {
        infos(rt, kCopyRefused);
        return;
      }
      if (!available(rt, item, bool(c.copyItOut))) return;
      // Made after the refusals and kept to the end of the block, so the setting covers the copy
      // alone. The braces of this case are needed because a later case label may not jump past an
      // initialised object.
      DeletedOn deleted(rt);
      inProc(rt, "COPYITOUT", [&] { c.copyItOut(rt); });
      return;
    }
    case 6:
      // Both procedures are required before the user is asked for a file, since picking one is of
      // no use without the load.
      if (!available(rt, item, c.getTxtf && c.loadIn)) return;
      if (inProc(rt, "GET_TXTF", [&] { return c.getTxtf(rt); }))
        inProc(rt, "LOADIN", [&] { c.loadIn(rt); });
      return;
    case 8:
      if (available(rt, item, bool(c.dbfDel))) inProc(rt, "DBF_DEL", [&] { c.dbfDel(rt); });
      return;
    case 9:
      if (!available(rt, item, bool(c.getFile))) return;
      if (inProc(rt, "GET_FILE", [&] { return c.getFile(rt, "Select A Database To Zap"); })) {
        // Reached only when the picker returned true, so leaving it otherwise zaps nothing. The
        // zap runs outside the GET_FILE scope.
        if (c.zap)
          c.zap(rt);
        else
          areas.current().zap();
      }
      return;
    case 10:
      // No notice here: without a slot the work area reindexes itself, and with no table in use
      // nothing happens.
      if (c.reindex)
        c.reindex(rt);
      else if (areas.current().used())
        areas.current().reindex();
      return;
    case 11:
      if (available(rt, item, bool(c.tlOrder))) inProc(rt, "TL_ORDER", [&] { c.tlOrder(rt); });
      return;
    case 12: {
      if (!available(rt, item, c.bldNdx && c.tlOpenEm)) return;
      std::string name = inProc(rt, "BLDNDX", [&] { return c.bldNdx(rt); });
      // An empty name means no index was built. Otherwise the new name goes to the front of the
      // list and order 1 makes it the controlling one; both must be set before TL_OPENEM runs.
      // With A and B in the list, a new C gives C, A, B.
      if (!name.empty()) {
        app.pushIndex(name + xbase::kIndexExt);
        app.ndxOrder = 1;
        inProc(rt, "TL_OPENEM", [&] { c.tlOpenEm(rt); });
      }
      return;
    }
    case 13:
      if (available(rt, item, bool(c.globRep))) inProc(rt, "GLOBREP", [&] { c.globRep(rt); });
      return;
    case 14:
      if (available(rt, item, bool(c.editDb))) inProc(rt, "EDITDB", [&] { c.editDb(rt, true); });
      return;
    case 15:
      if (available(rt, item, bool(c.viewPort))) verticalEdit(rt, c);
      return;
    case 16:
      // Both slots are required up front, so that duplicates are not removed when the index list
      // could not be opened again afterwards.
      if (!available(rt, item, c.dupCk && c.tlOpenEm)) return;
      inProc(rt, "DUPCK", [&] { c.dupCk(rt); });
      inProc(rt, "TL_OPENEM", [&] { c.tlOpenEm(rt); });
      return;
    case 17:
      // The result replaces the stored query even when it is empty.
      if (available(rt, item, bool(c.query)))
        setQuery(rt, inProc(rt, "QUERY", [&] { return c.query(rt); }));
      return;
    case 18:
      if (available(rt, item, bool(c.lister))) inProc(rt, "LISTER", [&] { c.lister(rt); });
      return;
    case 19:
      if (available(rt, item, bool(c.cLabel))) inProc(rt, "CLABEL", [&] { c.cLabel(rt); });
      return;
    case 20: {
      // used() guards the field lookup. The refusal comes before the slot test, so a table without
      // DT gets this message even when the tally is not built.
      bool hasDt = areas.current().used() && areas.current().fieldIndex("DT") >= 0;
      if (!hasDt) {
        infos(rt, kNotTollery);
        return;
      }
      if (!available(rt, item, bool(c.sumDt))) return;
      CursorOff off(rt);
      inProc(rt, "SUM_DT", [&] { c.sumDt(rt); });
      return;
    }
    case 21:
      if (available(rt, item, bool(c.fList)))
        inProc(rt, "FLIST", [&] { c.fList(rt, app.dbfName); });
      return;
    case 22:
      if (available(rt, item, bool(c.markDelete))) c.markDelete(rt);
      return;
    case 23:
      if (available(rt, item, bool(c.fileRead)))
        inProc(rt, "FILEREAD", [&] { c.fileRead(rt, 3, 3, 21, 77); });
      return;
    case 24:
      if (available(rt, item, bool(c.setBaud))) c.setBaud(rt);
      return;
    case 25:
      if (available(rt, item, bool(c.bbsNames))) c.bbsNames(rt);
      return;
    case 26:
      if (available(rt, item, bool(c.categories))) c.categories(rt);
      return;
    case 27:
      if (available(rt, item, bool(c.extIncluder))) c.extIncluder(rt);
      return;
    default:
      // 5 and 7 are separators and 28 is the main loop's own; nothing runs.
      return;
  }
}

}  // namespace tl
