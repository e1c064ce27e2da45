/*
 * Draws a shadowed box over a patterned background, then names each key pressed in it until Esc.
 * Colour string and cursor shape are saved first and put back at the end, but the cells stay as
 * drawn.
 */
#include "xbase/screen/startscreen.h"

#include <string>

#include "xbase/screen/cp437.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace xbase {

void runStartScreen(Screen& screen, Keyboard& keys) {
  std::string oldColour = screen.setColor("W+/B,N/W");
  CursorShape oldCursor = screen.cursor();
  screen.setCursor(CursorShape::None);
  screen.fill(0, 0, Screen::Rows - 1, Screen::Cols - 1, Cell{176, 0x17});
  const int top = 8, left = 20, bottom = 15, right = 59;
  const std::uint8_t box = 0x70;
  screen.fill(top, left, bottom, right, Cell{' ', box});
  const std::string edge(right - left - 1, '\xC4');  // ─
  screen.putText(top, left, cp437("┌") + edge + cp437("┐"), box);
  screen.putText(bottom, left, cp437("└") + edge + cp437("┘"), box);
  for (int r = top + 1; r < bottom; ++r) {
    screen.putChar(r, left, 179);
    screen.putChar(r, right, 179);
  }
  // Only attributes change, so the background pattern shows through the shadow, two columns wide
  // and one row deep.
  screen.fillAttr(top + 1, right + 1, bottom + 1, right + 2, 0x08);  // shadow
  screen.fillAttr(bottom + 1, left + 2, bottom + 1, right + 2, 0x08);
  auto centre = [&](int row, const std::string& text, std::uint8_t attr) {
    int col = left + 1 + (right - left - 1 - static_cast<int>(text.size())) / 2;
    // Blanks the row inside the frame first, so a short key name leaves nothing of a longer one
    // before it.
    screen.putText(row, left + 1, std::string(right - left - 1, ' '), box);
    screen.putText(row, col, text, attr);
  };
  centre(top + 2, "Tollery", 0x74);
  centre(top + 3, "BBS file listing manager", box);
  centre(top + 5, "Press Esc to quit", box);
  for (;;) {
    int k = keys.wait();
    if (k == key::Esc) break;
    // name() returns UTF-8, while centre() counts one byte as one column.
    centre(top + 6, cp437("Key: " + key::name(k) + " (" + std::to_string(k) + ")"), 0x71);
  }
  screen.setColor(oldColour);
  screen.setCursor(oldCursor);
}

}  // namespace xbase
