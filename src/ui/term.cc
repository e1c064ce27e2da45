/*
 * Carries the widgets' drawing, key and variable requests to the run time's screen, keyboard,
 * clock and variable store. Nearly all functions are thin forwards that keep no state of their
 * own, so what is drawn or queued lives in the Runtime passed in. Saved regions and ScreenState
 * are plain values that the caller holds and hands back with the same rectangle. Only Pacer
 * carries progress from call to call: it is built before an animation and paused once per frame.
 */
#include "ui/term.h"

#include <algorithm>

#include "xbase/clock.h"
#include "xbase/expr/registry.h"
#include "xbase/memvar.h"
#include "xbase/output/device.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;

void putCell(Runtime& rt, int row, int col, uint8_t ch, uint8_t attr) {
  rt.screen->putCell(row, col, xbase::Cell{ch, attr});
}
void putChar(Runtime& rt, int row, int col, uint8_t ch) { rt.screen->putChar(row, col, ch); }
void putAttr(Runtime& rt, int row, int col, uint8_t attr) { rt.screen->putAttr(row, col, attr); }

void putText(Runtime& rt, int row, int col, std::string_view text, int attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < kCols; ++i)
    putCell(rt, row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]),
            static_cast<uint8_t>(attr));
}

Cell cellAt(Runtime& rt, int row, int col) {
  xbase::Cell c = rt.screen->cell(row, col);
  return Cell{c.ch, c.attr};
}

std::string saveScreen(Runtime& rt, int top, int left, int bottom, int right) {
  // Cells outside the screen are kept as blanks so that the image always
  // has the size its region says.
  std::string out;
  // An inverted region gives an empty image, and restScreen returns early for the same bounds, so
  // the pair stays matched.
  if (bottom < top || right < left) return out;
  out.reserve(2 * static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      Cell cell = cellAt(rt, r, c);
      out += static_cast<char>(cell.ch);
      out += static_cast<char>(cell.attr);
    }
  return out;
}

void restScreen(Runtime& rt, int top, int left, int bottom, int right, std::string_view image) {
  if (bottom < top || right < left) return;
  size_t at = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, at += 2) {
      // A cell needs both its bytes: a 5-byte image restores two cells and its odd last byte is
      // dropped.
      if (at + 1 >= image.size()) return;
      putCell(rt, r, c, static_cast<uint8_t>(image[at]), static_cast<uint8_t>(image[at + 1]));
    }
}

std::string colour(Runtime& rt) { return rt.screen->color(); }
void setColour(Runtime& rt, std::string_view colours) { rt.screen->setColor(colours); }

bool cursorOn(Runtime& rt) { return rt.screen->cursorOn(); }
void setCursorOn(Runtime& rt, bool on) {
  // Leaves the cursor's shape alone when it is already in the wanted state.
  if (on == rt.screen->cursorOn()) return;
  rt.screen->setCursor(on ? xbase::CursorShape::Normal : xbase::CursorShape::None);
}
int cursorRow(Runtime& rt) { return rt.screen->row(); }
int cursorCol(Runtime& rt) { return rt.screen->col(); }
void setCursorPos(Runtime& rt, int row, int col) { rt.screen->setPos(row, col); }

ScreenState saveState(Runtime& rt) {
  return ScreenState{cursorRow(rt), cursorCol(rt), cursorOn(rt), colour(rt)};
}

void restoreState(Runtime& rt, const ScreenState& s) {
  setColour(rt, s.colour);
  setCursorPos(rt, s.row, s.col);
  setCursorOn(rt, s.cursor);
}

void say(Runtime& rt, int row, int col, std::string_view text, bool enhanced) {
  xbase::deviceSay(rt, row, col, text, enhanced);  // the printer while SET DEVICE TO PRINTER
}
void clearRegion(Runtime& rt, int top, int left, int bottom, int right) {
  rt.screen->clearRegion(top, left, bottom, right);
}
void clearScreen(Runtime& rt) { rt.screen->clear(); }

// Zero and negative waits both become -1, the keyboard's value for no limit.
int waitKey(Runtime& rt, double seconds) { return rt.keys->wait(seconds > 0 ? seconds : -1); }
void discardTypeahead(Runtime& rt) {
  rt.keys->clearTypeahead();
  rt.keys->setLastKey(0);
}
void stuffKey(Runtime& rt, int code) { rt.keys->push(code); }
int lastKey(Runtime& rt) { return rt.keys->lastKey(); }

void showAndPause(Runtime& rt, double seconds) {
  // Flushed first, so that the drawing is visible during the sleep; without a clock there is no
  // pause.
  rt.screen->flush();
  if (rt.clock) rt.clock->sleepFor(seconds);
}

Value memVar(Runtime& rt, std::string_view name) {
  if (!rt.vars) return Value();
  const Value* v = rt.vars->find(name);
  return v ? *v : Value();
}

void setPublicVar(Runtime& rt, std::string_view name, const Value& value) {
  if (!rt.vars) return;
  rt.vars->declarePublic(name) = value;
}

void releaseVar(Runtime& rt, std::string_view name) {
  if (rt.vars && rt.vars->exists(name)) rt.vars->release(name);
}

void ensureColourScheme(Runtime& rt) {
  if (rt.functions)
    if (const xbase::FunctionDef* f = rt.functions->find("INITSUP"); f && f->name == "INITSUP")
      f->fn(rt, {});
}

// One counting step of the boxes' pauses lasts a millisecond, unless the
// whole animation would then take longer than its budget.
Pacer::Pacer(Runtime& rt, long totalSteps, double budget) : rt_(rt) {
  const double unit = 0.001;
  // With the budget of 0.1, 50 steps keep 0.001 s each, while 400 steps get 0.00025 s each. A
  // total of 0 gives 0, which makes pause return at once.
  perStep_ = totalSteps > 0 ? std::min(unit, budget / static_cast<double>(totalSteps)) : 0.0;
  if (rt_.clock) start_ = rt_.clock->monotonic();
}

void Pacer::pause(long steps) {
  if (steps <= 0 || perStep_ <= 0) return;
  planned_ += static_cast<double>(steps) * perStep_;
  rt_.screen->flush();
  if (!rt_.clock) return;
  // Measured from the start, not the last frame: with 0.030 s planned and 0.022 s gone it sleeps
  // 0.008 s, and a late frame does not sleep at all.
  const double wait = start_ + planned_ - rt_.clock->monotonic();
  if (wait > 0) rt_.clock->sleepFor(wait);
}

}  // namespace tl
