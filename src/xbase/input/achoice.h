// ACHOICE: a scrolling choice list over a region of the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "xbase/runtime.h"

namespace xbase {

// The modes the user function is called with.
enum AchoiceMode {
  AcIdle = 0,          // keys handled, none waiting
  AcTopPassed = 1,     // an attempt to move above the first entry
  AcBottomPassed = 2,  // an attempt to move below the last entry
  AcKeyException = 3,  // a key the list does not handle itself (LASTKEY())
  AcNothingSelectable = 4,
};

// What the user function returns.
enum AchoiceReturn {
  AcAbort = 0,      // leave, ACHOICE returns 0
  AcSelect = 1,     // leave, ACHOICE returns the highlighted entry
  AcContinue = 2,   // go on
  AcNextLetter = 3  // go to the next entry beginning with LASTKEY()'s letter
};

// mode, the highlighted entry (1-based), its row in the window (0-based).
using AchoiceUdf = std::function<int(int mode, int current, int windowRow)>;

struct AchoiceOptions {
  // Which entries can be chosen (missing flags: selectable). Entries that
  // cannot be chosen show in the unselected colour and are passed over.
  std::vector<bool> selectable;
  // Without a user function Enter chooses, Esc, Left and Right give 0, and
  // a letter moves to the next entry that begins with it. With one, those
  // keys (and every key the list does not handle) go to it as mode 3.
  AchoiceUdf udf;
  int initial = 1;     // entry highlighted first (1-based)
  int initialRow = 0;  // its row in the window (0-based)
  std::string var;     // handed to SET KEY procedures as the wait's input
};

// Shows `items` (up to the first empty text) in rows top..bottom, columns
// left..right, and returns the chosen entry's number, or 0. Entries are
// code page 437 text, cut or padded to the window's width. Keys: Up, Down,
// PgUp, PgDn, Home and End (first and last entry), Ctrl-PgUp and Ctrl-PgDn
// (first and last entry), Ctrl-Home and Ctrl-End (first and last row of the
// window). The normal entries take the standard colour, the highlighted one
// the enhanced colour.
int achoice(Runtime& rt, int top, int left, int bottom, int right,
            const std::vector<std::string>& items, const AchoiceOptions& options = {});

}  // namespace xbase
