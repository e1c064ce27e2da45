// Screen and system helpers: attribute fills and direct text writes, the
// state queries (cursor, exact comparison, printer, drive) and the attributes
// of the current colour string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/term.h"

namespace tl {

// ATT: sets the attribute of every cell of the rectangle, and the character
// too when one is given. Nothing when bottom < top or right < left.
void att(Runtime& rt, int top, int left, int bottom, int right, int attr,
         std::optional<uint8_t> ch = {});

// CLS: with a colour attribute fills the whole screen with ch (a blank by
// default) in it; without one, the run time's clearing of the screen.
void cls(Runtime& rt, std::optional<int> attr = {}, uint8_t ch = ' ');

// PRNT: writes text into consecutive cells from (row, col) in attribute attr;
// text past column 79 goes on at the start of the next row.
void prnt(Runtime& rt, int row, int col, std::string_view text, int attr = 0);

// ISCURSOR, ISEXACT.
bool isCursor(Runtime& rt);
bool isExact(Runtime& rt);
// ISPRN: printer port n (0 = LPT1 ... 2 = LPT3) is ready.
bool isPrn(Runtime& rt, int n);
// CURD: the current drive letter.
std::string curD(Runtime& rt);

// STANDARD, ENHANCED, UNSELECTED: the attribute of pair 1, 2 or 5 of the
// current colour string.
int standard(Runtime& rt);
int enhanced(Runtime& rt);
int unselected(Runtime& rt);

}  // namespace tl
