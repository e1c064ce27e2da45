// The program's main procedure: start-up, the main loop over the menu and
// shut-down. The small procedures every command uses live in src/app/.
#pragma once

#include "xbase/runtime.h"

namespace tl {

struct AppState;

// TL5: start-up, the main loop and shut-down. Returns after a confirmed
// Exit; an error handler that ends the program throws xbase::ProgramEnd.
void tl5(xbase::Runtime& rt);

// Registers the program's functions in the run time's registry (INITSUP and
// friends) and installs the error handlers.
void installShell(xbase::Runtime& rt);

// SCR_LOGO: the splash screen, up to five seconds or until a key.
bool scrLogo(xbase::Runtime& rt);
// PAINT_TL: the title box over the desktop.
void paintTl(xbase::Runtime& rt);
// The fixed texts of the shell.
inline constexpr const char* kTitleLine = "TOLLERY PROFESSIONAL - BBS/Offline Librarian";
inline constexpr const char* kExitQuestion = "Exit Program to DOS?";
inline constexpr const char* kScratchFile = "S_R_FL.999";

}  // namespace tl
