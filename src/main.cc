// The entry point: with no arguments it builds the run time over the
// terminal and runs the program's main procedure, TL5, in the files of the
// current directory; with arguments it runs a subcommand without the screen.
#include <cstdio>
#include <cstdlib>

#include "app/app_state.h"
#include "app/settings.h"
#include "cli/cli.h"
#include "shell/shell.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/terminal.h"

int main(int argc, char** argv) {
  if (argc > 1) return tl::cli::main(argc, argv, tl::installShell);
  // A handler that ends the program throws xbase::ProgramEnd; runInTerminal
  // restores the terminal and leaves its message on the normal screen.
  return xbase::runInTerminal([](xbase::TerminalRun& run) {
    auto host = xbase::Host::forTerminal(run.screen, run.keys, run.clock);
    tl::AppState app;
    app.colorDisplay = tl::terminalHasColour(std::getenv("NO_COLOR"), std::getenv("TERM"));
    host->rt().app = &app;
    tl::installShell(host->rt());
    tl::tl5(host->rt());
  });
}
