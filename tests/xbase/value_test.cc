#include "xbase/value.h"

#include <gtest/gtest.h>

namespace xbase {
namespace {

TEST(DayNumber, RoundTripsAndRejectsInvalidDates) {
  struct Case {
    int y, m, d;
    bool valid;
  } cases[] = {
      {1992, 1, 1, true},   {1900, 2, 28, true},  {1900, 2, 29, false}, {2000, 2, 29, true},
      {1994, 13, 1, false}, {1994, 4, 31, false}, {1, 1, 1, true},
  };
  for (const auto& c : cases) {
    DayNumber n = dayFromYmd(c.y, c.m, c.d);
    EXPECT_EQ(n != 0, c.valid) << c.y << "-" << c.m << "-" << c.d;
    if (!c.valid) continue;
    int y, m, d;
    ymdFromDay(n, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
  // Consecutive days differ by one across a month end.
  EXPECT_EQ(dayFromYmd(1992, 3, 1) - dayFromYmd(1992, 2, 29), 1);
  // The classic Julian day number of 1 January 1900.
  EXPECT_EQ(dayFromYmd(1900, 1, 1), 2415021);
}

TEST(ValueTest, ArraysShareTheirElements) {
  Value a = Value::newArray(3);
  Value b = a;
  (*b.arr())[1] = Value::num(5);
  EXPECT_TRUE((*a.arr())[1].isNum());
  EXPECT_TRUE((*a.arr())[0].isNil());
}

// A value reused for texts of every length, among them parts of its own
// text, holds each text exactly.
TEST(ValueTest, ReusedTextTakesEveryLengthAndPartsOfItself) {
  const std::string long64(64, 'x');
  Value v;
  for (size_t n : {12u, 0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 16u, 17u, 40u, 5u, 64u, 15u, 0u}) {
    std::string want;
    for (size_t i = 0; i < n; ++i) want += char('a' + i % 26);
    v.setChr(want);
    EXPECT_EQ(v.str(), want) << n;
    EXPECT_TRUE(v.isChar());
  }
  for (size_t from : {0u, 1u, 3u, 9u})
    for (size_t len : {0u, 1u, 3u, 5u, 8u, 12u, 20u}) {
      std::string text = "the quick brown fox jumps over the lazy dog";
      v.setChr(text);
      v.setChr(std::string_view(v.str()).substr(from, len));
      EXPECT_EQ(v.str(), text.substr(from, len)) << from << "+" << len;
    }
  v.setChr(long64);
  EXPECT_EQ(v.str(), long64);
}

}  // namespace
}  // namespace xbase
