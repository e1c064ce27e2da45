/*
 * Runs the start screen headless with scripted keys, then checks the drawn layers, the key display
 * and the state left behind.
 */
#include "xbase/screen/startscreen.h"

#include <gtest/gtest.h>

#include "support/headless.h"

TEST(StartScreen, DrawsThroughTheLayersAndQuitsWithEsc) {
  tltest::Headless h("{F10}");
  // Differs from the default W/N, so a reset in place of a true restore would show below.
  h.screen.setColor("GR/N");
  h.backend.feed("{Esc}");
  xbase::runStartScreen(h.screen, h.keys);
  EXPECT_EQ(h.line(8), "░░░░░░░░░░░░░░░░░░░░┌──────────────────────────────────────┐░░░░░░░░░░░░░░░░░░░░");
  EXPECT_NE(h.line(10).find("│               Tollery                │"), std::string::npos);
  EXPECT_NE(h.line(14).find("Key: {F10} (-9)"), std::string::npos);
  EXPECT_EQ(h.attr(10, 36), 0x74);
  EXPECT_EQ(h.attr(16, 59), 0x08);  // the shadow changes only attributes
  EXPECT_EQ(h.screen.cell(16, 59).ch, 176);
  EXPECT_EQ(h.keys.lastKey(), xbase::key::Esc);
  EXPECT_EQ(h.remaining(), 0u);
  // Colour and cursor are given back as they were found.
  EXPECT_EQ(h.screen.color(), "GR/N,N/W,N/N,N/N,N/W");
  EXPECT_TRUE(h.screen.cursorOn());
}
