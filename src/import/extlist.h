// The extension list C_EXT: one blank, then for every chosen extension E
// (three characters, blank-padded) the text E, a blank, a point, E and a
// blank. The load takes a line when a piece of its name is contained in it.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace tl {

// The start of a new list.
inline constexpr const char* kExtListStart = " ";

// The nine characters one extension adds: "ZIP .ZIP ", "ZI  .ZI  ".
std::string extListEntry(std::string_view ext);

// The list text of a C_EXT value; empty when it holds no text.
std::string extListText(const xbase::Value& cExt);

// A list is defined when it is text that is not empty or all blank.
bool extListDefined(const xbase::Value& cExt);

}  // namespace tl
