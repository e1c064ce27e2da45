#include "import/dates.h"

#include <gtest/gtest.h>

#include "xbase/value.h"

namespace tl {
namespace {

using xbase::dayFromYmd;

TEST(Stod, ListingDateRules) {
  struct Case {
    const char* text;
    int y, m, d;  // 0: blank date
  };
  const Case cases[] = {
      {"02-01-92", 1992, 2, 1},
      {"02/01/92", 1992, 2, 1},
      {"020192", 1992, 2, 1},
      {"12/ 5/91", 0, 0, 0},      // a blank inside: no rule reads it
      {"92- 1-15", 1992, 1, 15},  // year first, through the blank rule
      {"92-01-15", 0, 0, 0},      // year first without blanks reads month first: blank
      {"920115", 0, 0, 0},
      {"2-01-9", 1909, 2, 1},  // a one-digit month cut to six characters
      {"0201", 0, 0, 0},       // fewer than six characters without separators
      {"00/00/00", 0, 0, 0},
      {"02/30/92", 0, 0, 0},  // impossible
      {"02/29/92", 1992, 2, 29},
      {"12/31/1999", 1999, 12, 31},
      {"Read t", 0, 0, 0},
      {"", 0, 0, 0},
      {"99999999999/1/1", 0, 0, 0},
      {"86- 1-15", 0, 0, 0},  // "86" does not sort above "86"
      {"ab c/d/e", 0, 0, 0},  // letters sort above "86"; nothing to read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stodListing(c.text), c.y ? dayFromYmd(c.y, c.m, c.d) : 0);
    EXPECT_EQ(stodDate(c.text), stodListing(c.text));
  }
}

TEST(Stod, EightDigitsReadAsYearMonthDay) {
  EXPECT_EQ(stodDate("19920201"), dayFromYmd(1992, 2, 1));
  EXPECT_EQ(stodDate("20240229"), dayFromYmd(2024, 2, 29));
  EXPECT_EQ(stodDate("20230229"), 0);
  EXPECT_EQ(stodDate("00000000"), 0);
  EXPECT_EQ(stodListing("19920201"), 0);  // the listing rules alone have no such form
  EXPECT_EQ(readYmd("1992021"), 0);
  EXPECT_EQ(readYmd("1992-2-1"), 0);
}

TEST(CalcDt, DownloadTimes) {
  struct Case {
    const char* size;
    const char* at[5];  // 1200, 2400, 9600, 14400, 19200
  };
  const Case cases[] = {
      {"   1234", {"00:10", "00:05", "00:01", "00:00", "00:00"}},
      {" 202574", {"28:08", "14:04", "03:31", "02:20", "01:45"}},
      {" 999999", {"138:53", "69:26", "17:21", "11:34", "08:40"}},
      {"       ", {"00:00", "00:00", "00:00", "00:00", "00:00"}},
      {"      0", {"00:00", "00:00", "00:00", "00:00", "00:00"}},
  };
  for (const Case& c : cases)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(downloadTime(c.size, bytesPerSecond(kModemSpeeds[k])), c.at[k])
          << c.size << " at " << kModemSpeeds[k];
  EXPECT_EQ(downloadTime("144000", bytesPerSecond("14400")), "01:40");
  EXPECT_EQ(downloadTime(" 720000", bytesPerSecond("1200")).substr(0, kDtWidth), "100:0");
  // No speed: no estimate rather than a division by zero.
  EXPECT_EQ(downloadTime("1234", bytesPerSecond("")), "");
  EXPECT_EQ(downloadTime("1234", 0), "");
}

TEST(CalcDt, ModemSpeeds) {
  EXPECT_TRUE(isModemSpeed(xbase::Value::chr("2400")));
  EXPECT_FALSE(isModemSpeed(xbase::Value::chr("2400 ")));
  EXPECT_FALSE(isModemSpeed(xbase::Value::logic(false)));
  EXPECT_EQ(bytesPerSecond("19200"), 1920);
  EXPECT_EQ(textValue("  12.5x"), 12.5);
  EXPECT_EQ(textValue("-3"), -3);
  EXPECT_EQ(textValue("abc"), 0);
}

}  // namespace
}  // namespace tl
