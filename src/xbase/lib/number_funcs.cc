// Numeric functions and the number <-> text conversions.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "xbase/expr/registry.h"
#include "xbase/lib/args.h"
#include "xbase/lib/format.h"
#include "xbase/lib/library.h"

namespace xbase {

namespace {
using namespace lib;

// Uses the same small lift as formatNumber, so that ROUND and STR agree: 1.005 to 2 decimals
// scales to 100.49999999999999, is lifted past 100.5 and becomes 1.01. Scaled values from 1e15 up
// are returned as they came.
double roundHalfAway(double d, int dec) {
  if (!std::isfinite(d)) return d;
  double p = std::pow(10.0, dec);
  double s = d * p;
  if (std::fabs(s) >= 1e15) return d;
  return std::round(s * (1 + 8 * 2.220446049250313e-16)) / p;
}

}  // namespace

// VAL(text): leading blanks skipped, an optional sign, digits and one point;
// reading stops at the first other character. The decimals written are kept.
Value valOf(std::string_view s) {
  // Text without a leading number gives 0, and " -12.50abc" gives -12.5 with 2 decimals noted.
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  double v = 0;
  int dec = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (point) {
        ++dec;
        // Negative powers of ten are not exact in binary; the rounding after the loop clears the
        // error that builds up over as many as 15 decimals.
        v += (c - '0') * std::pow(10.0, -dec);
      } else {
        v = v * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Up to 15 decimals are significant for display; more are kept in the value.
  if (dec > 0 && dec <= 15) v = std::round(v * std::pow(10.0, dec)) / std::pow(10.0, dec);
  return Value::num(neg ? -v : v, -1, std::min(dec, 15));
}

void registerNumberFunctions(Registry& r) {
  r.addBuiltin("STR", 1, 3, [](Runtime& rt, Args a) {
    if (a.empty() || !a[0].isNum()) typeMismatch("STR", {a.empty() ? Value() : a[0]});
    int w = -1, d = -1;
    if (given(a, 1)) {
      long long n = count(a, 1, "STR");
      w = static_cast<int>(std::clamp<long long>(n, 1, 255));
    }
    if (given(a, 2)) {
      long long n = count(a, 2, "STR");
      // Width 5 with 4 decimals leaves no room for a digit and the point, since 4 + 2 > 5, so the
      // decimals drop to 3.
      d = static_cast<int>(std::clamp<long long>(n, 0, 15));
      // A width too small for the decimals leaves them out.
      if (w >= 0 && d > 0 && d + 2 > w) d = std::max(0, w - 2);
    }
    return Value::chr(strOf(a[0], rt.sets, w, d));
  });
  r.addBuiltin(
      "VAL", 1, 1, [](Runtime&, Args a) { return valOf(text(a, 0, "VAL")); }, true);
  r.addBuiltin(
      "INT", 1, 1, [](Runtime&, Args a) { return whole(std::trunc(number(a, 0, "INT"))); }, true);
  r.addBuiltin(
      "ABS", 1, 1,
      [](Runtime&, Args a) {
        double d = number(a, 0, "ABS");
        return Value::num(std::fabs(d), a[0].width(), a[0].decimals());
      },
      true);
  r.addBuiltin(
      "ROUND", 2, 2,
      [](Runtime&, Args a) {
        double d = number(a, 0, "ROUND");
        long long n = std::clamp<long long>(count(a, 1, "ROUND"), -15, 15);
        double res;
        if (n >= 0) {
          res = roundHalfAway(d, static_cast<int>(n));
        } else {
          // Rounds to the left of the point: 1250 with -2 becomes 12.5, then 13, then 1300.
          double p = std::pow(10.0, static_cast<double>(-n));
          res = std::round(d / p) * p;
        }
        return Value::num(res, -1, static_cast<int>(std::max<long long>(n, 0)));
      },
      true);
  r.addBuiltin(
      "MOD", 2, 2,
      [](Runtime&, Args a) {
        double x = number(a, 0, "MOD"), y = number(a, 1, "MOD");
        if (y == 0) raiseExpr("zero divide", "MOD", {a[0], a[1]});
        // The result takes the sign of the divisor.
        double m = std::fmod(x, y);
        // fmod takes the sign of the dividend: for -7 and 3 it gives -1, and adding the divisor
        // makes 2.
        if (m != 0 && ((m < 0) != (y < 0))) m += y;
        int d = std::max(a[0].decimals(), a[1].decimals());
        return Value::num(m, -1, d);
      },
      true);
  auto maxmin = [](bool isMax) {
    return [isMax](Runtime& rt, Args a) {
      const char* fn = isMax ? "MAX" : "MIN";
      const Value& x = a[0];
      const Value& y = a[1];
      // The types must match exactly, so a Char with a Memo is refused as well.
      if (x.type() != y.type() || !(x.isNum() || x.isDate() || x.isText()))
        typeMismatch(fn, {x, y});
      // On a tie the first argument is returned, for MAX and MIN alike.
      int c = compareValues(x, y, rt.sets.exact, fn);
      return (isMax ? c >= 0 : c <= 0) ? x : y;
    };
  };
  r.addBuiltin("MAX", 2, 2, maxmin(true), true);
  r.addBuiltin("MIN", 2, 2, maxmin(false), true);
  r.addBuiltin("SQRT", 1, 1, [](Runtime& rt, Args a) {
    double d = number(a, 0, "SQRT");
    // A negative argument gives 0 rather than an error, while LOG raises one for zero and below.
    return Value::num(d < 0 ? 0 : std::sqrt(d), -1, rt.sets.decimals);
  });
  r.addBuiltin("EXP", 1, 1, [](Runtime& rt, Args a) {
    // SET DECIMALS goes along as the number's decimals; the value itself is not rounded here.
    return Value::num(std::exp(number(a, 0, "EXP")), -1, rt.sets.decimals);
  });
  r.addBuiltin("LOG", 1, 1, [](Runtime& rt, Args a) {
    double d = number(a, 0, "LOG");
    if (d <= 0) raiseExpr("numeric overflow", "LOG", {a[0]});
    return Value::num(std::log(d), -1, rt.sets.decimals);
  });
}

}  // namespace xbase
