// DBEDIT: a browse grid over the table in the selected work area, one row
// per record (in the controlling index's order; marked records are shown
// unless SET DELETED hides them) and one column per expression.
//
// Keys: Up/Down (Ctrl-E/Ctrl-X) a row, Left/Right (Ctrl-S/Ctrl-D) a column,
// Ctrl-Left/Ctrl-Right pan a column, Home/End the leftmost/rightmost column
// on the screen, Ctrl-Home/Ctrl-End the first/last column, PgUp/PgDn a
// window, Ctrl-PgUp/Ctrl-PgDn the first/last record. Without a user
// function Esc and Enter end the grid. With one, it is called with
// (mode, column) - 0 idle (no key waiting), 1 the top was passed, 2 the
// bottom was passed, 3 the table is empty, 4 a key the grid does not handle
// (LASTKEY tells which) - and returns 0 to end, 1 to go on, 2 to re-read the
// records and redraw. The column is counted from 1.
//
// Only the records on the screen are read: a move reads the one record that
// comes into view, a page the rows of the new window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace xbase {

struct DbEditColumn {
  std::string expr;     // a field name or any expression text
  std::string heading;  // lines separated by ';'; empty: the expression text
  std::string picture;  // empty: the value's own display form
  // A column computed in C++ on the current record (used instead of expr).
  std::function<Value()> block;
};

struct DbEditOptions {
  int top = 0, left = 0, bottom = 24, right = 79;
  std::vector<DbEditColumn> columns;  // empty: every field of the table
  std::function<int(int mode, int column)> user;
  std::string headSep = "\xCD\xD1\xCD";  // ═╤═
  std::string colSep = " \xB3 ";         //  │
};

namespace dbedit {
inline constexpr int Idle = 0, HitTop = 1, HitBottom = 2, Empty = 3, Except = 4;
inline constexpr int Abort = 0, Continue = 1, Refresh = 2;
}  // namespace dbedit

// Runs the grid; returns at once when no table is open in the selected area.
void dbEdit(Runtime& rt, const DbEditOptions& o);

}  // namespace xbase
