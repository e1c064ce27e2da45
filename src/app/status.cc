#include "app/status.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/notices.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/screen.h"

namespace tl {

namespace {

xbase::Screen& scr(xbase::Runtime& rt) { return *rt.screen; }

// The blank-separated file names of `list`, each in its own letters.
std::string shownNames(const std::string& list) {
  std::string out;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(' ', at);
    if (end == std::string::npos) end = list.size();
    out += shownFileName(std::string_view(list).substr(at, end - at));
    if (end < list.size()) out += ' ';
    at = end + 1;
  }
  return out;
}

}  // namespace

std::string panelPath(xbase::Runtime& rt) {
  // The working directory in the form of a DOS path on the current drive:
  // "/home/x" shows as "C:\home\x", the root as "C:\". The directory's
  // name is UTF-8; the screen shows code page 437.
  std::string dir = xbase::toCp437(rt.env->currentDir());
  while (!dir.empty() && dir.front() == '/') dir.erase(dir.begin());
  std::replace(dir.begin(), dir.end(), '/', '\\');
  return curD(rt) + ":\\" + dir;
}

// Row 22 of the panel: the path followed by `tail` (the database and its
// record count, or "<no database open>"). A directory too deep for the 77
// columns from column 3 keeps its drive and its last part behind "...", so
// the name and the count stay in view.
static std::string panelLine(xbase::Runtime& rt, const std::string& tail) {
  constexpr size_t kWidth = 77;
  std::string path = panelPath(rt);
  if (path.size() + tail.size() <= kWidth) return path + tail;
  const std::string head = path.substr(0, 3) + "...";  // "C:\..."
  size_t room = kWidth > head.size() + tail.size() ? kWidth - head.size() - tail.size() : 0;
  std::string rest = path.substr(3);
  if (rest.size() > room) rest = rest.substr(rest.size() - room);
  return (head + rest + tail).substr(0, kWidth);
}

void stats(xbase::Runtime& rt) {
  packit(rt);
  AppState& app = appState(rt);
  std::string old = scr(rt).setColor("GR+/b+");
  scr(rt).scroll(21, 0, 24, 79, 0);
  if (app.isFOpen && !app.dbfName.empty()) {
    // The current list database lives in work area 1, whichever area a
    // command left selected.
    xbase::WorkArea& list = rt.areas->area(1);
    uint32_t n = list.used() ? list.lastrec() : 0;
    std::string records = n > 0 ? std::to_string(n) + " RECORDS" : " NO RECORDS";
    // The name comes from the directory (UTF-8 on this system); the
    // screen shows it in its own letters, as the pick lists do.
    scr(rt).say(22, 3, panelLine(rt, "\\" + shownFileName(app.dbfName) + " (" + records + ")"));
    if (!app.ndxString.empty()) {
      scr(rt).say(23, 3, std::string(30, ' '));
      // Index names come from the directory too.
      scr(rt).say(23, 3, "Indices: " + shownNames(app.ndxString));
      int order = std::clamp(app.ndxOrder, 1, 6);
      scr(rt).say(24, 3, "Controlling index -  " + shownFileName(app.tlAcNdx[order - 1]));
    }
  } else {
    scr(rt).say(22, 3, panelLine(rt, kNoDatabase));
    scr(rt).clearEos(23, 3);
  }
  scr(rt).setColor(old);
}

}  // namespace tl
