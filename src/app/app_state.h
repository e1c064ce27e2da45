// AppState: the program-wide state of one run (the current database, its
// index list, the counters of the small procedures). Reached from the run
// time through Runtime::app. The procedures that work on it (INFOS, STATS,
// the settings file ...) are plain functions of this folder (notices.h,
// status.h, settings.h), called directly by every command folder above.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

struct AppState {
  // --- the current list database -----------------------------------------
  std::string dbfName;                               // DBFNAME: name of the open list database
  std::string txtName;                               // TXTNAME: text file picked for a load
  xbase::Value theDbf = xbase::Value::logic(false);  // THE_DBF: table being created
  bool isFOpen = false;                              // ISFOPEN: commands 10-22 may work
  std::string ndxString;               // NDX_STRING: open index names, each followed by a blank
  int ndxOrder = 1;                    // NDX_ORDER: position of the controlling index in tlAcNdx
  std::array<std::string, 6> tlAcNdx;  // TL_ACNDX: index names, newest first

  // --- bookkeeping of the small procedures ----------------------------
  int packitCalls = 0;  // PACKIT counts its calls
  // The monochrome scheme came from the environment (NO_COLOR, TERM=dumb),
  // not from the user: a save writes these scheme settings (those the
  // settings file held, the colour defaults for the rest) in its place.
  bool schemeFromEnvironment = false;
  std::vector<std::pair<std::string, xbase::Value>> userScheme;
  bool colorDisplay = true;  // the terminal shows colours (before _TLISCOLOR)

  // Puts an index file name at the front of the index list (the sixth drops).
  void pushIndex(const std::string& name) {
    for (size_t i = tlAcNdx.size() - 1; i > 0; --i) tlAcNdx[i] = tlAcNdx[i - 1];
    tlAcNdx[0] = name;
  }
  // Number of names in the index list.
  int indexCount() const {
    int n = 0;
    for (const auto& s : tlAcNdx)
      if (!s.empty()) ++n;
    return n;
  }
  // Forgets the current database (no table open, empty index list).
  void clearDatabase() {
    isFOpen = false;
    ndxString.clear();
    ndxOrder = 1;
    tlAcNdx.fill(std::string());
  }

  // --- what a test of one command looks at instead of the screen ----------
  // Set by such tests only: INFOS then records its lines here instead of
  // showing its box, and the settings save is counted instead of written.
  struct Recorder {
    std::vector<std::vector<std::string>> notices;
    int settingsSaved = 0;
  };
  Recorder* recorder = nullptr;
};

// The program's state of a runtime built for this program.
inline AppState& appState(xbase::Runtime& rt) { return *static_cast<AppState*>(rt.app); }

}  // namespace tl
