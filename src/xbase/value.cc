/*
 * Converts between calendar dates and Julian day numbers in integer arithmetic, with 0 standing
 * for no date in both directions.
 */
#include "xbase/value.h"

namespace xbase {

bool validYmd(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) last = 29;
  return d <= last;
}

DayNumber dayFromYmd(int y, int m, int d) {
  if (!validYmd(y, m, d)) return 0;
  // Fliegel & Van Flandern: Gregorian date to Julian day number.
  int a = (14 - m) / 12;
  // Years start in March here, which puts the leap day last: 2000-01-01 gives yy 6799, mm 10 and
  // day 2451545.
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void ymdFromDay(DayNumber day, int& y, int& m, int& d) {
  if (day <= 0) {
    y = m = d = 0;
    return;
  }
  // Days since 1 March of year -4800, then split into centuries, years and months.
  int a = day + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int dd = (4 * c + 3) / 1461;
  int e = c - 1461 * dd / 4;
  int mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

}  // namespace xbase
