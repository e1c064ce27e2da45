// Test helpers: a headless screen, keyboard and virtual clock wired into a
// Runtime, fed with a key script and read back as text and attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "xbase/clock.h"
#include "xbase/runtime.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace tltest {

struct Headless {
  explicit Headless(std::string_view script = {});

  xbase::VirtualClock clock;
  xbase::HeadlessBackend backend{clock};
  xbase::Screen screen{&backend};
  xbase::Keyboard keys{backend, clock, &screen};
  xbase::Runtime rt;  // clock, screen and keys set; the rest left to the test

  // Appends keys to the script ("{F10}{Down}{Enter}text{Esc}").
  void feed(std::string_view script) { backend.feed(script); }
  // Keys of the script not yet read.
  std::size_t remaining() const { return backend.remaining(); }

  // The screen buffer as 25 lines of UTF-8 (each ends with '\n').
  std::string text() const { return screen.text(); }
  // One row, trailing blanks removed.
  std::string line(int row) const;
  // Columns [col, col + len) of a row, as UTF-8.
  std::string at(int row, int col, int len) const;
  std::uint8_t attr(int row, int col) const { return screen.cell(row, col).attr; }
  // The attributes of a row as text: one hex digit pair per cell ("07 70 ...").
  std::string attrs(int row) const;
  // Rows top..bottom, columns left..right as UTF-8 lines (trailing blanks kept).
  std::vector<std::string> region(int top, int left, int bottom, int right) const;
};

// Reads a key script file: line ends are not keys (use {Enter}), and lines
// that begin with '#' are comments. Throws std::runtime_error when unreadable.
std::string readKeyScript(const std::string& path);

// Compares rows of the screen, starting at `fromRow`, with expected lines
// (UTF-8; trailing blanks ignored on both sides). On a mismatch the message
// shows the differing rows and the whole screen:
//   EXPECT_TRUE(tltest::screenShows(h, 10, {"  Open  ", "  Close"}));
::testing::AssertionResult screenShows(const Headless& h, int fromRow,
                                       const std::vector<std::string>& lines);

}  // namespace tltest
