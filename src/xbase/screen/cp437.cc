/*
 * Converts text between code page 437 bytes and Unicode, one character at a time. Two fixed tables
 * give the glyphs of bytes 0..31 and 128..255, and a hash map derived from them on first use
 * answers the opposite question. The string converters add the UTF-8 layer: decoding and a map
 * lookup one way, a table lookup and encoding the other. The two directions are not exact mirrors,
 * since several code points can share one byte.
 */
#include "xbase/screen/cp437.h"

#include <unordered_map>

namespace xbase {
namespace {

// Glyphs of the control range 0..31 (0 shows as a blank).
constexpr char32_t kLow[32] = {U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663',
                               U'\u2660', U'\u2022', U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642',
                               U'\u2640', U'\u266A', U'\u266B', U'\u263C', U'\u25BA', U'\u25C4',
                               U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
                               U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194',
                               U'\u25B2', U'\u25BC'};

// 128..255.
constexpr char32_t kHigh[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

const std::unordered_map<char32_t, int>& reverseMap() {
  static const std::unordered_map<char32_t, int> map = [] {
    std::unordered_map<char32_t, int> m;
    // Starts at 1 because slot 0 holds a plain space, which belongs to byte 32.
    for (int i = 1; i < 32; ++i) m.emplace(kLow[i], i);
    m.emplace(U'\u2302', 127);
    for (int i = 0; i < 128; ++i) m.emplace(kHigh[i], 128 + i);
    // Look-alikes that keyboards and editors produce for the same glyphs.
    m.emplace(U'\u03B2', 225);  // beta for sharp s
    // emplace keeps an existing entry, so these extras add spellings without displacing a table
    // glyph. They work one way only: U+03BC gives 230, but 230 comes back as U+00B5.
    m.emplace(U'\u03BC', 230);  // mu for micro sign
    m.emplace(U'\u2126', 234);  // ohm sign for omega
    m.emplace(U'\u2211', 228);  // n-ary sum for sigma
    m.emplace(U'\u2208', 238);  // element-of for epsilon
    return m;
  }();
  return map;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t b) {
  if (b < 32) return kLow[b];
  if (b == 127) return U'\u2302';
  if (b < 128) return b;
  return kHigh[b - 128];
}

int unicodeToCp437(char32_t cp) {
  // ASCII passes unchanged, control codes included: 13 stays 13, although byte 13 is shown as
  // U+266A, which the map also turns into 13.
  if (cp < 128) return static_cast<int>(cp);
  const auto& m = reverseMap();
  auto it = m.find(cp);
  return it == m.end() ? -1 : it->second;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Two bytes carry 5 + 6 bits: U+00E9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string toCp437(std::string_view s, char missing) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    // Bytes 0xF5..0xFF pass the >= 0xE0 test above and come out as 3, yet none can start a UTF-8
    // character.
    if (b > 0xF4) len = 0;
    char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Checking the length first keeps the loop from reading past the end of a truncated character.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: 0xE2 0x94 0x8C goes 0x2, 0x94, 0x250C, which maps to
      // 0xDA.
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out += missing;
      // Skips only the lead byte, so decoding resumes at the very next one: 0xE2 followed by 'A'
      // gives `missing`, then 'A'.
      ++i;
      continue;
    }
    int code = unicodeToCp437(cp);
    out += code < 0 ? missing : static_cast<char>(code);
    i += len;
  }
  return out;
}

std::string fromCp437(std::string_view s) {
  std::string out;
  // Only a first guess: box-drawing glyphs take three bytes each, and the string grows when
  // needed.
  out.reserve(s.size() * 2);
  for (char c : s) appendUtf8(out, cp437ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace xbase
