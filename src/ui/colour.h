// Display attributes of colour strings, as STANDARD, ENHANCED and UNSELECTED
// compute them: 16 x background + foreground, colours numbered N B G BG R BR
// GR W, then the same with "+" as 8-15.
#pragma once

#include <string>
#include <string_view>

namespace tl {

// The index 0-15 of one colour name ("gr+", "W", "bg+"), either case; "+"
// may stand before or after the letters. "*" (blinking) is ignored here; an
// empty or unknown name gives 0 (black).
int colourIndex(std::string_view name);

// The attribute of one "fore/back" pair; "*" in either half sets bit 7
// (blinking, shown as a bright background).
int pairAttr(std::string_view pair);

// The attribute of pair k (1-based) of a colour string ("W/B,GR+/R,,,W/N").
int colourAttr(std::string_view colours, int k);

}  // namespace tl
