// The small procedures every command uses to talk to the user: the message
// box, the wait notice, text at a position, the centring helper, tones.
#pragma once

#include <string>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

// WAITON: the wait notice on row 23; the part after the first colon blinks.
bool waitOn(xbase::Runtime& rt, const std::string& comment);
// WAITOFF: one tone and the cursor back on; the notice stays until STATS.
bool waitOff(xbase::Runtime& rt);
// INFOS: a message box with " OK ", one line per element.
bool infos(xbase::Runtime& rt, const std::vector<std::string>& lines);
// INFOS with a single text: it shows between two empty lines.
bool infos(xbase::Runtime& rt, const std::string& line);
// SAYAT: text at a position in a colour; the colour is restored.
void sayAt(xbase::Runtime& rt, int row, int col, const std::string& color, const std::string& text);
// CNTR(P1, P2, P3): the column that centres a text on the 80-column screen;
// with a row and a text, also writes the text there. `argc` is the number of
// arguments passed (P3 counts only when exactly three were).
int cntr(xbase::Runtime& rt, const xbase::Value& p1, const xbase::Value& p2 = {},
         const xbase::Value& p3 = {}, int argc = 1);
// BEEP: `times` short tones of 288 Hz.
void beep(xbase::Runtime& rt, int times);
// BYE: the last key was Esc.
bool bye(xbase::Runtime& rt);
// PACKIT: memory consolidation, a no-op here; the number of blocks it would
// have taken (20), or 0 from its twelfth call on.
int packit(xbase::Runtime& rt);

}  // namespace tl
