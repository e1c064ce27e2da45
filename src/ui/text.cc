/*
 * Cuts, matches, pads and aligns text for the screen widgets, and turns values into text. center,
 * lJust and rJust take their text from asText and trim it; center and lJust then leave the final
 * length to addSpace, while rJust pads or cuts on the left itself. valueText follows the settings
 * passed in, and varLen measures its result. File names pass a strict UTF-8 check before they are
 * converted for display. The functions share no state and can be called in any order.
 */
#include "ui/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "xbase/lib/format.h"
#include "xbase/screen/cp437.h"

namespace tl {

using xbase::Value;

std::string takeOut(std::string_view text, std::string_view delimiter, int n) {
  if (n <= 0) return {};
  size_t start = 0;
  if (n > 1) {
    if (delimiter.empty()) return {};
    const char d = delimiter[0];
    int seen = 0;
    // Stops just after delimiter number n - 1. For "a,b,c" and n = 2 it ends with i = 2, the
    // search below finds the next comma at 3, and the piece is "b".
    size_t i = 0;
    for (; i < text.size() && seen < n - 1; ++i)
      if (text[i] == d) ++seen;
    if (seen < n - 1) return {};
    start = i;
  }
  size_t end = text.size();
  // With an empty delimiter only n = 1 gets this far, and the piece is the whole text.
  if (!delimiter.empty()) {
    size_t k = text.find(delimiter[0], start);
    if (k != std::string_view::npos) end = k;
  }
  // Two delimiters side by side, or one at the very end, give an empty piece.
  if (start >= end) return {};
  return std::string(text.substr(start, end - start));
}

bool wildcard(std::string_view pat, std::string_view text) {
  // Greedy matching with backtracking to the last star: when the text after
  // a star does not fit, the star takes one more character and the rest of
  // the pattern is tried again. Time is bounded by pattern x text length.
  const size_t npos = std::string_view::npos;
  size_t p = 0, t = 0;
  size_t starP = npos, starT = 0;  // pattern position after the last star, and its text start
  while (t < text.size()) {
    if (p < pat.size() && pat[p] == '*') {
      while (p < pat.size() && pat[p] == '*') ++p;
      // A star at the end takes whatever text is left, so no further comparison is needed.
      if (p == pat.size()) return true;
      starP = p;
      starT = t;
    } else if (p < pat.size() && (pat[p] == '?' || pat[p] == text[t])) {
      ++p;
      ++t;
    } else if (starP != npos) {
      // For "*ab" against "aab" the first try fails at the second "a"; p goes back to 1, the start
      // moves to 1, and "ab" then fits.
      p = starP;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  // The text is used up, so anything but stars left in the pattern is a failure: "a?" does not
  // match "a".
  return p == pat.size();
}

std::string addSpace(std::string_view s, int len) {
  // Must come before the casts below, where a negative length would turn into a huge size.
  if (len <= 0) return {};
  std::string r(s.substr(0, std::min<size_t>(s.size(), static_cast<size_t>(len))));
  r.resize(static_cast<size_t>(len), ' ');
  return r;
}

std::string numberText(const Value& v) { return xbase::strOf(v, xbase::Sets{}); }


namespace {
// Types other than numbers and text give an empty string, so center on a date with len 10 returns
// ten blanks.
std::string asText(const Value& v) {
  if (v.isNum()) return numberText(v);
  if (v.isText()) return v.str();
  return {};
}
}  // namespace

std::string center(const Value& sv, int len) {
  std::string s = asText(sv);
  // Measured before trimming, so the default length keeps the width of the text as passed.
  if (len < 0) len = static_cast<int>(s.size());
  std::string t = trimBoth(s);
  // "abc" in 10 columns gets 7 / 2 = 3 blanks in front, and addSpace adds the odd one with the
  // rest behind.
  int lead = (len - static_cast<int>(t.size())) / 2;
  if (lead < 0) lead = 0;
  return addSpace(std::string(static_cast<size_t>(lead), ' ') + t, len);
}

int ctrPos(std::string_view s, int lc, int rc) {
  // Truncates towards zero: 4 characters between 0 and 79 start at 38. A text wider than the span
  // can give a column left of lc.
  return static_cast<int>(std::trunc(((rc - lc + 1) - static_cast<double>(s.size())) / 2)) + lc;
}

std::string lJust(const Value& sv, int len) {
  std::string s = asText(sv);
  if (len < 0) len = static_cast<int>(s.size());
  return addSpace(trimBoth(s), len);
}

std::string rJust(const Value& sv, int len) {
  std::string s = asText(sv);
  if (len < 0) len = static_cast<int>(s.size());
  std::string t = trimRight(s);
  const size_t n = static_cast<size_t>(len);
  // Only trailing blanks were trimmed, so leading blanks count towards the length here.
  if (t.size() >= n) return t.substr(t.size() - n);
  return std::string(n - t.size(), ' ') + t;
}

std::string valueText(const Value& v, const xbase::Sets& sets) {
  switch (v.type()) {
    case xbase::Type::Char: return v.str();
    case xbase::Type::Num: return xbase::strOf(v, sets);
    case xbase::Type::Date: return xbase::dtoc(v.day(), sets);
    case xbase::Type::Logic: return v.logic() ? ".T." : ".F.";
    default: return {};
  }
}

int varLen(const Value& v, const xbase::Sets& sets) {
  return static_cast<int>(valueText(v, sets).size());
}

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Sets `wide` when a character beyond ASCII was seen.
bool validUtf8(std::string_view s, bool& wide) {
  wide = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    wide = true;
    // more is the number of continuation bytes, and least is the smallest code point that needs a
    // sequence of this length.
    int more;
    char32_t cp, least;
    if ((c & 0xE0) == 0xC0) {
      more = 1, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, cp = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, cp = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + more >= s.size()) return false;  // cut off at the end
    for (int k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The bytes C0 80 decode to 0, which is below 0x80, so this overlong form is refused here.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string shownFileName(std::string_view name) {
  bool wide = false;
  // wide can already be true when the check fails further on, so it counts only together with a
  // true result.
  if (!validUtf8(name, wide) || !wide) return std::string(name);
  return xbase::toCp437(name);
}

std::vector<std::string> shownFileNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(shownFileName(n));
  return out;
}

}  // namespace tl
