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

}  // namespace
}  // namespace xbase
