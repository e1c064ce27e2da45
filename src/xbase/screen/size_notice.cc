/*
 * Decides whether a terminal can hold the whole screen and builds the texts that report its size;
 * they spell out 80 x 25, so they must change along with Screen::Cols and Screen::Rows.
 */
#include "xbase/screen/size_notice.h"

#include "xbase/screen/screen.h"

namespace xbase {

bool fitsScreen(int cols, int rows) { return cols >= Screen::Cols && rows >= Screen::Rows; }

std::vector<std::string> tooSmallNotice(int cols, int rows) {
  return {
      "Terminal too small.",
      "Tollery needs 80 x 25;",
      "this one is " + std::to_string(cols) + " x " + std::to_string(rows) + ".",
      "Please enlarge it,",
      "or press Esc to leave.",
  };
}

std::string tooSmallEndMessage(int cols, int rows) {
  return "tollery: the terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
         "; Tollery needs 80 x 25";
}

}  // namespace xbase
