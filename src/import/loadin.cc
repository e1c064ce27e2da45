#include "import/loadin.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/notices.h"
#include "app/status.h"
#include "import/codes.h"
#include "import/dates.h"
#include "import/extlist.h"
#include "import/listing.h"
#include "import/listwriter.h"
#include "lists/blddbf.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "ui/dialog.h"
#include "ui/scopes.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/memvar.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"
#include "xbase/strings.h"

namespace tl {

using xbase::Runtime;
using xbase::Value;

namespace {

constexpr size_t kReadChunk = 1 << 20;

std::string trim(const std::string& s) { return xbase::trimBoth(s); }

std::string upToPoint(const std::string& name) { return name.substr(0, name.find('.')); }

void setColourVar(Runtime& rt, const char* name) {
  const Value v = memVar(rt, name);
  if (v.isText() && !v.str().empty()) rt.screen->setColor(v.str());
}

// Erases every file of a table made by the load (the table and its memo
// file) on every way out unless kept; closes the work area first.
class ScratchTable {
 public:
  ScratchTable(Runtime& rt, int area, std::string file)
      : rt_(rt), area_(area), file_(std::move(file)) {}
  ~ScratchTable() {
    if (!armed_) return;
    try {
      drop();
    } catch (...) {
      // Cleaning up after a failure must not hide the failure itself.
    }
  }
  void keep() { armed_ = false; }
  void drop() {
    armed_ = false;
    const int prev = rt_.areas->selected();
    rt_.areas->select(area_);
    try {
      rt_.areas->closeCurrent();
    } catch (const xbase::Error&) {
      // A table that cannot be written out (a full disk) is erased all the same.
    }
    rt_.areas->select(prev);
    xbase::Env& env = *rt_.env;
    if (env.exists(file_)) env.remove(env.resolve(file_));
    const std::string memo = file_.substr(0, file_.rfind('.')) + xbase::kMemoExt;
    if (memo != file_ && env.exists(memo)) env.remove(env.resolve(memo));
  }

 private:
  Runtime& rt_;
  int area_;
  std::string file_;
  bool armed_ = true;
};

// The colour in force before the load, put back on every way out.
struct ColourKept {
  explicit ColourKept(Runtime& rt) : rt(rt), colour(rt.screen->color()) {}
  ~ColourKept() { rt.screen->setColor(colour); }
  Runtime& rt;
  std::string colour;
};

// Shows how far a long pass has come on row 24, once per percent. Showing
// it goes through a look at the keyboard (the key stays queued), so a
// request to end the program from outside is taken there: the load then
// unwinds and erases its scratch table and the unfinished list.
Progress progressLine(Runtime& rt, std::string what) {
  auto last = std::make_shared<int>(-1);
  return [&rt, what = std::move(what), last](uint64_t done, uint64_t total) {
    const int pct = total ? static_cast<int>(done * 100 / total) : 0;
    if (pct == *last) return;
    *last = pct;
    std::string text = "   " + std::to_string(pct) + "% " + what;
    text.resize(60, ' ');
    rt.screen->putText(24, 3, text, 0x1E);
    rt.keys->nextKey();  // shows the screen
  };
}

}  // namespace

std::string stagingTableName(Runtime& rt) {
  // A scratch name of the program: never offered in a pick list, and removed
  // by the next start when a stop leaves it behind.
  return rt.env->tempNameFor(kStagingTable);
}

// GET_TXTF
bool getTxtf(Runtime& rt) {
  AppState& app = appState(rt);
  // Only regular files: opening a FIFO would wait for a writer for ever,
  // and a device is no listing.
  std::vector<std::string> names;
  if (auto r = rt.env->glob("*.TXT"); r.isOk())
    for (const xbase::DirEntry& e : r.value())
      if (!e.isDir && !e.isSpecial) names.push_back(e.name);
  // The directory's own order means nothing on this system: offer the
  // listings by name, without regard to case, so a long list can be read.
  std::sort(names.begin(), names.end(), xbase::lessNoCase);
  if (names.empty()) {
    infos(rt, kNoTextFiles);
    return false;
  }
  // Shown converted for the screen; opened under the directory's own name.
  const int k = boxChoice(rt, "Select A Text File", shownFileNames(names));
  if (k <= 0 || k > static_cast<int>(names.size())) {
    app.isFOpen = false;
    return false;
  }
  const std::string& name = names[k - 1];
  // Looked at again right before the open: the name may have been replaced.
  const auto st = rt.env->stat(rt.env->resolve(name));
  if (st.isOk() && (st.value().isDir || st.value().isSpecial)) {
    infos(rt, "ERROR OPENNING " + name);
    return false;
  }
  auto file = rt.env->open(name, xbase::OpenMode::Read);
  if (!file.isOk()) {
    infos(rt, "ERROR OPENNING " + name);
    return false;
  }
  // The first 80 bytes, as text up to the first NUL. A read that fails is
  // reported; an empty file is not a failure (the load finds no lines).
  char head[80];
  size_t got = 0;
  if (!file.value()->read(0, head, sizeof head, &got).isOk()) {
    infos(rt, "ERROR READING " + name);
    return false;
  }
  for (size_t i = 0; i < got && head[i] != 0; ++i) {
    const unsigned char c = static_cast<unsigned char>(head[i]);
    if ((c >= 1 && c <= 6) || c == 8) {
      infos(rt, std::vector<std::string>{kNonText, name + " Will Not Be Loaded By Tollery."});
      return false;
    }
  }
  app.txtName = name;
  return true;
}

StageResult stageListing(Runtime& rt, xbase::WorkArea& staging, const std::string& listing,
                         std::string_view extList, const Progress& progress) {
  StageResult result;
  if (const auto st = rt.env->stat(rt.env->resolve(listing));
      st.isOk() && (st.value().isDir || st.value().isSpecial)) {
    result.status = xbase::Status::accessDenied(listing);
    return result;
  }
  auto opened = rt.env->open(listing, xbase::OpenMode::Read);
  if (!opened.isOk()) {
    result.status = opened.status();
    return result;
  }
  std::unique_ptr<xbase::File> file = opened.take();
  auto size = file->size();
  const uint64_t total = size.isOk() ? size.value() : 0;

  Appender out(staging);
  Value line;
  const ExtensionSet extensions(extList);
  auto onLine = [&](std::string_view l) {
    ++result.lines;
    if (!acceptLine(l, extensions)) return;
    out.appendBlank();
    line.setChr(l);
    out.put(0, line);
    ++result.accepted;
  };
  LineSplitter splitter;
  std::vector<char> buf(kReadChunk);
  uint64_t off = 0;
  // A file is read up to the size it had when the load began, so one that
  // keeps growing (or a device posing as a listing) cannot keep it going.
  while (off < total) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), total - off));
    xbase::Status st = file->read(off, buf.data(), want, &got);
    if (!st.isOk()) {
      result.status = st;
      break;
    }
    if (got == 0) break;
    off += got;
    if (!splitter.feed(buf.data(), got, onLine)) break;
    if (progress) progress(off, total);
  }
  if (result.status.isOk()) splitter.finish(onLine);
  out.finish();
  return result;
}

uint64_t convertStaged(xbase::WorkArea& staging, xbase::WorkArea& list, const LoadCodes& codes,
                       const Progress& progress) {
  const uint64_t total = staging.lastrec();
  ListWriter out(list, codes);
  CutFields f;
  uint64_t n = 0;
  for (staging.goTop(); !staging.eof(); staging.skip()) {
    const Value line = staging.get(0);
    cutLine(line.isText() ? std::string_view(line.str()) : std::string_view(), f,
            out.commentsWidth());
    out.write(f);
    ++n;
    if (progress && (n & 0x3FFF) == 0) progress(n, total);
  }
  out.finish();
  return n;
}

// LOADIN
void loadTextFile(Runtime& rt) {
  if (!getTxtf(rt)) return;
  xbase::ProcScope scope(rt.errors, "LOADIN");
  loadIn(rt);
}

void loadIn(Runtime& rt) {
  AppState& app = appState(rt);
  xbase::WorkAreas& areas = *rt.areas;
  xbase::Screen& scr = *rt.screen;

  // Every table is closed, so until the load has made its new table current
  // no open database is claimed and no old index is attached to anything.
  areas.closeAll();
  const bool wasOpen = app.isFOpen;
  app.clearDatabase();

  const Value ext = memVar(rt, "C_EXT");
  if (!extListDefined(ext)) {
    infos(rt, kNoExtensions);
    return;
  }
  // Download times need a modem speed: ask for one the first time.
  if (!isModemSpeed(memVar(rt, "C_RATE"))) setBaudRate(rt);
  const long bps = bytesPerSecond(memVar(rt, "C_RATE").str());

  CursorOff cursor(rt);
  ColourKept colour(rt);
  scr.setColor("GR+/b+");
  scr.clearEos(21, 0);

  const std::string stagingName = stagingTableName(rt);
  if (stagingName.empty()) {
    infos(rt, "No Name Is Free For The Scratch Table TEMP.DBF.");
    return;
  }
  // An error message names the step of the load as its line.
  rt.errors.setLine(3);
  areas.select(kStagingArea);
  ScratchTable staging(rt, kStagingArea, stagingName);
  // The staging table is the program's own: a failure on it is told as one
  // on the scratch table.
  auto stagingNamed = [](xbase::Error& e) {
    for (Value& o : e.operands)
      if (o.isText() && xbase::isScratchName(o.str())) o = Value::chr(kStagingTable);
  };
  bool stagingBuilt = false;
  try {
    stagingBuilt = bldDbf(areas, stagingName, std::string_view(kStagingFieldList));
  } catch (xbase::Error& e) {
    stagingNamed(e);
    throw;
  }
  if (!stagingBuilt) {
    staging.keep();  // not made by this load
    infos(rt, "ERROR CREATING " + stagingName);
    areas.select(kListArea);
    return;
  }
  xbase::WorkArea& stage = areas.current();

  const std::string listingBase = upToPoint(app.txtName);
  waitOn(rt, "Removing Unwanted Lines From: " + listingBase);
  rt.errors.setLine(5);
  StageResult staged;
  try {
    staged = stageListing(rt, stage, app.txtName, extListText(ext),
                          progressLine(rt, "of " + listingBase + " read"));
  } catch (xbase::Error& e) {
    stagingNamed(e);
    throw;
  }
  waitOff(rt);
  scr.clearEos(21, 0);
  if (!staged.status.isOk()) {
    infos(rt, std::vector<std::string>{"ERROR READING " + app.txtName, staged.status.toString()});
    areas.select(kListArea);
    return;
  }
  stage.goTop();
  if (stage.lastrec() == 0) {
    infos(rt, kNoProgramLines);
    areas.select(kListArea);
    return;
  }

  // The new table's name.
  std::string name;
  for (;;) {
    const std::optional<std::string> answer =
        askUpper(rt, "Enter File To Create", "Filename or ESC?: ", 8);
    if (!answer) {
      areas.select(kListArea);
      return;
    }
    name = trim(*answer);
    if (name.empty()) continue;
    app.theDbf = Value::chr(name);
    if (name.find('.') == std::string::npos) name += ".dbf";
    if (!validTableName(name)) {
      infos(rt, kBadFileName);
      continue;
    }
    if (rt.env->exists(name)) {
      infos(rt, "Database " + name + " Already Exists! Try Again.");
      continue;
    }
    if (const std::string taken = sharedFilesMessage(rt, name); !taken.empty()) {
      infos(rt, taken);
      continue;
    }
    break;
  }
  app.dbfName = name;

  const std::string bbsCode = getBbs(rt, 1);
  rt.vars->declarePublic("C_BBS") = Value::chr(bbsCode);
  const std::string category = getBbs(rt, 2);
  rt.vars->declarePublic("C_CAT") = Value::chr(category);

  rt.errors.setLine(10);
  areas.select(kListArea);
  // The new table is built under a scratch name and renamed into place only
  // once complete: a stop halfway leaves no table under the chosen name
  // that looks whole, only scratch files that the next start removes.
  xbase::TablePair pair(rt.env, name);
  ScratchTable target(rt, kListArea,
                      pair.scratchPath());  // erased again if the load does not finish
  // A failure on the scratch files is told under the names they stand for.
  auto named = [&](xbase::Error& e) {
    const std::string memo = xbase::Table::memoPathOf(pair.scratchPath());
    for (Value& o : e.operands) {
      if (!o.isText()) continue;
      if (xbase::iequals(o.str(), pair.scratchPath())) o = Value::chr(name);
      else if (xbase::iequals(o.str(), memo)) o = Value::chr(xbase::Table::memoPathOf(name));
    }
  };
  bool built = false;
  try {
    built = bldDbf(areas, pair.scratchPath(), std::string_view(kLoadFieldList));
  } catch (xbase::Error& e) {
    named(e);
    throw;
  }
  if (!built) {
    target.keep();
    infos(rt, "ERROR CREATING " + name);
    return;
  }
  xbase::WorkArea& list = areas.current();
  areas.select(kStagingArea);

  setColourVar(rt, "C_NORMCOL");
  scr.clearEos(21, 0);
  setColourVar(rt, "C_POPMENU");
  waitOn(rt, "Converting " + listingBase + " Program Text Lines To: " + name);
  rt.errors.setLine(12);
  LoadCodes codes;
  codes.bbs = bbsCode.substr(0, bbsCode.find_last_not_of(' ') + 1);
  codes.category = category;
  codes.bytesPerSecond = bps;
  try {
    convertStaged(stage, list, codes, progressLine(rt, "of the lines converted"));
  } catch (xbase::Error& e) {
    named(e);
    throw;
  }

  staging.drop();
  areas.select(kListArea);
  areas.closeCurrent();
  if (const xbase::Status st = pair.commitClosed(); !st.isOk()) {
    waitOff(rt);
    infos(rt, std::vector<std::string>{"ERROR CREATING " + name, st.toString()});
    return;
  }
  target.keep();
  areas.use(name);
  areas.current().goTop();
  setColourVar(rt, "C_NORMCOL");
  scr.clearEos(21, 0);
  setColourVar(rt, "C_POPMENU");
  waitOff(rt);
  app.isFOpen = wasOpen;
  stats(rt);
}

}  // namespace tl
