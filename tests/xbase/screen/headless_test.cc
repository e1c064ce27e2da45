// The headless terminal at a size smaller than the screen: it behaves as the
// real terminal does (the notice, keys dropped, Esc ends the program).
#include "xbase/screen/headless.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/headless.h"
#include "xbase/error.h"

namespace {

std::string shownLine(const tltest::Headless& h, int row) {
  std::string all = h.backend.shownText();
  std::size_t at = 0;
  for (int r = 0; r < row; ++r) at = all.find('\n', at) + 1;
  std::string line = all.substr(at, all.find('\n', at) - at);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

TEST(HeadlessTerminal, TooSmallShowsTheNoticeDropsKeysAndGrowsBack) {
  tltest::Headless h("x{Size 80x25}y");
  h.backend.setTerminalSize(60, 20);
  h.screen.say(0, 0, "program screen");
  h.screen.flush();
  EXPECT_EQ(shownLine(h, 0), "Terminal too small.");
  EXPECT_EQ(shownLine(h, 1), "Tollery needs 80 x 25;");
  EXPECT_EQ(shownLine(h, 2), "this one is 60 x 20.");
  EXPECT_EQ(shownLine(h, 3), "Please enlarge it,");
  EXPECT_EQ(shownLine(h, 4), "or press Esc to leave.");
  EXPECT_EQ(h.text().rfind("program screen", 0), 0u);  // the buffer keeps what was drawn
  // x is typed at the notice and dropped; then the terminal grows and shows
  // the program's screen again, and y reaches the program.
  EXPECT_EQ(h.keys.inkey(0), 'y');
  EXPECT_EQ(shownLine(h, 0), "program screen");
  EXPECT_EQ(h.backend.terminalCols(), 80);
  EXPECT_EQ(h.backend.terminalRows(), 25);
}

TEST(HeadlessTerminal, EscAtTheNoticeEndsTheProgram) {
  for (const char* wait : {"timed", "without limit"}) {
    tltest::Headless h("a{Esc}b");
    h.backend.setTerminalSize(80, 24);
    try {
      if (std::string(wait) == "timed") h.keys.inkey(5);
      else h.keys.wait();
      ADD_FAILURE() << wait << ": the program got a key";
    } catch (const xbase::ProgramEnd& e) {
      EXPECT_EQ(e.message, "tollery: the terminal is 80 x 24; Tollery needs 80 x 25") << wait;
      EXPECT_EQ(e.status, 1) << wait;
    }
    EXPECT_EQ(h.remaining(), 1u) << wait;  // b is still to come
  }
}

TEST(HeadlessTerminal, BadSizeInTheScriptIsRefused) {
  tltest::Headless h;
  for (const char* bad : {"{Size}", "{Size 80}", "{Size 80x}", "{Size 0x25}", "{Size 80x25x3}"})
    EXPECT_THROW(h.feed(bad), std::invalid_argument) << bad;
  h.feed("{Size 100X40}");
  EXPECT_EQ(h.backend.remainingText(), "{Size 100x40}");
}

}  // namespace
