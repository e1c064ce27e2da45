// Boxes, frames and shadows: the direct-screen primitives (BXX, XBXX, IMBOX),
// saving and restoring regions with their position (BOXSAVE, BOXREST), and
// the openers and closers of pop-up boxes (SHADOWBOX, DBLBOX, MAKEBOX, UNBOX).
//
// A box save string is four characters (top row, left column, rows, columns
// as character codes) followed by the screen image of the region. A box
// record is the colour string in force before the box (30 characters), the
// saved region's top, left, bottom and right as two-character numbers, and
// the screen image of that region.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/term.h"

namespace tl {

// The frame string: top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left, fill (code page 437).
extern const std::string kDefaultFrame;  // single line, blank fill
extern const std::string kSingleFrame;   // single line (no fill)
extern const std::string kDoubleFrame;   // double line (no fill)

struct Rect {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const Rect&) const = default;
};

// Rectangle fill: sets the attribute of every cell, and the character too
// when ch is not 0. Nothing when bottom < top or right < left.
void fillRect(Runtime& rt, int top, int left, int bottom, int right, int attr, uint8_t ch = 0);

// Draws the shadow cells of a box for a shadow position (1, 3, 7, 9; any
// other draws nothing), attributes only.
void drawShadow(Runtime& rt, const Rect& box, int position, int shadowAttr);

// The region a box and its shadow may cover, kept inside the screen.
Rect shadowRegion(const Rect& box, int position);

// BXX: a framed, filled box with its shadow, written straight into the cells.
// A negative shadow attribute means 7; an empty frame the default frame.
void bxx(Runtime& rt, const Rect& box, int attr, int shadowPos, int shadowAttr,
         std::string_view frame = {});

// XBXX: the same box growing out of its centre; delay counts steps between
// growth rings (negative: 0). The finished picture equals bxx's.
void xbxx(Runtime& rt, Rect box, int attr, int shadowPos, int shadowAttr,
          std::string_view frame = {}, int delay = 0);

// IMBOX: puts a saved region back, closing in from top, bottom and sides.
void imbox(Runtime& rt, const Rect& region, std::string_view image, int delay);

// BOXSAVE: the box save string of a region.
std::string boxSave(Runtime& rt, int top, int left, int bottom, int right);

// BOXREST: puts a box save string back, at its own place or at a new top row
// and left column. A string too short to hold a header restores nothing.
bool boxRest(Runtime& rt, std::string_view saved, std::optional<int> newTop = {},
             std::optional<int> newLeft = {});

// The region a box save string covers.
std::optional<Rect> boxSaveRegion(std::string_view saved);

// SHADOWBOX: saves rows top..bottom+1 and columns left..right+1, shades the
// lower-right strip with shadowAttr (and sets fillChar there when given),
// clears the box in the current colour and draws a frame (0 none, 1 single,
// 2 double, any other none). Returns the box save string.
std::string shadowBox(Runtime& rt, int top, int left, int bottom, int right, int frame = 2,
                      int shadowAttr = 7, std::optional<uint8_t> fillChar = {});

// DBLBOX: a framed box one column inside a shadowed panel of colour
// panelColour, its interior cleared in interiorColour. Returns the box save
// string; the colour is left as it was.
std::string dblBox(Runtime& rt, int top, int left, int bottom, int right, int frame = 2,
                   std::string_view panelColour = "N/W", std::string_view interiorColour = "W+/N",
                   int shadowAttr = 7);

// MAKEBOX: opens a pop-up of the tools in colour boxColour (empty: the current
// colour) with shadow position shadowPos (none: C_SHADPOS), the frame C_FRAME,
// the shadow attribute C_SHADATT and the explode animation when C_XPLODE is
// true. Leaves boxColour as the current colour; returns the box record.
std::string makeBox(Runtime& rt, int top, int left, int bottom, int right,
                    std::optional<std::string> boxColour = {}, std::optional<int> shadowPos = {});

// UNBOX: closes a box record with the implode restore and sets the colour
// back to the one the record carries.
void unBox(Runtime& rt, std::string_view record);
// UNBOX(image, x): an image of the whole screen.
void unBoxScreen(Runtime& rt, std::string_view image);
// UNBOX(image, T, L, B, R): an image of that region.
void unBoxRegion(Runtime& rt, std::string_view image, const Rect& region);

// The parts of a box record.
struct BoxRecord {
  std::string colour;
  Rect region;
  std::string image;
};
std::optional<BoxRecord> parseBoxRecord(std::string_view record);

// The settings of the tools' boxes (C_FRAME, C_SHADATT, C_SHADPOS, C_XPLODE),
// read from the memory variables after making sure the scheme exists.
struct BoxScheme {
  std::string frame;
  int shadowAttr = 7;
  int shadowPos = 1;
  bool explode = true;
};
BoxScheme boxScheme(Runtime& rt);

}  // namespace tl
