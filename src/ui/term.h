// The widgets' view of the run time's screen and keyboard: direct cell
// writes, saved regions, the current colour and cursor, output in the
// current colour, key waits and the pacing of animations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

using xbase::Runtime;

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
};

// Direct cell access. Cells outside the screen are ignored (reads give a
// blank in attribute 7). The run time's cursor and colour do not change.
void putCell(Runtime& rt, int row, int col, uint8_t ch, uint8_t attr);
void putChar(Runtime& rt, int row, int col, uint8_t ch);    // character only
void putAttr(Runtime& rt, int row, int col, uint8_t attr);  // attribute only
Cell cellAt(Runtime& rt, int row, int col);

// Writes text straight into the cells with one attribute (cut at column 79).
void putText(Runtime& rt, int row, int col, std::string_view text, int attr);

// SAVESCREEN / RESTSCREEN: two bytes per cell (character, attribute), row by
// row. A short image restores as many cells as it holds.
std::string saveScreen(Runtime& rt, int top, int left, int bottom, int right);
void restScreen(Runtime& rt, int top, int left, int bottom, int right, std::string_view image);

// The current colour string (SET COLOR) and setting it.
std::string colour(Runtime& rt);
void setColour(Runtime& rt, std::string_view colours);

// The cursor: shown or hidden, and its position.
bool cursorOn(Runtime& rt);
void setCursorOn(Runtime& rt, bool on);
int cursorRow(Runtime& rt);
int cursorCol(Runtime& rt);
void setCursorPos(Runtime& rt, int row, int col);

// Cursor position, cursor state and colour, saved and put back.
struct ScreenState {
  int row = 0, col = 0;
  bool cursor = true;
  std::string colour;
};
ScreenState saveState(Runtime& rt);
void restoreState(Runtime& rt, const ScreenState& s);

// @ row, col SAY text in the standard colour (the enhanced one when asked);
// the cursor ends after the text. While SET DEVICE TO PRINTER is in force
// the text goes to the printer at that position instead.
void say(Runtime& rt, int row, int col, std::string_view text, bool enhanced = false);
// @ top, left CLEAR TO bottom, right: blanks in the standard colour.
void clearRegion(Runtime& rt, int top, int left, int bottom, int right);
// The run time's clearing of the whole screen (CLS / CLEAR SCREEN).
void clearScreen(Runtime& rt);

// INKEY(seconds): the next key, waiting at most that long; 0 or less waits
// without limit. 0 when the wait ran out. Key bindings run inside the wait.
int waitKey(Runtime& rt, double seconds);
// CLEAR TYPEAHEAD and reset LASTKEY() to 0.
void discardTypeahead(Runtime& rt);
// KEYBOARD: put a key code at the end of the queue.
void stuffKey(Runtime& rt, int code);
int lastKey(Runtime& rt);

// Shows what was drawn and waits (virtual time in the headless terminal).
void showAndPause(Runtime& rt, double seconds);

// The run time's memory variables: the value of a variable (NIL when it does
// not exist), and assigning a public one (created when missing).
xbase::Value memVar(Runtime& rt, std::string_view name);
void setPublicVar(Runtime& rt, std::string_view name, const xbase::Value& value);
void releaseVar(Runtime& rt, std::string_view name);

// Makes sure the tools' colour scheme exists: calls INITSUP, which the
// program registers at start-up (app/install.h); without it nothing happens
// and the boxes take their defaults.
void ensureColourScheme(Runtime& rt);

// Paces an animation: pause(steps) counts steps of the box primitives'
// counting loops; the steps of one animation are shown over at most
// `budget` seconds in all, one frame per pause call. Each pause waits until
// the frame's planned time since the start, so the time spent showing the
// frames and the oversleeping of short waits do not add up.
class Pacer {
 public:
  Pacer(Runtime& rt, long totalSteps, double budget = 0.1);
  void pause(long steps);

 private:
  Runtime& rt_;
  double perStep_;
  double start_ = 0;    // the clock when the animation began
  double planned_ = 0;  // seconds of pauses asked for so far
};

}  // namespace tl
