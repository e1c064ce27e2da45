// The expression function library: text, number and date helpers that the
// expression builder writes into the expressions it builds.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "xbase/clock.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/args.h"
#include "xbase/lib/format.h"
#include "xbase/lib/library.h"
#include "xbase/strings.h"

namespace xbase {

// These two are declared by hand, so they must be kept in step with their definitions; a changed
// parameter list shows up only when linking.
Value valOf(std::string_view s);  // number_funcs.cc
int dayOfWeek(DayNumber d);       // date_funcs.cc

namespace {
using namespace lib;

// SUBSTR with the run time's rules (start 0 is the start).
std::string substr(std::string_view s, long long st, long long n) {
  long long len = static_cast<long long>(s.size());
  // A negative start counts from the end: -2 in "HELLO" becomes 5 - 2 + 1 = 4 and reads "LO". One
  // that reaches before the text is raised to 1.
  if (st == 0) st = 1;
  else if (st < 0) st = std::max<long long>(1, len + st + 1);
  if (st > len || n <= 0) return "";
  n = std::min(n, len - st + 1);
  return std::string(s.substr(static_cast<size_t>(st - 1), static_cast<size_t>(n)));
}

// STUFF with the run time's rules (position 0 is the start; beyond the end appends).
std::string stuff(std::string_view s, long long st, long long del, std::string_view ins) {
  long long len = static_cast<long long>(s.size());
  if (st < 1) st = 1;
  if (st > len + 1) st = len + 1;
  if (del < 0) del = 0;
  // Limits the deletion to what is left, because substr below throws when its start lies past the
  // end. For "ABCDE" with start 2, delete 3 and insert "x", the result is "AxE".
  del = std::min(del, len - st + 1);
  std::string out(s.substr(0, static_cast<size_t>(st - 1)));
  out.append(ins);
  out.append(s.substr(static_cast<size_t>(st - 1 + del)));
  return out;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as the table index is not checked.
int daysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

DayNumber dateArg(Args a, size_t i, const char* fn) { return date(a, i, fn); }

// A day number moved outside the calendar (years 1 to 9999) is the empty date.
DayNumber inCalendar(long long day) {
  // The range is tested in long long before the cast, so a far-off day cannot be narrowed into one
  // that looks valid.
  constexpr long long kFirst = 1721426, kLast = 5373484;  // 01/01/0001, 12/31/9999
  return day >= kFirst && day <= kLast ? static_cast<DayNumber>(day) : 0;
}

std::string trimSpaces(std::string_view s) { return trimBoth(s); }

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// The date formats the builder knows, by number.
const char* const kFormats[] = {"mm/dd/yy", "dd/mm/yy", "dd.mm.yy", "yy.mm.dd", "dd-mm-yy"};

}  // namespace

// Registers each function under its name with its least and greatest argument count. The date
// functions test for the empty date before splitting it into year, month and day, and answer with
// 0, blanks or the date itself.
void registerExpressionLibrary(Registry& r) {
  r.add("ALLBUT", 2, 2, [](Runtime&, Args a) {
    const std::string& s = text(a, 0, "ALLBUT");
    long long k = count(a, 1, "ALLBUT");
    // "ABCDE" with 2 keeps 3 characters, "ABC". A negative count makes keep longer than the text,
    // and the min below then returns all of it.
    long long keep = static_cast<long long>(s.size()) - k;
    if (keep <= 0) return Value::chr("");
    return Value::chr(
        s.substr(0,
                 static_cast<size_t>(std::min<long long>(keep, static_cast<long long>(s.size())))));
  });
  r.add("SUBPLUS", 3, 9, [](Runtime&, Args a) {
    const std::string& s = text(a, 0, "SUBPLUS");
    std::string out;
    // Takes start and length in pairs, four at most, and ignores a last start that has no length.
    // "ABCDEF" with 1,2,5,1 gives "AB" + "E" = "ABE".
    for (size_t i = 1; i + 1 < a.size() && i < 9; i += 2)
      out += substr(s, count(a, i, "SUBPLUS"), count(a, i + 1, "SUBPLUS"));
    return Value::chr(std::move(out));
  });
  r.add("ARRANGE", 4, 4, [](Runtime&, Args a) {
    const std::string& s = text(a, 0, "ARRANGE");
    long long st = count(a, 1, "ARRANGE"), n = count(a, 2, "ARRANGE"), to = count(a, 3, "ARRANGE");
    std::string piece = substr(s, st, n);
    std::string rest = stuff(s, st, n, "");
    // The target position counts in the text that remains after the piece is cut out. "ABCDE" with
    // 1,2,4 cuts "AB", leaves "CDE" and appends at position 4, giving "CDEAB".
    return Value::chr(stuff(rest, to, 0, piece));
  });
  r.add("CENTR", 1, 2, [](Runtime& rt, Args a) {
    std::string s = text(a, 0, "CENTR");
    if (given(a, 1)) {
      long long w = std::max<long long>(0, count(a, 1, "CENTR"));
      // Checked before the resize, so an excessive width is refused before memory is taken for it.
      // A width below the text's length cuts the text.
      checkLength(rt, static_cast<long double>(w), "CENTR");
      s.resize(static_cast<size_t>(w), ' ');
    }
    std::string t = trimSpaces(s);
    size_t extra = s.size() - t.size();
    // An odd blank goes to the right: "AB" in width 5 has 3 spare, 1 on the left and 2 on the
    // right.
    size_t left = extra / 2;
    return Value::chr(std::string(left, ' ') + t + std::string(extra - left, ' '));
  });
  r.add("PROPER", 1, 1, [](Runtime&, Args a) {
    std::string s = text(a, 0, "PROPER");
    bool upperNext = true;
    for (char& c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if (std::isalpha(u)) {
        c = static_cast<char>(upperNext ? std::toupper(u) : std::tolower(u));
        upperNext = false;
      } else {
        // Any non-letter but the apostrophe starts a new word, so "smith-jones" becomes
        // "Smith-Jones" while "o'neil" becomes "O'neil".
        upperNext = c != '\'';
      }
    }
    return Value::chr(std::move(s));
  });
  r.add("CRUNCH", 1, 2, [](Runtime&, Args a) {
    const std::string& s = text(a, 0, "CRUNCH");
    long long mode = countOr(a, 1, 0, "CRUNCH");
    // Trimming first also matters for out.back() below: the text then starts with a non-blank, so
    // out is not empty when the first inner blank is met.
    std::string t = trimSpaces(s), out;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] != ' ') out.push_back(t[i]);
      else if (mode == 1 && out.back() != ' ') out.push_back(' ');
    }
    // Pads to the original length. "A  B C" gives "ABC" and three blanks, or in mode 1 "A B C" and
    // one blank.
    out.resize(s.size(), ' ');
    return Value::chr(std::move(out));
  });
  r.add("STRETCH", 3, 3, [](Runtime& rt, Args a) {
    const std::string& s = text(a, 0, "STRETCH");
    const std::string& c = text(a, 1, "STRETCH");
    long long every = count(a, 2, "STRETCH");
    // A count of 0 or less has no pieces: the text stays as it is.
    if (every <= 0) return Value::chr(s);
    long long len = static_cast<long long>(s.size());
    std::string out;
    long long pos = 1;
    // Stops while a last piece remains, so no separator ends up at the end: "ABCDEF" with "-" and
    // 2 gives "AB-CD-EF".
    while (pos <= len - every) {
      out.append(s, static_cast<size_t>(pos - 1), static_cast<size_t>(every));
      out += c;
      // Tested on every pass, so the text stops growing soon after it crosses the limit.
      checkLength(rt, static_cast<long double>(out.size()), "STRETCH");
      pos += every;
    }
    out.append(s, static_cast<size_t>(pos - 1), std::string::npos);
    return Value::chr(std::move(out));
  });
  r.add("TRUEVAL", 1, 1, [](Runtime&, Args a) {
    std::string digits;
    // Keeps digits and points only, so "$1,234.50" is evaluated as "1234.50"; a minus sign is
    // dropped too.
    for (char c : text(a, 0, "TRUEVAL"))
      if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') digits.push_back(c);
    return valOf(digits);
  });
  r.add("NOZDIV", 1, 1, [](Runtime&, Args a) {
    double d = number(a, 0, "NOZDIV");
    // Gives 1 in place of zero so that the result can be used as a divisor; any other number is
    // returned as it was passed.
    return d == 0 ? Value::num(1, -1, 0) : a[0];
  });
  r.add("STARTSW", 2, 2, [](Runtime&, Args a) {
    const std::string& s = text(a, 0, "STARTSW");
    const std::string& c = text(a, 1, "STARTSW");
    return Value::logic(s.size() >= c.size() && s.compare(0, c.size(), c) == 0);
  });
  r.add("ENDSWITH", 2, 2, [](Runtime&, Args a) {
    const std::string& s = text(a, 0, "ENDSWITH");
    const std::string& c = text(a, 1, "ENDSWITH");
    // The size test must come first, since the subtraction would wrap around for a c longer than
    // s. An empty c matches every text.
    return Value::logic(s.size() >= c.size() && s.compare(s.size() - c.size(), c.size(), c) == 0);
  });
  r.add("DAYSIN", 1, 1, [](Runtime&, Args a) {
    DayNumber d = dateArg(a, 0, "DAYSIN");
    if (d <= 0) return whole(0);
    int y, m, dd;
    ymdFromDay(d, y, m, dd);
    return whole(daysIn(y, m));
  });
  r.add("DOYEAR", 1, 1, [](Runtime&, Args a) {
    DayNumber d = dateArg(a, 0, "DOYEAR");
    if (d <= 0) return whole(0);
    int y, m, dd;
    ymdFromDay(d, y, m, dd);
    // The added 1 makes January 1 day 1; December 31, 2024 is day 366.
    return whole(d - dayFromYmd(y, 1, 1) + 1);
  });
  // Rounds up to whole sevens: 7 gives 1 and 8 gives 2. Weeks are therefore counted from the first
  // of the month or year, whatever weekday that is.
  auto weekOf = [](int n) { return n / 7 + (n % 7 != 0 ? 1 : 0); };
  r.add("WOMONTH", 1, 1, [weekOf](Runtime&, Args a) {
    DayNumber d = dateArg(a, 0, "WOMONTH");
    if (d <= 0) return whole(0);
    int y, m, dd;
    ymdFromDay(d, y, m, dd);
    return whole(weekOf(dd));
  });
  r.add("WOYEAR", 1, 1, [weekOf](Runtime&, Args a) {
    DayNumber d = dateArg(a, 0, "WOYEAR");
    if (d <= 0) return whole(0);
    int y, m, dd;
    ymdFromDay(d, y, m, dd);
    return whole(weekOf(d - dayFromYmd(y, 1, 1) + 1));
  });
  r.add("DTOW", 1, 1, [](Runtime&, Args a) {
    DayNumber d = dateArg(a, 0, "DTOW");
    // 18 is the length of the longest form, such as "September 30, 2024", so the empty date is as
    // wide as the padded text below.
    if (d <= 0) return Value::chr(std::string(18, ' '));
    int y, m, dd;
    ymdFromDay(d, y, m, dd);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %d, %04d", kMonths[m - 1], dd, y);
    std::string s = buf;
    s.resize(std::max<size_t>(s.size(), 18), ' ');
    return Value::chr(std::move(s));
  });
  r.add("DATECALC", 3, 3, [](Runtime&, Args a) {
    DayNumber d = dateArg(a, 0, "DATECALC");
    long long n = count(a, 1, "DATECALC");
    long long k = count(a, 2, "DATECALC");
    // Comes after all three arguments are read, so a wrong type is still reported when the date is
    // empty.
    if (d <= 0) return a[0];
    n = std::clamp<long long>(n, -3000000, 3000000);
    int y, m, dd;
    ymdFromDay(d, y, m, dd);
    // The third argument picks the unit: 1 days, 2 weeks, 3 months, 4 years. Any other value
    // returns the date unchanged.
    switch (k) {
      case 1: return Value::date(inCalendar(d + n));
      case 2: return Value::date(inCalendar(d + 7 * n));
      case 3: {
        // Counts months from year 0, with January as remainder 0. January 31, 2024 plus 1 month
        // gives 24289, which is year 2024, remainder 1, so February, and the day is cut to 29.
        long long idx = static_cast<long long>(y) * 12 + m + n - 1;
        // 12 is January of year 1 and 120000 would be January of year 10000.
        if (idx < 12 || idx >= 10000LL * 12) return Value::date(0);
        int ny = static_cast<int>(idx / 12);
        int nm = static_cast<int>(idx % 12) + 1;
        // The day is limited by the new month's real length (29 in a leap February).
        return Value::date(dayFromYmd(ny, nm, std::min(dd, daysIn(ny, nm))));
      }
      case 4: {
        long long ny = y + n;
        if (ny < 1 || ny > 9999) return Value::date(0);
        // February 29 stays the 29th in a leap year and becomes the 28th otherwise.
        int nd = std::min(dd, daysIn(static_cast<int>(ny), m));
        return Value::date(dayFromYmd(static_cast<int>(ny), m, nd));
      }
      default: return a[0];
    }
  });
  r.add("BEGEND", 3, 4, [](Runtime&, Args a) {
    DayNumber d = dateArg(a, 0, "BEGEND");
    long long b = count(a, 1, "BEGEND"), w = count(a, 2, "BEGEND");
    if (d <= 0) return a[0];
    int y, m, dd;
    ymdFromDay(d, y, m, dd);
    // 1 asks for the start of the period and any other value for its end.
    bool begin = b == 1;
    switch (w) {
      case 1: {
        long long f = countOr(a, 3, 0, "BEGEND");
        // The loop below ends only if some weekday equals f, so values outside 1 to 7 must be
        // turned away here. An omitted argument counts as 0 and leaves the date unchanged.
        if (f < 1 || f > 7) return a[0];
        while (dayOfWeek(d) != f) d += begin ? -1 : 1;
        return Value::date(d);
      }
      case 2: return Value::date(dayFromYmd(y, m, begin ? 1 : daysIn(y, m)));
      case 3: {
        // Quarters are numbered from 0: May gives 4 / 3 = 1, so the first month is 4 and the last
        // is 6.
        int q = (m - 1) / 3;
        int first = q * 3 + 1, last = q * 3 + 3;
        return Value::date(begin ? dayFromYmd(y, first, 1) : dayFromYmd(y, last, daysIn(y, last)));
      }
      default: return a[0];
    }
  });
  r.add("DTDIFF", 3, 3, [](Runtime&, Args a) {
    DayNumber d1 = dateArg(a, 0, "DTDIFF"), d2 = dateArg(a, 1, "DTDIFF");
    long long k = count(a, 2, "DTDIFF");
    if (d1 <= 0 || d2 <= 0 || d1 == d2) return whole(0);
    // Ordering the dates makes the result the same whichever is passed first, and never negative.
    DayNumber lo = std::min(d1, d2), hi = std::max(d1, d2);
    switch (k) {
      case 1: return whole(hi - lo);
      case 2: return whole((hi - lo) / 7);
      case 3: {
        long long additions = 0;
        DayNumber cur = lo;
        // Each step adds the length of the month it starts in. January 15 to March 20, 2024 steps
        // to February 15, March 15 and April 15; the third step passes the end, so 1 is taken off
        // and the result is 2.
        while (cur <= hi) {
          int y, m, dd;
          ymdFromDay(cur, y, m, dd);
          cur += daysIn(y, m);
          ++additions;
        }
        return whole(static_cast<double>(additions - 1));
      }
      case 4: {
        int y1, m1, e1, y2, m2, e2;
        ymdFromDay(lo, y1, m1, e1);
        ymdFromDay(hi, y2, m2, e2);
        int years = y2 - y1;
        // Takes off the year whose anniversary has not been reached: June 10, 2020 to June 9, 2024
        // gives 4 - 1 = 3.
        if (m2 < m1 || (m2 == m1 && e2 < e1)) --years;
        return whole(years);
      }
      default: return whole(0);
    }
  });
  r.add("SET_DATE", 0, 1, [](Runtime& rt, Args a) {
    // The sample: today, or yesterday when its day and month are equal (so
    // day-first and month-first forms differ).
    std::tm t{};
    if (rt.clock) t = rt.clock->localNow();
    else {
      RealClock c;
      t = c.localNow();
    }
    DayNumber sample = dayFromYmd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    if (t.tm_mday == t.tm_mon + 1) --sample;
    std::string current = dtoc(sample, rt.sets);
    int found = 0;
    for (int i = 0; i < 5 && !found; ++i) {
      // Tries each format on a copy, so the live settings stay untouched. Matching is on the
      // formatted sample, not the format's text, and found stays 0 if none of the five agrees.
      Sets s = rt.sets;
      s.dateFormat = kFormats[i];
      if (dtoc(sample, s) == current) found = i + 1;
    }
    // The change comes after the lookup, so the returned number is that of the format in force
    // before the call. A number outside 1 to 5 changes nothing.
    if (given(a, 0)) {
      long long n = count(a, 0, "SET_DATE");
      if (n >= 1 && n <= 5) rt.sets.dateFormat = kFormats[n - 1];
    }
    return whole(found);
  });
}

}  // namespace xbase
