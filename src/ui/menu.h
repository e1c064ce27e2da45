// The pull-down menu engine: a menu bar with a pull-down list under each bar
// entry (PDMSETUP, PDM_INIT, MENUPD, MENUPDV, PDM_HELP), and the one-line
// light-bar of the message boxes' buttons (MENUH).
//
// All pull-down items of all bar entries are numbered in one sequence from 1;
// MENUPD returns the number of the chosen item.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/term.h"

namespace tl {

// Layout and behaviour of the menu.
struct PdmConfig {
  int frame = 1;       // frame of the pull-downs: 0 none, 1 single, 2 double
  int barRow = 0;      // screen row of the bar
  int itemRow = 2;     // screen row of the first item of every pull-down
  int helpRow = 24;    // screen row of the help lines
  double timeout = 0;  // seconds to wait for a key; 0 without limit
  // Read by the caller that paints the screen around the menu.
  std::string messageColour = "N/W";
  std::string patternColour = "W+/B";
  int patternChar = 176;
  std::string legend = " Enter=Select Esc=Cancel F1=Help F10=Menu ";
};

// The menu's tables. Vectors are 0-based; entry and item numbers are 1-based.
// Empty trigger vectors are filled by pdmInit.
struct PullDownMenu {
  // Bar entries.
  std::vector<std::string> barPrompt;  // shown as given
  std::vector<int> barCol;             // start column of each prompt
  std::vector<std::string> barTrigger;
  std::vector<int> barTriggerPos;  // from 1 within the prompt
  std::vector<int> firstItem;      // number of each entry's first item
  std::vector<int> lastItem;       // filled by pdmInit
  // Items.
  std::vector<std::string> itemPrompt;   // "-" or a line of 196 at the start: separator
  std::vector<std::string> itemTrigger;  // "-" for a separator
  std::vector<int> itemTriggerPos;
  std::vector<bool> itemActive;
  std::optional<std::vector<std::string>> itemHelp;  // none: no help lines
  std::vector<int> boxCol;                           // left border of each pull-down; pdmInit
  // Colours: bar prompt, bar trigger, highlighted bar prompt and its trigger,
  // pull-down box, item, item trigger, highlighted item and its trigger,
  // inactive item, help line.
  std::vector<std::string> colours;
  std::optional<PdmConfig> config;  // pdmInit supplies the defaults
  // F1 in a pull-down: (entry, place in its pull-down, item number).
  std::function<void(Runtime&, int, int, int)> help;

  int entries() const { return static_cast<int>(barPrompt.size()); }
  int items() const { return static_cast<int>(itemPrompt.size()); }
};

// One pull-down item as PDMSETUP takes it.
struct PdmItem {
  std::string prompt;  // "-": a separator
  std::string trigger;
  int triggerPos = 2;
  std::string help;
  bool active = true;
};

// PDMSETUP: fills the tables with this program's bar and the given items
// (numbered from 1 in their order) and prepares them.
bool pdmSetup(Runtime& rt, PullDownMenu& m, const std::vector<PdmItem>& items);

// PDM_INIT: completes the tables: triggers and their positions, each entry's
// last item, prompts padded to their pull-down's width, the pull-down
// columns (shifted left so that box and shadow end by column 79), defaults.
bool pdmInit(PullDownMenu& m);

// MENUPD: runs the menu. hopt is the bar entry to highlight, vopt the item
// within its pull-down (0: no pull-down open). Returns the chosen item's
// number or 0; hopt and vopt hold the last highlighted ones (both 0 after
// Esc). With hopt < 1 only paints the bar.
int menuPd(Runtime& rt, PullDownMenu& m, int& hopt, int& vopt);

// MENUPDV: runs the open pull-down of entry hopt with its items at row tr,
// column lc. Left and Right move to the neighbouring pull-down (vopt 1).
int menuPdv(Runtime& rt, PullDownMenu& m, int& hopt, int& vopt, int tr, int lc);

// PDM_HELP: the F1 help of every item.
bool pdmHelp(Runtime& rt, int entry, int place, int item);

// MENUH: a one-line light-bar over prompts at the given columns of a row;
// colours are normal prompt, normal trigger, highlighted prompt and its
// trigger. Empty triggers are computed (the first non-blank character, its
// offset from 0). iopt is the prompt highlighted first and, on return, the
// one highlighted last. Returns the chosen prompt's position, 0 for Esc or
// when the wait (timeout seconds, 0 without limit) ran out.
int menuH(Runtime& rt, int& iopt, int row, const std::vector<int>& cols,
          const std::vector<std::string>& prompts, const std::vector<std::string>& colours,
          std::vector<std::string> triggers = {}, std::vector<int> triggerPos = {},
          double timeout = 0);

// Waits for a key as the menus do: at most `seconds` (0 without limit), then
// drops everything typed ahead and resets the last key.
int menuKey(Runtime& rt, double seconds);

}  // namespace tl
