// The command line beside the screen: `tollery SUBCOMMAND ...` runs one
// job on the list databases of the current directory without the screen,
// in the Unix manner (diagnostics on stderr, exit status 0 / 1 / 2).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "xbase/runtime.h"

namespace tl::cli {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kRefused = 1;  // nothing matched, or an input refused
inline constexpr int kUsage = 2;    // a usage error

struct Streams {
  std::ostream& out;
  std::ostream& err;
  bool progress = false;  // a progress line on err (only when it is a terminal)
};

// Runs the subcommand args[0] with its arguments on a run time set up by
// setUp(). Returns the exit status.
int run(xbase::Runtime& rt, const std::vector<std::string>& args, Streams io);

// What registers the program's functions and state on a run time: the
// shell's installShell, handed in by the entry point, so the command line
// and the screen program share one list of functions without this folder
// reaching into the shell.
using Installer = void (*)(xbase::Runtime&);

// Prepares a run time for the subcommands: the program's functions and
// state through `install` (rt.app must point at an AppState), and no
// interactive error handler, so a failure reaches the subcommand as an
// exception.
void setUp(xbase::Runtime& rt, Installer install);

// The whole program with arguments: builds a run time over the current
// directory without a screen and runs the subcommand.
int main(int argc, char** argv, Installer install);

}  // namespace tl::cli
