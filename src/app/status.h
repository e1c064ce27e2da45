// STATS: the status panel on rows 21-24 (path, database, record count, the
// open indexes and the controlling one).
#pragma once

#include <string>

#include "xbase/runtime.h"

namespace tl {

// STATS: repaints the status panel.
void stats(xbase::Runtime& rt);

// The status panel's path text: drive, ":\" and the directory (backslashes,
// no leading backslash); "C:\" in the root directory.
std::string panelPath(xbase::Runtime& rt);

// The panel's text when no database is open.
inline constexpr const char* kNoDatabase = "\\<no database open>";

}  // namespace tl
