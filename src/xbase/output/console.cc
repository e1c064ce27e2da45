/*
 * Forwards console output to the screen, a newline as CR LF.
 */
#include "xbase/output/console.h"

#include "xbase/screen/screen.h"

namespace xbase {

void ScreenConsole::consoleText(std::string_view text) { s_.write(text); }

void ScreenConsole::consoleNewline() { s_.write("\r\n"); }

}  // namespace xbase
