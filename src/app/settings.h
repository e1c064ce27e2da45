// The user settings (the C_ memory variables), the colour scheme with its
// colour and monochrome defaults, the settings file COLORS.MEM, and the small
// savers of screen state: SETSCRSTS, SETCURSOR, SETEXACT.
#pragma once

#include <optional>
#include <string>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

inline constexpr const char* kSettingsFile = "COLORS.MEM";

// One column of the colour-scheme table.
struct ColourScheme {
  const char* normCol;   // C_NORMCOL: the tools' full-screen forms
  const char* normMenu;  // C_NORMMENU: colour in force when a command starts
  const char* popCol;    // C_POPCOL: pop-up windows and message boxes
  const char* popMenu;   // C_POPMENU: pop-up menus
  int shadAtt;           // C_SHADATT: attribute of box shadows
  int shadPos;           // C_SHADPOS: shadow position of the tools' boxes
  bool xplode;           // C_XPLODE: boxes open with the growing animation
};
extern const ColourScheme kColourDefaults;
extern const ColourScheme kMonoDefaults;
// C_FRAME's default: ┌─┐│┘─└│ and a blank fill (code page 437).
extern const std::string kDefaultFrameString;

// Whether a terminal shows colours: not when NO_COLOR is set (to anything
// but the empty text) or the terminal type is "dumb" or missing.
bool terminalHasColour(const char* noColor, const char* term);

// The display counts as colour: _TLISCOLOR when it holds a logical, else what
// the terminal reported (AppState::colorDisplay).
bool isColourDisplay(xbase::Runtime& rt);

// INITSUP: creates the colour scheme and its companions once per run; every
// later call returns at once.
void initSup(xbase::Runtime& rt);

// Loads COLORS.MEM: every saved variable is assigned (created where missing);
// the others stay. False when there is no such file.
bool loadSettings(xbase::Runtime& rt);

// Writes every C_ variable of type C, N, D or L to COLORS.MEM, replacing it.
void saveSettings(xbase::Runtime& rt);

// SETSCRSTS: the status string before the call (cursor row and column as
// characters, "T"/"F" for the cursor, the colour string); restores `p1`
// when it is character.
std::string setScrSts(xbase::Runtime& rt, const xbase::Value& p1 = {});

// SETCURSOR: the cursor was on; switches it when `on` is given.
bool setCursor(xbase::Runtime& rt, std::optional<bool> on = {});

// SETEXACT: exact comparison was on; a logical sets it, a text within
// "OFFON" sets it on when it begins with "ON", anything else changes nothing.
bool setExact(xbase::Runtime& rt, const xbase::Value& arg = {});

// Registers INITSUP, SETSCRSTS, SETCURSOR and SETEXACT for expressions and
// for the widget layers, which call INITSUP by name.
void registerSettingsFunctions(xbase::Runtime& rt);

}  // namespace tl
