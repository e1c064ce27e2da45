/*
 * Folds ASCII case byte by byte, whatever the locale, and trims by narrowing a view, so a trimmed
 * result is valid only as long as the caller's text.
 */
#include "xbase/strings.h"

#include <algorithm>

namespace xbase {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool lessNoCase(std::string_view a, std::string_view b) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    return static_cast<unsigned char>(up(x)) < static_cast<unsigned char>(up(y));
  });
}

std::string_view stripLeft(std::string_view s, std::string_view chars) {
  const size_t b = s.find_first_not_of(chars);
  // Text made up of nothing but `chars`, or empty text, gives an empty view.
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view stripRight(std::string_view s, std::string_view chars) {
  const size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view strip(std::string_view s, std::string_view chars) {
  return stripRight(stripLeft(s, chars), chars);
}

}  // namespace xbase
