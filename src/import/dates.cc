/*
 * Turns date texts into day numbers, with 0 for no date, and works out download times from size
 * and speed texts. stodDate sends eight digits to readYmd and other texts to stodListing, which
 * rewrites the layouts it knows as slashed text for readMdy, where two-digit years get their
 * century. textValue reads the numbers for bytesPerSecond and downloadTime, and the result of the
 * first is the speed the second divides by.
 */
#include "import/dates.h"

#include <cmath>

namespace tl {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The next run of digits at or after i; false when there is none. Runs too
// long for a date part read as invalid (-1).
bool nextRun(std::string_view s, size_t& i, long& value) {
  while (i < s.size() && !isDigit(s[i])) ++i;
  if (i >= s.size()) return false;
  value = 0;
  size_t n = 0;
  while (i < s.size() && isDigit(s[i])) {
    // Digits past the ninth are counted but not added, so value cannot overflow while the whole
    // run is still consumed.
    if (++n <= 9) value = value * 10 + (s[i] - '0');
    ++i;
  }
  if (n > 9) value = -1;
  return true;
}

// pos1 counts from 1; a start past the end gives an empty view, where substr could throw.
std::string_view sub(std::string_view s, size_t pos1, size_t len) {
  if (pos1 < 1 || pos1 - 1 >= s.size()) return {};
  return s.substr(pos1 - 1, len);
}

}  // namespace

xbase::DayNumber readMdy(std::string_view text) {
  long m = 0, d = 0, y = 0;
  size_t i = 0;
  if (!nextRun(text, i, m) || !nextRun(text, i, d) || !nextRun(text, i, y)) return 0;
  if (m < 0 || d < 0 || y < 0) return 0;
  if (m == 0 && d == 0 && y == 0) return 0;
  if (y < 100) y += 1900;
  if (y > 9999 || m > 12 || d > 31) return 0;
  return xbase::dayFromYmd(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

xbase::DayNumber stodListing(std::string_view text) {
  // A blank rules out both separator branches; otherwise "92- 1-15" would be read as month 92 and
  // lost.
  const bool blank = text.find(' ') != std::string_view::npos;
  if (!blank && text.find('/') != std::string_view::npos) return readMdy(text);
  if (!blank && text.find('-') != std::string_view::npos) {
    std::string t(text);
    for (char& c : t)
      if (c == '-') c = '/';
    return readMdy(t);
  }
  if (text.size() == 6) {
    std::string t;
    t.append(text.substr(0, 2))
        .append("/")
        .append(text.substr(2, 2))
        .append("/")
        .append(text.substr(4, 2));
    return readMdy(t);
  }
  // Year first with blanks, as "92- 1-15": characters 1-2 compared as text.
  if (text.substr(0, 2).compare("86") > 0) {
    // "92- 1-15" is cut into " 1", "15" and "92" and becomes " 1/15/92"; readMdy skips the leading
    // blank.
    std::string t;
    t.append(sub(text, 4, 2))
        .append("/")
        .append(sub(text, 7, 2))
        .append("/")
        .append(sub(text, 1, 2));
    return readMdy(t);
  }
  return 0;
}

xbase::DayNumber readYmd(std::string_view text) {
  if (text.size() != 8) return 0;
  for (char c : text)
    if (!isDigit(c)) return 0;
  auto num = [&](size_t p, size_t n) {
    int v = 0;
    for (size_t k = p; k < p + n; ++k) v = v * 10 + (text[k] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(4, 2), d = num(6, 2);
  if (y == 0 && m == 0 && d == 0) return 0;
  return xbase::dayFromYmd(y, m, d);
}

xbase::DayNumber stodDate(std::string_view text) {
  if (text.size() == 8) {
    bool allDigits = true;
    for (char c : text) allDigits = allDigits && isDigit(c);
    // Tested before the listing rules, which would find no separator in eight digits and cut them
    // at the wrong places or give 0.
    if (allDigits) return readYmd(text);
  }
  return stodListing(text);
}

double textValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  double v = 0;
  while (i < text.size() && isDigit(text[i])) v = v * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && isDigit(text[i]); ++i, scale /= 10) v += (text[i] - '0') * scale;
  }
  return neg ? -v : v;
}

bool isModemSpeed(const xbase::Value& rate) {
  if (!rate.isChar()) return false;
  for (const char* s : kModemSpeeds)
    if (rate.str() == s) return true;
  return false;
}

long bytesPerSecond(std::string_view speed) {
  const double v = textValue(speed);
  if (!(v > 0) || v > 1e12) return 0;
  // Integer division, so a speed below 10 gives 0, which downloadTime answers with an empty text.
  return static_cast<long>(std::floor(v)) / 10;
}

std::string downloadTime(std::string_view sizeText, long bps) {
  if (bps <= 0) return {};
  double size = textValue(sizeText);
  // A size without a number, or a negative one, counts as 0 and gives "00:00".
  if (!(size > 0)) size = 0;
  if (size > 1e15) size = 1e15;  // far beyond any file; keeps the arithmetic exact
  // 202560 bytes at 240 a second take 844 seconds, shown as "14:04".
  const long long t = static_cast<long long>(std::floor(size / static_cast<double>(bps)));
  const long long sec = t % 60, min = t / 60;
  // Minutes are not carried into hours: 8333 seconds give "138:53", which is wider than kDtWidth.
  std::string out = min < 10 ? "0" + std::to_string(min) : std::to_string(min);
  out.push_back(':');
  if (sec < 10) out.push_back('0');
  out += std::to_string(sec);
  return out;
}

}  // namespace tl
