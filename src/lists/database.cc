#include "lists/database.h"

#include <algorithm>
#include <array>

#include "app/app_state.h"
#include "app/notices.h"
#include "lists/blddbf.h"
#include "lists/layouts.h"
#include "ui/box.h"
#include "ui/dialog.h"
#include "ui/scopes.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/input/achoice.h"
#include "xbase/memvar.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"
#include "xbase/strings.h"

namespace tl {

using xbase::Runtime;
using xbase::Value;

namespace {

std::string trim(const std::string& s) { return xbase::trimBoth(s); }

bool endsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && xbase::iequals(s.substr(s.size() - tail.size()), tail);
}

std::vector<std::string> tableFiles(Runtime& rt) {
  std::vector<std::string> names;
  auto r = rt.env->glob("*.DBF");
  if (!r.isOk()) return names;
  for (const xbase::DirEntry& e : r.value())
    if (!e.isDir) names.push_back(e.name);
  // By name without regard to case, as the listings of a load are offered:
  // the directory's own order means nothing here.
  std::sort(names.begin(), names.end(), xbase::lessNoCase);
  return names;
}

// What makes a database current: it is opened again as it was when a table
// picked in its place cannot be opened.
struct CurrentDatabase {
  bool open = false;
  std::string name;
  std::array<std::string, 6> indexes;
  int order = 1;
  std::string query;
};

CurrentDatabase currentDatabase(Runtime& rt) {
  const AppState& app = appState(rt);
  CurrentDatabase d;
  d.open = app.isFOpen && !app.dbfName.empty();
  d.name = app.dbfName;
  d.indexes = app.tlAcNdx;
  d.order = app.ndxOrder;
  const Value* q = rt.vars->find("QUERY_EXP");
  if (q && q->isChar()) d.query = q->str();
  return d;
}

void reopenDatabase(Runtime& rt, const CurrentDatabase& d) {
  if (!d.open) return;
  rt.areas->select(kListArea);
  try {
    rt.areas->use(tableFileOf(rt, d.name));
  } catch (const xbase::Error&) {
    return;  // no longer opens either: none is current
  }
  AppState& app = appState(rt);
  app.dbfName = d.name;
  app.tlAcNdx = d.indexes;
  app.ndxOrder = d.order;
  app.isFOpen = true;
  setQuery(rt, d.query);
  tlOpenEm(rt);
}

}  // namespace

std::string sharedFilesMessage(Runtime& rt, const std::string& name) {
  const std::string other = xbase::Table::sameBaseTable(rt.env, name);
  if (other.empty()) return {};
  return "Files Of That Name Belong To " + shownFileName(other) + "! Try Again.";
}

void setQuery(Runtime& rt, const std::string& q) {
  rt.vars->declarePublic("QUERY_EXP") = Value::chr(q);
}

std::string tableBaseName(const std::string& fileName) {
  std::string name = trim(fileName);
  if (endsWithNoCase(name, ".DBF")) name.resize(name.size() - 4);
  return name;
}

std::string tableFileOf(Runtime& rt, const std::string& dbfName) {
  const std::string withExt = dbfName + xbase::kTableExt;
  return rt.env->exists(withExt) ? withExt : dbfName;
}

bool validTableName(const std::string& name) {
  // A leading point would make a hidden file ("." and ".." are directories).
  if (name.empty() || name[0] == '.') return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 ||
        std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

std::vector<std::string> openIndexNames(const AppState& app) {
  std::vector<std::string> names;
  for (const std::string& n : app.tlAcNdx) {
    if (n.empty() || names.size() == 3) break;
    names.push_back(n);
  }
  return names;
}

void buildDefaultIndex(Runtime& rt, const std::string& base) {
  xbase::WorkArea& wa = rt.areas->current();
  if (wa.fieldCount() == 0) return;
  const std::string key = wa.field(0).name;
  wa.indexOn(
      key, [&wa] { return wa.get(0); }, base + xbase::kIndexExt);
}

// GET_FILE
bool getFile(Runtime& rt, const std::string& title) {
  AppState& app = appState(rt);
  CursorOff cursor(rt);
  const CurrentDatabase before = currentDatabase(rt);
  // Until a table is open there is no current database, so every way out
  // without one (none found, Esc, an unusable name, a failed open, an error
  // unwinding through here) leaves neither its name and indexes in the
  // status panel nor the table commands enabled: the caller may already have
  // closed the previous table.
  app.clearDatabase();
  const std::vector<std::string> names = tableFiles(rt);
  if (names.empty()) {
    infos(rt, kNoDatabaseFound);
    return false;
  }
  // Shown converted for the screen; opened under the directory's own name.
  const int k = boxChoice(rt, title, shownFileNames(names));
  if (k <= 0 || k > static_cast<int>(names.size())) return false;
  const std::string base = tableBaseName(names[k - 1]);
  if (base.empty()) return false;
  app.dbfName = base;
  xbase::WorkAreas& areas = *rt.areas;
  // An error message names the step of the command as its line.
  rt.errors.setLine(4);
  // The current database lives in work area 1, where the status panel and
  // the commands look for it, whichever area a command left selected.
  areas.select(kListArea);
  // Opened under the chosen file's own name: a base name that holds a point
  // would otherwise read as a name with an extension of its own.
  rt.errors.guard([&] { areas.use(names[k - 1]); });
  if (!areas.current().used()) {
    infos(rt, std::vector<std::string>{kCannotOpen1, kCannotOpen2});
    // The user goes on with the database that was current before.
    reopenDatabase(rt, before);
    return false;
  }
  xbase::WorkArea& wa = areas.current();
  const std::string ntx = base + xbase::kIndexExt;
  bool build = !rt.env->exists(ntx);
  if (!build) {
    // The default index is derived data: one that cannot be read is built again.
    try {
      wa.setIndex({ntx});
      wa.goTop();
    } catch (const xbase::Error&) {
      build = true;
    }
  }
  if (build) {
    rt.errors.setLine(5);
    sayAt(rt, 23, 3, "GR/B", std::string(kIndexingNotice) + std::string(32, ' '));
    rt.screen->flush();
    buildDefaultIndex(rt, base);
    rt.screen->clearEos(23, 0);
  }
  app.isFOpen = true;
  setQuery(rt, "");
  app.tlAcNdx.fill(std::string());
  app.tlAcNdx[0] = trim(base) + xbase::kIndexExt;
  app.ndxOrder = 1;
  tlOpenEm(rt);
  return true;
}

// TL_OPENEM
void tlOpenEm(Runtime& rt) {
  AppState& app = appState(rt);
  const std::vector<std::string> names = openIndexNames(app);
  app.ndxString.clear();
  for (const std::string& n : names) app.ndxString += n + " ";
  xbase::WorkArea& wa = rt.areas->current();
  if (!wa.used()) return;
  wa.closeIndexes();
  if (!names.empty()) rt.errors.guard([&] { wa.setIndex(names); });
  wa.goTop();
  wa.setOrder(app.ndxOrder);
}

// TL_ORDER
void tlOrder(Runtime& rt) {
  AppState& app = appState(rt);
  const std::vector<std::string> names = openIndexNames(app);
  app.ndxString.clear();
  for (const std::string& n : names) app.ndxString += n + " ";
  // Index names come from the directory (UTF-8 here): shown in their letters.
  const int k = boxChoice(rt, "Select Main Index", shownFileNames(names));
  if (k <= 0 || k > static_cast<int>(names.size())) return;
  app.ndxOrder = k;
  if (rt.areas->current().used()) rt.areas->current().setOrder(k);
}

// MAKE_TL
void makeTl(Runtime& rt, const std::function<void(Runtime&)>& structureEditor) {
  AppState& app = appState(rt);
  rt.areas->closeAll();
  app.clearDatabase();
  MessageBoxOptions opt;
  opt.buttons = {"Standard Tollery Structure", "User Define"};
  const int style = boxMsg(rt, MessageText("Style Database To Create?"), opt);
  if (style == 0) return;
  if (style == 2) {
    if (structureEditor) structureEditor(rt);
    else infos(rt, "User Define: the structure editor is not available yet.");
    return;
  }
  for (;;) {
    rt.screen->clearEos(21, 0);
    const std::optional<std::string> answer =
        askUpper(rt, "Create A Tollery Database", "New Filename?: ", 8);
    if (!answer) return;
    std::string name = trim(*answer);
    app.theDbf = Value::chr(name);
    if (name.empty()) {
      infos(rt, "Provide File Name Or Press ESC.");
      continue;
    }
    if (name.find(".DBF") == std::string::npos) name += ".DBF";
    if (!validTableName(name)) {
      infos(rt, kBadFileName);
      continue;
    }
    if (rt.env->exists(name)) {
      infos(rt, "Database " + name + " Already Exists...Try Again!.");
      continue;
    }
    if (const std::string taken = sharedFilesMessage(rt, name); !taken.empty()) {
      infos(rt, taken);
      continue;
    }
    waitOn(rt, "Creating: " + name);
    rt.errors.setLine(3);
    bldDbf(*rt.areas, name, std::string_view(kMakeFieldList));
    rt.areas->closeCurrent();
    waitOff(rt);
    rt.screen->clearEos(23, 0);
    return;
  }
}

// DBF_DEL
bool dbfDel(Runtime& rt) {
  AppState& app = appState(rt);
  rt.areas->closeAll();
  app.clearDatabase();
  std::vector<std::string> files = tableFiles(rt);
  if (files.empty()) {
    infos(rt, kNoDatabaseFound);
    return false;
  }
  // The entries are the names as the screen shows them (with the marks);
  // the files erased are those of the directory's own names beside them.
  std::vector<std::string> entries = shownFileNames(files);

  xbase::Screen& scr = *rt.screen;
  const std::string saved = dblBox(rt, 4, 22, 20, 56, 1, "N/W", "N/W");
  const std::string oldColour = scr.setColor("N/W,W/N+");
  // F10 ends the selection as Esc does.
  xbase::Keyboard& keys = *rt.keys;
  xbase::KeyHandler oldF10 = keys.setKey(xbase::key::F10, [&keys](int, const xbase::WaitPlace&) {
    keys.push(xbase::key::Esc);
  });
  struct Restore {
    Runtime& rt;
    xbase::KeyHandler f10;
    std::string colour, screen;
    ~Restore() {
      rt.keys->setKey(xbase::key::F10, f10);
      rt.screen->setColor(colour);
      boxRest(rt, screen);
      rt.screen->setCursor(xbase::CursorShape::Normal);
    }
  } restore{rt, oldF10, oldColour, saved};

  scr.say(17, 28, "ENTER = Mark / Unmark");
  scr.say(18, 28, "F10 = Proceed");
  scr.say(19, 28, "ESC = Abort Operation");
  scr.say(4, 27, "[Select/Deselect Files]");
  // The rule between the list and the key help joins the box's sides:
  // single-line tees and rule (code page 437 195, 196, 180).
  scr.say(16, 23, "\xC3" + std::string(31, '\xC4') + "\xB4");

  int marked = 0, current = 1, row = 0;
  for (;;) {
    xbase::AchoiceOptions opt;
    opt.initial = current;
    opt.initialRow = std::min(row, 9);
    const int k = xbase::achoice(rt, 6, 25, 15, 54, entries, opt);
    if (k == 0) break;
    current = k;
    row = std::min(k - 1, 9);
    std::string& e = entries[k - 1];
    if (e.rfind("_ ", 0) == 0) {
      e.erase(0, 2);
      --marked;
    } else {
      e.insert(0, "_ ");
      ++marked;
    }
  }
  if (marked <= 0) return true;

  scr.clearRegion(17, 24, 19, 54);
  beep(rt, 1);
  MessageBoxOptions ask;
  ask.buttons = {"Continue", "Abort!"};
  if (boxMsg(rt, MessageText("Verify Delete"), ask) != 1) return true;
  scr.setCursor(xbase::CursorShape::None);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].rfind("_ ", 0) != 0) continue;
    const std::string base = tableBaseName(files[i]);
    if (base.empty()) continue;
    // A table that cannot be erased (read-only, in use) is reported, not
    // announced as deleted; its memo file and index then stay with it.
    const std::string table = base + xbase::kTableExt;
    if (const xbase::Status st = rt.env->remove(rt.env->resolve(table)); !st.isOk()) {
      infos(rt, std::vector<std::string>{"ERROR DELETING " + table, st.toString()});
      continue;
    }
    // The memo file and default index go too, unless another table of the
    // same base name (MYLIST.D beside MYLIST.DBF) may be using them.
    if (xbase::Table::sameBaseTable(rt.env, table).empty())
      for (const char* ext : {xbase::kIndexExt, xbase::kMemoExt})
        if (rt.env->exists(base + ext)) rt.env->remove(rt.env->resolve(base + ext));
    scr.clearRegion(17, 24, 19, 54);
    scr.say(17, 25, shownFileName(base) + " Deleted");
    scr.say(18, 25, "and related files.");
    beep(rt, 1);
    showAndPause(rt, 0.5);
    scr.clearRegion(17, 24, 19, 54);
  }
  return true;
}

void zapDatabase(Runtime& rt) {
  xbase::WorkArea& wa = rt.areas->current();
  if (wa.used()) wa.zap();
}

void openDatabase(Runtime& rt, DatabasePicker pick) {
  rt.areas->closeAll();
  pick(rt, "Select a Database");
}

void zapCommand(Runtime& rt, DatabasePicker pick) {
  if (pick(rt, "Select A Database To Zap")) zapDatabase(rt);
}

void reindexDatabase(Runtime& rt) {
  xbase::WorkArea& wa = rt.areas->current();
  if (!wa.used() || wa.indexCount() == 0) return;
  waitOn(rt, "Reindexing: " + appState(rt).dbfName);
  wa.reindex();
  waitOff(rt);
}

}  // namespace tl
