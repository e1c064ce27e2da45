// The headless terminal of the tests: keys come from a script, time is
// virtual, and the screen is kept for reading back.
//
// Script: the text form of keys (keys.h), plus {Pause n}: the next key comes
// only after n more seconds of virtual time (so INKEY(2) before it gives 0),
// and {Size COLSxROWS}: the terminal takes that size there (as a window
// resized by the user). A key of the script is pressed when the program next
// asks for one.
//
// The terminal is 80 x 25 unless set otherwise. Smaller, it behaves as the
// real one: it shows the too-small notice instead of the screen, the keys
// typed meanwhile are dropped, and Esc ends the program (ProgramEnd).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xbase/clock.h"
#include "xbase/screen/backend.h"
#include "xbase/screen/screen.h"

namespace xbase {

// Thrown when the program waits for a key without a time limit and the
// script has no more keys; the message holds the screen at that moment.
// A program that catches it and waits again ends the run (abort), so a
// test never hangs. Feeding more keys starts over.
class ScriptExhausted : public std::runtime_error {
 public:
  explicit ScriptExhausted(const std::string& what) : std::runtime_error(what) {}
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(VirtualClock& clock) : clock_(clock) {}

  // Appends keys to the script. Throws std::invalid_argument on a bad name.
  void feed(std::string_view script);
  // The size of the terminal (the next present shows it).
  void setTerminalSize(int cols, int rows);
  int terminalCols() const { return cols_; }
  int terminalRows() const { return rows_; }
  // Keys of the script not yet read.
  std::size_t remaining() const { return script_.size(); }
  // The rest of the script in its text form.
  std::string remainingText() const;

  void present(const Screen& screen) override;
  std::optional<int> readKey(double seconds) override;
  void bell() override { ++bells_; }

  // What was last shown.
  const std::array<Cell, Screen::Rows * Screen::Cols>& shown() const { return shown_; }
  // What was last shown, as 25 lines of UTF-8.
  std::string shownText() const;
  int presents() const { return presents_; }
  // Cells that differed from the previous present.
  int lastChanged() const { return lastChanged_; }
  int bells() const { return bells_; }

 private:
  struct Step {
    int key;
    double delay;            // seconds before the key comes, counted from when it is next
    int cols = 0, rows = 0;  // kResize: the new size
  };
  void showNotice();
  VirtualClock& clock_;
  std::deque<Step> script_;
  std::optional<double> due_;  // when the head of the script comes
  std::array<Cell, Screen::Rows * Screen::Cols> shown_{};
  int presents_ = 0;
  int lastChanged_ = 0;
  int bells_ = 0;
  int idleReads_ = 0;       // timed reads after the script ran out
  bool exhausted_ = false;  // ScriptExhausted was thrown
  int cols_ = Screen::Cols, rows_ = Screen::Rows;
  const Screen* last_ = nullptr;  // what the program last presented
};

}  // namespace xbase
