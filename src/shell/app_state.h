// AppState: the program-wide state of one run (the current database, its
// index list, the shell's counters) and the shell's small services that every
// command uses. Reached from the run time through Runtime::app.
//
// Header only on purpose: the command folders (lists, import, tools ...) sit
// below the shell in the link order, so they reach the shell's procedures
// through the hooks below, which the shell fills in at start-up.
#pragma once

#include <array>
#include <functional>
#include <string>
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

  // --- shell bookkeeping ----------------------------------------------------
  int packitCalls = 0;       // PACKIT counts its calls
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

  // --- the shell's procedures, for the command folders ---------------------
  // Filled by the shell (tl::installShellServices); each one is safe to call
  // as soon as the runtime is built.
  struct Services {
    // INFOS: message box with " OK "; one line, or one line per element.
    std::function<void(const std::vector<std::string>& lines)> infos;
    // WAITON / WAITOFF: the blinking wait notice on row 23.
    std::function<void(const std::string& comment)> waitOn;
    std::function<void()> waitOff;
    // SAYAT: text at a position in a colour, the colour restored.
    std::function<void(int row, int col, const std::string& color, const std::string& text)> sayAt;
    // BEEP: n short tones.
    std::function<void(int times)> beep;
    // STATS: repaints the status panel (rows 21-24).
    std::function<void()> stats;
    // BYE: the last key was Esc.
    std::function<bool()> bye;
    // Writes the C_ settings to COLORS.MEM (commands 24 and 27).
    std::function<void()> saveSettings;
    // INITSUP: creates the colour scheme once per run.
    std::function<void()> initSup;
  } shell;

  // One-line convenience forms of the hooks (no-ops until the shell is installed).
  void infos(const std::string& line) {
    if (shell.infos) shell.infos({line});
  }
  void infos(const std::vector<std::string>& lines) {
    if (shell.infos) shell.infos(lines);
  }
  void waitOn(const std::string& c) {
    if (shell.waitOn) shell.waitOn(c);
  }
  void waitOff() {
    if (shell.waitOff) shell.waitOff();
  }
  void sayAt(int r, int c, const std::string& col, const std::string& s) {
    if (shell.sayAt) shell.sayAt(r, c, col, s);
  }
  void beep(int n) {
    if (shell.beep) shell.beep(n);
  }
  void stats() {
    if (shell.stats) shell.stats();
  }
  bool bye() { return shell.bye ? shell.bye() : false; }
  void saveSettings() {
    if (shell.saveSettings) shell.saveSettings();
  }
  void initSup() {
    if (shell.initSup) shell.initSup();
  }
};

// The program's state of a runtime built for this program.
inline AppState& appState(xbase::Runtime& rt) {
  return *static_cast<AppState*>(rt.app);
}

}  // namespace tl
