// The program's main procedure and the shell's small procedures that every
// command uses to talk to the user.
#pragma once

#include <string>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

struct AppState;

// TL5: start-up, the main loop and shut-down. Returns after a confirmed
// Exit; an error handler that ends the program throws xbase::ProgramEnd.
void tl5(xbase::Runtime& rt);

// Fills AppState::shell with this shell's procedures and registers the
// shell's functions in the run time's registry (INITSUP and friends).
void installShell(xbase::Runtime& rt);

// SCR_LOGO: the splash screen, up to five seconds or until a key.
bool scrLogo(xbase::Runtime& rt);
// PAINT_TL: the title box over the desktop.
void paintTl(xbase::Runtime& rt);
// STATS: the status panel on rows 21-24.
void stats(xbase::Runtime& rt);
// WAITON: the wait notice on row 23; the part after the first colon blinks.
bool waitOn(xbase::Runtime& rt, const std::string& comment);
// WAITOFF: one tone and the cursor back on; the notice stays until STATS.
bool waitOff(xbase::Runtime& rt);
// INFOS: a message box with " OK ", one line per element.
bool infos(xbase::Runtime& rt, const std::vector<std::string>& lines);
bool infos(xbase::Runtime& rt, const std::string& line);
// SAYAT: text at a position in a colour; the colour is restored.
void sayAt(xbase::Runtime& rt, int row, int col, const std::string& color, const std::string& text);
// CNTR(P1, P2, P3): the column that centres a text on the 80-column screen;
// with a row and a text, also writes the text there. `argc` is the number of
// arguments passed (P3 counts only when exactly three were).
int cntr(xbase::Runtime& rt, const xbase::Value& p1, const xbase::Value& p2 = {},
         const xbase::Value& p3 = {}, int argc = 1);
// BEEP: `times` short tones of 288 Hz.
void beep(xbase::Runtime& rt, int times);
// BYE: the last key was Esc.
bool bye(xbase::Runtime& rt);
// PACKIT: memory consolidation, a no-op here; the number of blocks it would
// have taken (20), or 0 from its twelfth call on.
int packit(xbase::Runtime& rt);

// The fixed texts of the shell.
inline constexpr const char* kTitleLine = "TOLLERY PROFESSIONAL - BBS/Offline Librarian";
inline constexpr const char* kNoDatabase = "\\<no database open>";
inline constexpr const char* kExitQuestion = "Exit Program to DOS?";
inline constexpr const char* kScratchFile = "S_R_FL.999";

// The status panel's path text: drive, ":\" and the directory (backslashes,
// no leading backslash); "C:\" in the root directory.
std::string panelPath(xbase::Runtime& rt);

}  // namespace tl
