/*
 * Turns colour text into display attribute numbers. colourAttr cuts one pair out of a list,
 * pairAttr splits it at the slash, and colourIndex maps each half to 0-15.
 */
#include "ui/colour.h"

#include <cctype>

#include "ui/text.h"

namespace tl {

int colourIndex(std::string_view name) {
  std::string letters;
  bool bright = false;
  for (char c : name) {
    if (c == '+') bright = true;
    else if (c == '*' || c == ' ') continue;
    else letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Names in attribute order; "RB" is another spelling of magenta.
  static const char* const kNames[] = {"N", "B", "G", "BG", "R", "BR", "GR", "W"};
  int base = -1;
  for (int i = 0; i < 8; ++i)
    if (letters == kNames[i]) base = i;
  if (letters == "RB") base = 5;
  if (letters == "GB") base = 3;
  if (letters == "RG") base = 6;
  if (base < 0) return 0;
  return base + (bright ? 8 : 0);
}

int pairAttr(std::string_view pair) {
  std::string fore = takeOut(pair, "/", 1);
  std::string back = takeOut(pair, "/", 2);
  // "W+/B" gives 15 and 1, so 16 * 1 + 15 = 31. A bright background sets bit 7 by itself: "N/W+"
  // gives 16 * 15 = 240.
  int attr = 16 * (colourIndex(back) & 0x0F) + colourIndex(fore);
  if (fore.find('*') != std::string::npos || back.find('*') != std::string::npos) attr |= 0x80;
  return attr;
}

int colourAttr(std::string_view colours, int k) { return pairAttr(takeOut(colours, ",", k)); }

}  // namespace tl
