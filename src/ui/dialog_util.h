// Small pieces the dialog boxes share: separator lines, floor division,
// the scheme colours of the tools' boxes, defaults of colour arrays.
#pragma once

#include <string>
#include <vector>

#include "ui/term.h"

namespace tl::dialog {

// "├" + inner times "─" + "┤".
std::string separator(int inner);
int floorDiv(int a, int b);
// A colour of the tools' scheme (C_POPCOL, C_POPMENU), with its default.
std::string schemeColour(Runtime& rt, const char* name, const char* fallback);
// The tools' pop-up colour (C_POPCOL) and menu colour (C_POPMENU), with the
// defaults taken while no scheme exists.
std::string popColour(Runtime& rt);
std::string popMenuColour(Runtime& rt);
// Element k (from 1) of a colour array, or the default when missing or empty.
std::string pick(const std::vector<std::string>& colours, size_t k, const char* fallback);
int longest(const std::vector<std::string>& v);

}  // namespace tl::dialog
