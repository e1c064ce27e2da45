/*
 * Turns colour strings into attribute bytes and back. Colours::set() cuts a string at its commas
 * and passes each piece to parseColourPair(), which splits it at the slash and has parseSide()
 * read both halves. Colours keeps a byte and a text for each slot and changes them together, so
 * that text() always describes the bytes in force.
 */
#include "xbase/screen/colour.h"
#include "xbase/strings.h"

#include <cctype>

namespace xbase {
namespace {

// Each entry must parse, since set() uses the result unchecked, and together they must match
// Colours::kDefault.
constexpr const char* kDefaultPairs[5] = {"W/N", "N/W", "N/N", "N/N", "N/W"};

// One side of a pair: the colour (0..15) and whether it blinks.
bool parseSide(std::string_view s, int& colour, bool& blink) {
  colour = 0;
  blink = false;
  bool bright = false;
  bool any = false;
  bool digits = false;
  int number = 0;
  for (char ch : s) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    switch (c) {
      case ' ': break;
      case '+': bright = true; break;
      case '*': blink = true; break;
      case 'N': any = true; break;
      case 'B':
        // Letters add their bits, so order and repeats do not matter: "BG" and "GB" are both 1 | 2
        // = 3.
        colour |= 1;
        any = true;
        break;
      case 'G':
        colour |= 2;
        any = true;
        break;
      case 'R':
        colour |= 4;
        any = true;
        break;
      case 'W':
        colour |= 7;
        any = true;
        break;
      default:
        if (c >= '0' && c <= '9') {
          number = number * 10 + (c - '0');
          digits = true;
          // Checked after each digit, so number cannot overflow on long input.
          if (number > 15) return false;
          break;
        }
        return false;
    }
  }
  // N adds no bits but still counts as a letter, so "N7" is refused like "W7".
  if (digits && any) return false;
  if (digits) colour = number;
  // Applies to numbers too: "7+" is 15, while "12+" stays 12.
  if (bright) colour |= 8;
  return true;
}

// A colour code in upper case without its blanks ("gr + " is "GR+").
std::string upperNoBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return upper(out);
}

}  // namespace

std::optional<std::uint8_t> parseColourPair(std::string_view pair) {
  auto slash = pair.find('/');
  std::string_view fore = pair.substr(0, slash);
  std::string_view back =
      slash == std::string_view::npos ? std::string_view{} : pair.substr(slash + 1);
  if (back.find('/') != std::string_view::npos) return std::nullopt;
  int fg, bg;
  bool blinkF, blinkB;
  if (!parseSide(fore, fg, blinkF) || !parseSide(back, bg, blinkB)) return std::nullopt;
  // "W+/B" gives 1 * 16 + 15 = 31; "N/W+" gives 240, where the bright background has already set
  // bit 7.
  int attr = (bg & 15) * 16 + (fg & 15);
  if (blinkF || blinkB) attr |= 0x80;
  return static_cast<std::uint8_t>(attr);
}

std::string colourPairText(std::uint8_t attr) {
  static constexpr const char* names[8] = {"N", "B", "G", "BG", "R", "BR", "GR", "W"};
  std::string s = names[attr & 7];
  if (attr & 8) s += '+';
  if (attr & 0x80) s += '*';
  s += '/';
  s += names[(attr >> 4) & 7];
  return s;
}

Colours::Colours() { set(""); }

void Colours::set(std::string_view text) {
  bool blank = true;
  for (char c : text)
    if (c != ' ') blank = false;
  if (blank) {
    for (int i = 0; i < 5; ++i) {
      texts_[i] = kDefaultPairs[i];
      attrs_[i] = *parseColourPair(kDefaultPairs[i]);
    }
    return;
  }
  std::size_t start = 0;
  // A sixth pair is ignored. In ",N/W" the first piece is empty, so only the enhanced slot
  // changes.
  for (int slot = 0; slot < 5 && start <= text.size(); ++slot) {
    std::size_t comma = text.find(',', start);
    std::string_view pair =
        text.substr(start,
                    comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string norm = upperNoBlanks(pair);
    if (!norm.empty()) {
      if (auto a = parseColourPair(norm)) {
        attrs_[slot] = *a;
        texts_[slot] = norm;
      }
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

std::string Colours::text() const {
  std::string s;
  for (int i = 0; i < 5; ++i) {
    if (i) s += ',';
    s += texts_[i];
  }
  return s;
}

}  // namespace xbase
