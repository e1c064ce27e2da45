/*
 * Keeps the cell buffer, cursor and colours, and does the drawing in memory. The drawing methods
 * clip to the screen and then store through set(), which checks no bounds itself and counts the
 * write. say() and sayAttr() add a cursor move to putText(), while clearing and scrolling blank
 * cells in the standard colour in force at that moment. The backend is handed the result only in
 * flush().
 */
#include "xbase/screen/screen.h"

#include <algorithm>

#include "xbase/screen/backend.h"
#include "xbase/screen/cp437.h"

namespace xbase {

Screen::Screen(Backend* backend) : backend_(backend) {
  cells_.fill(Cell{' ', colours_.standard()});
}

std::string Screen::setColor(std::string_view colourString) {
  // Taken before set() replaces it, so a caller can hand the returned string back later to restore
  // the colours.
  std::string old = colours_.text();
  colours_.set(colourString);
  return old;
}

void Screen::setPos(int row, int col) {
  row_ = std::clamp(row, 0, Rows - 1);
  col_ = std::clamp(col, 0, Cols);
}

void Screen::say(int row, int col, std::string_view text, bool enhanced) {
  sayAttr(row, col, text, enhanced ? colours_.enhanced() : colours_.standard());
}

void Screen::sayAttr(int row, int col, std::string_view text, std::uint8_t attr) {
  putText(row, col, text, attr);
  // The length is capped before it is narrowed to int. From column 0 a 500 byte text gives 81,
  // which setPos() clamps to 80.
  setPos(row, col + static_cast<int>(std::min<std::size_t>(text.size(), Cols + 1)));
}

void Screen::write(std::string_view text) {
  auto newline = [this] {
    col_ = 0;
    if (row_ >= Rows - 1) {
      // On the last row the content moves up instead of the cursor, which stays on row 24.
      scroll(0, 0, Rows - 1, Cols - 1, 1);
      row_ = Rows - 1;
    } else {
      ++row_;
    }
  };
  for (char ch : text) {
    switch (ch) {
      case '\r': col_ = 0; break;
      case '\n': newline(); break;
      case '\a': break;
      case '\b':
        if (col_ > 0) --col_;
        break;
      default:
        // The wrap waits for the next character: after 80 characters the cursor rests at column
        // 80, so a '\n' that follows moves down one row, not two.
        if (col_ >= Cols) newline();
        set(row_, col_, Cell{static_cast<std::uint8_t>(ch), colours_.standard()});
        ++col_;
    }
  }
}

void Screen::blankRegion(int top, int left, int bottom, int right) {
  fill(top, left, bottom, right, Cell{' ', colours_.standard()});
}

void Screen::clear() {
  blankRegion(0, 0, Rows - 1, Cols - 1);
  setPos(0, 0);
}

void Screen::clearRegion(int top, int left, int bottom, int right) {
  blankRegion(top, left, bottom, right);
  setPos(top, left);
}

void Screen::clearEol(int row, int col) {
  blankRegion(row, col, row, Cols - 1);
  setPos(row, col);
}

void Screen::clearEos(int row, int col) {
  blankRegion(row, col, row, Cols - 1);
  // For the last row this region starts at row 25, below its own bottom, and fill() then writes
  // nothing.
  blankRegion(row + 1, 0, Rows - 1, Cols - 1);
  setPos(row, col);
}

void Screen::scroll(int top, int left, int bottom, int right, int n) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, Rows - 1);
  right = std::min(right, Cols - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (n == 0 || n >= height || -n >= height) {
    blankRegion(top, left, bottom, right);
    return;
  }
  if (n > 0) {
    // Runs from the top down so that a row is read before it is overwritten. With rows 2..10 and n
    // = 3, row 2 takes row 5 and so on until row 7 takes row 10; then 8..10 are blanked.
    for (int r = top; r <= bottom - n; ++r)
      for (int c = left; c <= right; ++c) set(r, c, cells_[(r + n) * Cols + c]);
    blankRegion(bottom - n + 1, left, bottom, right);
  } else {
    int m = -n;
    // Runs from the bottom up for the same reason: with rows 2..10 and n = -3, row 10 takes row 7,
    // down to row 5 taking row 2; then 2..4 are blanked.
    for (int r = bottom; r >= top + m; --r)
      for (int c = left; c <= right; ++c) set(r, c, cells_[(r - m) * Cols + c]);
    blankRegion(top, left, top + m - 1, right);
  }
}

// Only the part of the region on the screen is stored, without its size. restore() clips the same
// way, so an image lines up again when it is given the same coordinates.
std::string Screen::save(int top, int left, int bottom, int right) const {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, Rows - 1);
  right = std::min(right, Cols - 1);
  std::string image;
  if (top > bottom || left > right) return image;
  image.reserve(static_cast<std::size_t>((bottom - top + 1) * (right - left + 1) * 2));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const Cell& x = cells_[r * Cols + c];
      image += static_cast<char>(x.ch);
      image += static_cast<char>(x.attr);
    }
  return image;
}

void Screen::restore(int top, int left, int bottom, int right, std::string_view image) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, Rows - 1);
  right = std::min(right, Cols - 1);
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // A cell needs both of its bytes, so an odd last byte is ignored and an empty image changes
      // nothing.
      if (i + 1 >= image.size()) return;
      set(r, c, Cell{static_cast<std::uint8_t>(image[i]), static_cast<std::uint8_t>(image[i + 1])});
      i += 2;
    }
}

Cell Screen::cell(int row, int col) const {
  if (!inside(row, col)) return Cell{' ', colours_.standard()};
  return cells_[row * Cols + col];
}

void Screen::putCell(int row, int col, Cell c) {
  if (inside(row, col)) set(row, col, c);
}

void Screen::putChar(int row, int col, std::uint8_t ch) {
  if (inside(row, col)) set(row, col, Cell{ch, cells_[row * Cols + col].attr});
}

void Screen::putAttr(int row, int col, std::uint8_t attr) {
  if (inside(row, col)) set(row, col, Cell{cells_[row * Cols + col].ch, attr});
}

void Screen::putText(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 0 || row >= Rows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c >= Cols) break;
    // Characters left of column 0 are skipped but still take up their place: "ABCDE" at column -3
    // shows "DE" from column 0.
    if (c >= 0) set(row, c, Cell{static_cast<std::uint8_t>(text[i]), attr});
  }
}

void Screen::fillAttr(int top, int left, int bottom, int right, std::uint8_t attr) {
  for (int r = std::max(top, 0); r <= std::min(bottom, Rows - 1); ++r)
    for (int c = std::max(left, 0); c <= std::min(right, Cols - 1); ++c)
      set(r, c, Cell{cells_[r * Cols + c].ch, attr});
}

void Screen::fill(int top, int left, int bottom, int right, Cell x) {
  for (int r = std::max(top, 0); r <= std::min(bottom, Rows - 1); ++r)
    for (int c = std::max(left, 0); c <= std::min(right, Cols - 1); ++c) set(r, c, x);
}

std::string Screen::rowText(int row) const {
  std::string out;
  if (row < 0 || row >= Rows) return out;
  for (int c = 0; c < Cols; ++c) appendUtf8(out, cp437ToUnicode(cells_[row * Cols + c].ch));
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int r = 0; r < Rows; ++r) {
    out += rowText(r);
    out += '\n';
  }
  return out;
}

void Screen::flush() {
  if (backend_) backend_->present(*this);
}

}  // namespace xbase
