// The notice shown in place of the program while the terminal is smaller
// than the screen (80 x 25), by the real terminal and the headless one alike.
#pragma once

#include <string>
#include <vector>

namespace xbase {

// The terminal shows the whole screen.
bool fitsScreen(int cols, int rows);
// The notice, one text per row from the top left; no row is wider than 22
// columns, so a narrow terminal still shows how to leave.
std::vector<std::string> tooSmallNotice(int cols, int rows);
// The message left on the normal screen when the user leaves the notice
// with Esc (the program ends with status 1).
std::string tooSmallEndMessage(int cols, int rows);

}  // namespace xbase
