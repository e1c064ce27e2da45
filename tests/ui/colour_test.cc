#include "ui/colour.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(ColourAttr, StandardEnhancedUnselectedPairs) {
  struct Case {
    const char* colours;
    int pair;
    int want;
  } cases[] = {
      {"W/B,GR+/R,,,W/N", 1, 23},
      {"w/b+,W/N+", 1, 151},  // white on bright blue
      {"W/B,GR+/R,,,W/N", 2, 78},
      {"W/B,GR+/R,,,W/N", 5, 7},
      {"gr+/b+", 1, 16 * 9 + 14},
      {"N/W", 1, 112},
      {"W+/R", 1, 79},
      {"BG+/W", 1, 123},
      {"+w/n", 1, 15},          // "+" in front is read as bright
      {"W/RB", 1, 16 * 5 + 7},  // the other spelling of magenta
      {"R*/W+", 1, 0x80 | (16 * 15 + 4)},
      {"N/W", 5, 0},  // a missing pair is black on black
  };
  for (const auto& c : cases)
    EXPECT_EQ(colourAttr(c.colours, c.pair), c.want) << c.colours << " pair " << c.pair;
}

}  // namespace
}  // namespace tl
