#include "ui/screen_helpers.h"

#include "ui/box.h"
#include "ui/colour.h"
#include "xbase/output/output.h"
#include "xbase/screen/screen.h"

namespace tl {

void att(Runtime& rt, int top, int left, int bottom, int right, int attr,
         std::optional<uint8_t> ch) {
  // A character given as 0 is written as 0 (fillRect takes 0 as "attribute only").
  if (ch) rt.screen->fill(top, left, bottom, right, xbase::Cell{*ch, static_cast<uint8_t>(attr)});
  else fillRect(rt, top, left, bottom, right, attr);
}

void cls(Runtime& rt, std::optional<int> attr, uint8_t ch) {
  if (attr) att(rt, 0, 0, kRows - 1, kCols - 1, *attr, ch);
  else clearScreen(rt);
}

void prnt(Runtime& rt, int row, int col, std::string_view text, int attr) {
  for (unsigned char ch : text) {
    if (col >= kCols) {
      col = 0;
      ++row;
    }
    putCell(rt, row, col, ch, static_cast<uint8_t>(attr));
    ++col;
  }
}

bool isCursor(Runtime& rt) { return cursorOn(rt); }
bool isExact(Runtime& rt) { return rt.sets.exact; }

bool isPrn(Runtime& rt, int n) {
  // Three parallel ports at most; the output devices know whether one can
  // print now.
  if (n < 0 || n > 2 || !rt.out) return false;
  return rt.out->portReady(n);
}

// The program's files live in the current directory of one file system,
// which reads as drive C.
std::string curD(Runtime&) { return "C"; }

int standard(Runtime& rt) { return colourAttr(colour(rt), 1); }
int enhanced(Runtime& rt) { return colourAttr(colour(rt), 2); }
int unselected(Runtime& rt) { return colourAttr(colour(rt), 5); }

}  // namespace tl
