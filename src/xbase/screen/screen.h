// The 25 x 80 text screen: a buffer of cells (code page 437 byte + attribute
// byte) that is the truth of what the program shows. Widgets and the program
// draw into it; a Backend shows it (the terminal, or the headless screen of
// the tests) when the program waits for a key or pauses.
//
// Coordinates are row 0..24, column 0..79. Writes outside the screen are
// clipped, never an error. Text is code page 437 bytes (use cp437("...") for
// UTF-8 literals).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/screen/colour.h"

namespace xbase {

class Backend;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Cursor shapes (SETCURSOR values). Insert is the larger shape the input
// widgets show in insert mode.
enum class CursorShape { None = 0, Normal = 1, Insert = 2, Full = 3, UpperHalf = 4 };

class Screen {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;

  // `backend` may be null (nothing is shown; flush() does nothing).
  explicit Screen(Backend* backend = nullptr);

  void setBackend(Backend* backend) { backend_ = backend; }
  Backend* backend() const { return backend_; }

  // --- colours (SETCOLOR) ---
  // Sets the colour string and returns the one in force before.
  std::string setColor(std::string_view colourString);
  std::string color() const { return colours_.text(); }
  const Colours& colours() const { return colours_; }
  std::uint8_t standardAttr() const { return colours_.standard(); }
  std::uint8_t enhancedAttr() const { return colours_.enhanced(); }
  std::uint8_t unselectedAttr() const { return colours_.unselected(); }

  // --- cursor ---
  // Moves the cursor (SETPOS / @ row, col). Row 0..24, column 0..80: after a
  // write that ends at the right edge COL() is 80.
  void setPos(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }
  void setCursor(CursorShape shape) { shape_ = shape; }
  CursorShape cursor() const { return shape_; }
  bool cursorOn() const { return shape_ != CursorShape::None; }

  // --- writing in the colours in force ---
  // @ row, col SAY text: writes in the standard colour (or the enhanced one)
  // and leaves the cursor after the text. Text past column 79 is cut off.
  void say(int row, int col, std::string_view text, bool enhanced = false);
  // The same in an explicit attribute.
  void sayAttr(int row, int col, std::string_view text, std::uint8_t attr);
  // Console output at the cursor in the standard colour: CR returns to
  // column 0, LF goes down a line, text wraps at column 80 and the whole
  // screen scrolls up when output passes the last row; BEL is ignored.
  void write(std::string_view text);

  // --- clearing and scrolling (blanks in the standard colour) ---
  void clear();                                                // CLS: all, cursor to 0,0
  void clearRegion(int top, int left, int bottom, int right);  // @ t,l CLEAR TO b,r
  void clearEol(int row, int col);                             // @ r,c clears to end of line
  void clearEos(int row, int col);                             // @ r,c CLEAR: to end of screen
  // SCROLL: moves the region's lines up by n (n > 0) or down by -n (n < 0);
  // the lines that come in are blank. n = 0 or |n| >= height blanks it all.
  void scroll(int top, int left, int bottom, int right, int n);

  // --- screen images (SAVESCREEN / RESTSCREEN) ---
  // Two bytes a cell (character, attribute), row by row, left to right.
  std::string save(int top, int left, int bottom, int right) const;
  std::string save() const { return save(0, 0, Rows - 1, Cols - 1); }
  // Puts an image back at the region. A short image fills what it covers;
  // bytes beyond the region are ignored.
  void restore(int top, int left, int bottom, int right, std::string_view image);
  void restore(std::string_view image) { restore(0, 0, Rows - 1, Cols - 1, image); }

  // --- direct cell access (video memory): cursor and colour stay as they are ---
  Cell cell(int row, int col) const;
  void putCell(int row, int col, Cell c);
  void putChar(int row, int col, std::uint8_t ch);    // keeps the attribute
  void putAttr(int row, int col, std::uint8_t attr);  // keeps the character
  // Writes text with one attribute straight into the cells.
  void putText(int row, int col, std::string_view text, std::uint8_t attr);
  // Sets the attribute of every cell of a region (shadows, highlights).
  void fillAttr(int top, int left, int bottom, int right, std::uint8_t attr);
  // Fills a region with one character and attribute.
  void fill(int top, int left, int bottom, int right, Cell c);

  // --- reading back ---
  // One row as UTF-8 (80 characters, trailing blanks kept).
  std::string rowText(int row) const;
  // All 25 rows as UTF-8, each followed by '\n'.
  std::string text() const;
  const std::array<Cell, Rows * Cols>& cells() const { return cells_; }

  // Number of cell writes so far (repaint accounting for tests and benches).
  std::uint64_t cellWrites() const { return writes_; }

  // Shows the screen through the backend (only what changed since the last
  // time). The wait states (and INKEY(), NEXTKEY()) call it; a notice drawn
  // before long work that neither waits nor polls the keyboard calls it to
  // show at once.
  void flush();

 private:
  bool inside(int row, int col) const { return row >= 0 && row < Rows && col >= 0 && col < Cols; }
  void set(int row, int col, Cell c) {
    cells_[row * Cols + col] = c;
    ++writes_;
  }
  void blankRegion(int top, int left, int bottom, int right);

  Backend* backend_;
  std::array<Cell, Rows * Cols> cells_;
  Colours colours_;
  int row_ = 0;
  int col_ = 0;
  CursorShape shape_ = CursorShape::Normal;
  std::uint64_t writes_ = 0;
};

}  // namespace xbase
