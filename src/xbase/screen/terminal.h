// The real terminal: raw mode, the alternate screen, code page 437 shown as
// Unicode, attributes as the 16 ANSI colours (bit 7 as a bright background),
// only changed cells rendered. The terminal is put back on every way out.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xbase/screen/backend.h"
#include "xbase/screen/decoder.h"
#include "xbase/screen/screen.h"
#include "xbase/screen/size_notice.h"

namespace xbase {

class Clock;
class Keyboard;

// How the terminal shows the attribute byte of a cell.
struct TerminalStyle {
  // False when NO_COLOR is set (to anything but the empty text) or the
  // terminal type is "dumb" or missing: no colour escapes at all, only bold,
  // underline, reverse and blink.
  bool colour = true;
  // The blink bit as a bright background instead of blinking text
  // (TOLLERY_BLINK=bright).
  bool blinkAsBright = false;
};
TerminalStyle terminalStyle(const char* noColor, const char* term, const char* blink);

// The escape sequence that sets the attribute `attr` (CGA foreground in bits
// 0-3, background in bits 4-6, blink in bit 7).
std::string sgrFor(std::uint8_t attr, const TerminalStyle& style);

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal on standard input and output. Returns null and
  // sets `error` when they are not a terminal or cannot be set up. Only one
  // may exist at a time.
  static std::unique_ptr<TerminalBackend> open(std::string* error);
  ~TerminalBackend() override;  // restores the terminal

  void present(const Screen& screen) override;
  std::optional<int> readKey(double seconds) override;
  void discardPending() override;
  void setTypeahead(int keys) override {
    typeahead_ = keys < 1 ? 1 : static_cast<std::size_t>(keys);
  }
  void bell() override;

  // Puts the terminal back as it was (idempotent; the destructor calls it).
  void restore();

 private:
  TerminalBackend() = default;
  bool setUp(std::string* error);
  void render(const Screen& screen);
  void handleEvents();  // resize and resume after a stop
  void showTooSmall();
  void checkSize();
  void pump(double seconds);  // reads input bytes into the decoder
  void writeAll(const std::string& s);
  // After SIGTERM, SIGHUP or SIGINT: throws ProgramEnd, once, so the program
  // unwinds (tables written and closed, scratch files removed).
  void endProgram();

  KeyDecoder decoder_;
  std::deque<int> keys_;
  std::array<Cell, Screen::Rows * Screen::Cols> front_{};
  bool frontValid_ = false;
  const Screen* last_ = nullptr;
  int termRows_ = 0;
  int termCols_ = 0;
  bool tooSmall_ = false;
  bool askedResize_ = false;  // the terminal was asked once to grow to 80 x 25
  bool active_ = false;
  std::size_t typeahead_ = 50;
  int shape_ = -1;                       // cursor shape last sent
  int cursorRow_ = -1, cursorCol_ = -1;  // where the cursor was left
  bool cursorShown_ = false;
  bool endThrown_ = false;  // the ProgramEnd of an ending signal is on its way
  TerminalStyle style_;
};

// Everything a program needs to run in the terminal.
struct TerminalRun {
  Screen& screen;
  Keyboard& keys;
  Clock& clock;
};

// Runs `program` in the terminal and returns the exit status: 0 after a
// normal end; 2 (with a one-line message on standard error) when standard
// input or output is not a terminal; the status of a ProgramEnd, whose
// message is left on the normal screen after the terminal is restored; 1
// after any other exception, with its message.
int runInTerminal(const std::function<void(TerminalRun&)>& program);

}  // namespace xbase
