// Colour strings of the run time ("W+/B,N/W,N,N,W/N") and attribute bytes.
//
// A colour string holds up to five pairs: standard, enhanced, border,
// background and unselected. A pair is foreground/background; the letters
// are N (0) B (1) G (2) BG (3) R (4) BR or RB (5) GR (6) W (7), either case;
// "+" makes a colour bright, "*" blinks (bit 7). An attribute byte is
// 16 x background + foreground, so a bright background and blinking are the
// same bit 7; modern terminals show it as a bright background.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

enum class ColourSlot { Standard = 0, Enhanced = 1, Border = 2, Background = 3, Unselected = 4 };

// Parses one pair ("W+/B", "n/w", "GR+/b+", "W*/R", "7/1"). A missing part
// is black. Returns nothing for text that is not a colour.
std::optional<std::uint8_t> parseColourPair(std::string_view pair);

// The pair text for an attribute: "W+/B"; bit 7 is written as "*".
std::string colourPairText(std::uint8_t attr);

// The five colour pairs in force, with the text each was set from.
class Colours {
 public:
  static constexpr const char* kDefault = "W/N,N/W,N/N,N/N,N/W";

  Colours();

  // Applies a colour string: each pair that is given and valid replaces its
  // slot; empty or invalid pairs leave their slot as it was. An empty
  // string restores the default colours.
  void set(std::string_view colourString);

  // The colour string in force, all five pairs ("W/N,N/W,N/N,N/N,N/W"),
  // each pair as it was given (upper-cased); set(text()) changes nothing.
  std::string text() const;

  std::uint8_t attr(ColourSlot slot) const { return attrs_[static_cast<int>(slot)]; }
  std::uint8_t standard() const { return attr(ColourSlot::Standard); }
  std::uint8_t enhanced() const { return attr(ColourSlot::Enhanced); }
  std::uint8_t border() const { return attr(ColourSlot::Border); }
  std::uint8_t background() const { return attr(ColourSlot::Background); }
  std::uint8_t unselected() const { return attr(ColourSlot::Unselected); }

 private:
  std::array<std::uint8_t, 5> attrs_{};
  std::array<std::string, 5> texts_;
};

}  // namespace xbase
