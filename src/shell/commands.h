// The menu commands: one row per item of the pull-down menu. The menu set-up
// (menuSetup) and the dispatch both read this table; adding a command is
// adding its row in commands.cc and its function in the command's own file.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/menu.h"
#include "xbase/runtime.h"

namespace tl {

// What the dispatch checks before a command runs.
enum class Guard {
  None,          // runs at once
  OpenDatabase,  // refused with "Need A DBf Open For This Option" without an open database
  Own,           // the row's own check decides (and shows its refusal)
};

struct MenuCommand {
  int item;             // number in the menu, 1-28
  const char* prompt;   // as the pull-down shows it, blanks included; "-" a separator
  const char* trigger;  // the key that chooses it in its pull-down
  int triggerPos;       // position of the trigger in the prompt, from 1
  const char* help;     // the help line under the menu
  Guard guard;
  bool (*check)(xbase::Runtime&);  // Guard::Own: true when the command may run
  const char* proc;                // procedure named in error messages; nullptr: the caller's
  void (*run)(xbase::Runtime&);    // nullptr: not built yet (the menu says so)
};

// The 28 rows, item i at index i - 1. Mutable so that a test can put a
// stand-in into a row (and put the row back).
std::span<MenuCommand> commandTable();
MenuCommand& command(int item);

// Runs menu item `item` (1-28, except Exit, which the main loop handles).
void dispatch(xbase::Runtime& rt, int item);

// PDMSETUP with this program's items: the bar and the pull-downs of the menu.
bool menuSetup(xbase::Runtime& rt, PullDownMenu& m);

// The texts the dispatch and the own checks show.
inline constexpr const char* kNeedDbf = "Need A DBf Open For This Option";
inline constexpr const char* kCopyRefused = "Database Not Loaded or File Selected is Empty.";
inline constexpr const char* kNotTollery = "Function Only Sums Standard Tollery Files.";

// The notice for an item whose command is not built yet.
std::vector<std::string> notAvailableNotice(int item);

}  // namespace tl
