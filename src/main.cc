// The entry point: runs the program in the terminal.
#include <cstdio>

#include "xbase/screen/startscreen.h"
#include "xbase/screen/terminal.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "tollery: takes no arguments; it works on the files of the current directory\n");
    return 2;
  }
  return xbase::runInTerminal([](xbase::TerminalRun& run) { xbase::runStartScreen(run.screen, run.keys); });
}
