/*
 * Writes numbers and dates as display text and reads date text back, guided by the SET switches
 * the caller passes in; nothing is kept between calls. strOf asks defaultNumberShape for a width
 * and decimals, lets the caller's own figures replace them, and leaves rounding, padding and
 * overflow to formatNumber. dtoc and ctod both start from effectiveDateFormat, so a date is read
 * in the field order it was written in.
 */
#include "xbase/lib/format.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "xbase/runtime.h"

namespace xbase {

// A negative width or decimals in the value means it has none of its own. Decimals are settled
// first because the width is built from them: 3.5 with no shape and SET DECIMALS 2 gets 2 decimals
// and a width of 10 + 1 + 2 = 13.
void defaultNumberShape(const Value& n, const Sets& sets, int& width, int& decimals) {
  double d = n.num();
  if (n.decimals() >= 0) decimals = n.decimals();
  else decimals = (std::isfinite(d) && d == std::floor(d)) ? 0 : sets.decimals;
  if (sets.fixed && n.width() < 0) decimals = sets.decimals;
  if (n.width() >= 0 && !(sets.fixed && n.decimals() < 0)) {
    width = n.width();
    return;
  }
  // At least ten places for the whole part, more when the number needs them
  // (a number nothing gave a width to is never shown as asterisks).
  int whole = 10;
  // Below 1e9 the whole part has at most nine digits, so ten places hold it with a sign. Above
  // that the digits are counted on the printed text: -12345678901 has 11, and its sign makes 12.
  if (std::isfinite(d) && std::fabs(d) >= 1e9) {
    char buf[400];
    int len = std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), std::fabs(d));
    if (len > 0) {
      const char* point = std::strchr(buf, '.');
      int digits = point ? static_cast<int>(point - buf) : len;
      whole = std::max(whole, digits + (d < 0 ? 1 : 0));
    }
  }
  width = decimals > 0 ? whole + 1 + decimals : whole;
}

std::string formatNumber(double d, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  if (width < 1) width = 1;
  if (width > 255) width = 255;
  if (!std::isfinite(d)) return std::string(static_cast<size_t>(width), '*');
  // Round half away from zero on the decimal value as written, not on its
  // binary neighbour (2.675 rounds to 2.68).
  double p = std::pow(10.0, decimals);
  // 1.005 times 100 gives 100.49999999999999 in binary; the tiny factor lifts it past 100.5, so it
  // rounds to 101 and prints as 1.01. From 1e15 up this step is skipped and the number is printed
  // as it stands.
  double scaled = d * p;
  double r = d;
  if (std::fabs(scaled) < 1e15) {
    scaled = std::round(scaled * (1 + 8 * DBL_EPSILON));
    r = scaled / p;
  }
  if (r == 0) r = 0;  // no "-0"
  char buf[400];
  int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  if (len < 0 || len > width) return std::string(static_cast<size_t>(width), '*');
  std::string s(static_cast<size_t>(width - len), ' ');
  s.append(buf, static_cast<size_t>(len));
  return s;
}

// Decimals given without a width change the decimals alone; the width stays the one worked out for
// the default decimals.
std::string strOf(const Value& n, const Sets& sets, int width, int decimals) {
  int w, dec;
  defaultNumberShape(n, sets, w, dec);
  if (width >= 0) {
    w = width;
    dec = decimals >= 0 ? decimals : 0;
  } else if (decimals >= 0) {
    dec = decimals;
  }
  return formatNumber(n.num(), w, dec);
}

std::string dateFormatFor(std::string_view name) {
  std::string u;
  for (char c : name) u.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (u == "AMERICAN") return "mm/dd/yy";
  if (u == "ANSI") return "yy.mm.dd";
  if (u == "BRITISH" || u == "FRENCH") return "dd/mm/yy";
  if (u == "GERMAN") return "dd.mm.yy";
  if (u == "ITALIAN") return "dd-mm-yy";
  if (u == "JAPAN") return "yy/mm/dd";
  if (u == "USA") return "mm-dd-yy";
  return "";
}

std::string effectiveDateFormat(const Sets& sets) {
  std::string f = sets.dateFormat.empty() ? "mm/dd/yy" : sets.dateFormat;
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t y = f.find('y');
  if (y == std::string::npos) return f;
  size_t e = f.find_first_not_of('y', y);
  if (e == std::string::npos) e = f.size();
  size_t run = e - y;
  // Only the first run of y letters is resized: "mm/dd/yy" becomes "mm/dd/yyyy" with SET CENTURY
  // on, and a longer run shrinks to "yy" with it off.
  if (sets.century && run < 4) f.replace(y, run, "yyyy");
  else if (!sets.century && run > 2) f.replace(y, run, "yy");
  return f;
}

std::string dtoc(DayNumber d, const Sets& sets) {
  std::string f = effectiveDateFormat(sets);
  int y = 0, m = 0, dd = 0;
  if (d > 0) ymdFromDay(d, y, m, dd);
  std::string out;
  out.reserve(f.size());
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c != 'y' && c != 'm' && c != 'd') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t e = i;
    while (e < f.size() && f[e] == c) ++e;
    size_t run = e - i;
    if (d <= 0) {
      out.append(run, ' ');
    } else {
      int v = c == 'y' ? y : c == 'm' ? m : dd;
      char buf[16];
      // The width in the format only pads, it never cuts: 1987 in a run of two prints as "1987",
      // and the last two digits, "87", are then kept.
      std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(run), v);
      std::string s(buf);
      if (s.size() > run) s = s.substr(s.size() - run);  // two-digit year
      out.append(s);
    }
    i = e;
  }
  return out;
}

std::string dtos(DayNumber d) {
  if (d <= 0) return std::string(8, ' ');
  int y, m, dd;
  ymdFromDay(d, y, m, dd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y % 10000, m, dd);
  return buf;
}

DayNumber ctod(std::string_view text, const Sets& sets) {
  std::string f = effectiveDateFormat(sets);
  // The order of the fields in the format.
  char order[3];
  int n = 0;
  for (size_t i = 0; i < f.size() && n < 3; ++i) {
    char c = f[i];
    if ((c == 'y' || c == 'm' || c == 'd') && (i == 0 || f[i - 1] != c)) order[n++] = c;
  }
  if (n != 3) return 0;
  long vals[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  bool inNum = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (!inNum) {
        if (k == 3) return 0;
        inNum = true;
      }
      if (digits[k] >= 6) return 0;
      vals[k] = vals[k] * 10 + (c - '0');
      ++digits[k];
    } else if (c == '/' || c == '.' || c == '-' || c == ' ') {
      if (inNum) {
        inNum = false;
        ++k;
      }
    } else {
      return 0;
    }
  }
  if (inNum) ++k;
  // Fewer than three groups is no date, so blank text and digits without separators, such as
  // "122587", give 0.
  if (k != 3) return 0;
  int y = 0, m = 0, d = 0, ydigits = 0;
  for (int i = 0; i < 3; ++i) {
    if (order[i] == 'y') {
      y = static_cast<int>(vals[i]);
      ydigits = digits[i];
    } else if (order[i] == 'm') m = static_cast<int>(vals[i]);
    else d = static_cast<int>(vals[i]);
  }
  if (ydigits <= 2) {
    // A two-digit year falls in the hundred years from SET EPOCH (1900: 19yy).
    int epoch = sets.epoch;
    int century = epoch / 100 * 100;
    y += century;
    if (y < epoch) y += 100;
  }
  return dayFromYmd(y, m, d);
}

std::string displayText(const Value& v, const Sets& sets) {
  switch (v.type()) {
    case Type::Char:
    case Type::Memo: return v.str();
    case Type::Num: return strOf(v, sets);
    case Type::Date: return dtoc(v.day(), sets);
    case Type::Logic: return v.logic() ? ".T." : ".F.";
    case Type::Array: return "{...}";
    case Type::Nil: return "NIL";
  }
  return "";
}

}  // namespace xbase
