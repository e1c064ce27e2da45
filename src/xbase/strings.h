// The string primitives of the whole program: upper case and the trims.
// Letters are the ASCII ones (file names, field names, keys and colour codes
// of the dBase III world); the trims take blanks unless told which
// characters to take.
#pragma once

#include <string>
#include <string_view>

namespace xbase {

// The text with a-z turned into A-Z; every other byte as it is.
std::string upper(std::string_view s);

// a < b without regard to the case of ASCII letters (file names in a list).
bool lessNoCase(std::string_view a, std::string_view b);

// Views without the leading, the trailing or both runs of `chars`.
std::string_view stripLeft(std::string_view s, std::string_view chars = " ");
std::string_view stripRight(std::string_view s, std::string_view chars = " ");
std::string_view strip(std::string_view s, std::string_view chars = " ");

// The same as new strings (LTRIM, RTRIM/TRIM, ALLTRIM over blanks).
inline std::string trimLeft(std::string_view s, std::string_view chars = " ") {
  return std::string(stripLeft(s, chars));
}
inline std::string trimRight(std::string_view s, std::string_view chars = " ") {
  return std::string(stripRight(s, chars));
}
inline std::string trimBoth(std::string_view s, std::string_view chars = " ") {
  return std::string(strip(s, chars));
}

}  // namespace xbase
