// Code page 437, the character set of screen cells and table bytes, and its
// mapping to and from Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

// The Unicode code point shown for a code page 437 byte (0 shows as a blank;
// 1..31 and 127 as their classic glyphs: ☺ ☻ ♥ ... ⌂).
char32_t cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte for a code point; -1 when it has none.
int unicodeToCp437(char32_t cp);

// UTF-8 text to code page 437 bytes. Characters without a code page 437
// equivalent, and malformed UTF-8, become `missing` (default '?').
std::string toCp437(std::string_view utf8, char missing = '?');

// Code page 437 bytes to UTF-8 (for showing and for test read-back).
std::string fromCp437(std::string_view cp437);

// Short spelling for literals in UTF-8 source: cp437("┌─┐") gives "\xDA\xC4\xBF".
inline std::string cp437(std::string_view utf8) { return toCp437(utf8); }

// Appends the UTF-8 encoding of a code point.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace xbase
