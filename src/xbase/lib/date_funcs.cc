// Date and time functions.
#include <cstdio>

#include "xbase/clock.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/args.h"
#include "xbase/lib/format.h"
#include "xbase/lib/library.h"

namespace xbase {

namespace {
using namespace lib;

// Indexed by dayOfWeek minus 1, so Sunday must stay first.
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// Prefers the Runtime's own clock and reads the real one only when none is set, so DATE, TIME and
// SECONDS all follow a replaced clock.
std::tm now(Runtime& rt) {
  if (rt.clock) return rt.clock->localNow();
  RealClock c;
  return c.localNow();
}

// Picks year (0), month (1) or day (any other value). The empty date returns 0 before any
// conversion, and callers that index a table must test for that.
int ymdPart(Args a, const char* fn, int which) {
  DayNumber d = date(a, 0, fn);
  if (d <= 0) return 0;
  int y, m, dd;
  ymdFromDay(d, y, m, dd);
  return which == 0 ? y : which == 1 ? m : dd;
}

}  // namespace

// Day of the week of a day number, 1 = Sunday; 0 for the empty date.
int dayOfWeek(DayNumber d) { return d <= 0 ? 0 : static_cast<int>((d + 1) % 7) + 1; }

// In this function the trailing true is passed just for functions whose result depends on their
// arguments alone. Those that read the clock or the date settings leave it out.
void registerDateFunctions(Registry& r) {
  r.addBuiltin("DATE", 0, 0, [](Runtime& rt, Args) {
    std::tm t = now(rt);
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    return Value::date(dayFromYmd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
  });
  r.addBuiltin("TIME", 0, 0, [](Runtime& rt, Args) {
    std::tm t = now(rt);
    char buf[16];
    // The remainders bound each field's width, so the text fits in buf.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100,
                  t.tm_sec % 100);
    return Value::chr(buf);
  });
  r.addBuiltin("SECONDS", 0, 0, [](Runtime& rt, Args) {
    std::tm t = now(rt);
    // Whole seconds since midnight: 01:02:03 gives 3600 + 120 + 3 = 3723.
    return Value::num(t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec, -1, 2);
  });
  r.addBuiltin(
      "YEAR", 1, 1, [](Runtime&, Args a) { return whole(ymdPart(a, "YEAR", 0)); }, true);
  r.addBuiltin(
      "MONTH", 1, 1, [](Runtime&, Args a) { return whole(ymdPart(a, "MONTH", 1)); }, true);
  r.addBuiltin(
      "DAY", 1, 1, [](Runtime&, Args a) { return whole(ymdPart(a, "DAY", 2)); }, true);
  r.addBuiltin(
      "DOW", 1, 1, [](Runtime&, Args a) { return whole(dayOfWeek(date(a, 0, "DOW"))); }, true);
  r.addBuiltin(
      "CDOW", 1, 1,
      [](Runtime&, Args a) {
        int w = dayOfWeek(date(a, 0, "CDOW"));
        // The empty date has weekday 0 and must not reach the table, where it would index -1.
        return Value::chr(w ? kDays[w - 1] : "");
      },
      true);
  r.addBuiltin(
      "CMONTH", 1, 1,
      [](Runtime&, Args a) {
        int m = ymdPart(a, "CMONTH", 1);
        return Value::chr(m ? kMonths[m - 1] : "");
      },
      true);
  r.addFast("CTOD", 1, 1, [](Runtime& rt, Args a, Value& out) {
    out.setDate(ctod(text(a, 0, "CTOD"), rt.sets));
  });
  r.markDateSettings("CTOD");
  r.addBuiltin("DTOC", 1, 1,
               [](Runtime& rt, Args a) { return Value::chr(dtoc(date(a, 0, "DTOC"), rt.sets)); });
  r.addFast(
      "DTOS", 1, 1,
      [](Runtime&, Args a, Value& out) {
        DayNumber d = date(a, 0, "DTOS");
        std::string& s = out.makeChr();
        // Starts with eight blanks, so the empty date has the same width as a real one.
        s.assign(8, ' ');
        if (d <= 0) return;
        int y, m, dd;
        ymdFromDay(d, y, m, dd);
        // One digit per position: March 5, 2024 gives 2,0,2,4,0,3,0,5 and so "20240305".
        int v[8] = {y / 1000 % 10, y / 100 % 10, y / 10 % 10, y % 10,
                    m / 10,        m % 10,       dd / 10,     dd % 10};
        for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>('0' + v[i]);
      },
      true);
}

}  // namespace xbase
