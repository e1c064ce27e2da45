// The want list (FLIST): the user tags the programs he wants from the
// current list database and their file names are written, in the order of
// the current index, into a plain text file.
#pragma once

#include <string>
#include <vector>

#include "xbase/runtime.h"

namespace tl {

// FLIST(name): asks for the file name, runs the tagging grid and writes the
// tagged records' FNAME, each followed by LF and CR. `dbfName` is not used.
// True when the want list was written.
bool fList(xbase::Runtime& rt, const std::string& dbfName = "");

// Menu item 21: the want list.
void wantListsBuilder(xbase::Runtime& rt);

// The bytes of a want list of these names: each name cut or padded to 12
// characters, followed by a line feed and a carriage return.
std::string wantListBytes(const std::vector<std::string>& names);

inline constexpr const char* kWantTitle = "File to contain want list";
inline constexpr const char* kWantPrompt = "Name and .ext: ";
inline constexpr const char* kErrorOpening = "ERROR OPENNING ";
inline constexpr const char* kNoFname = "Want Lists Need A Tollery File With An FNAME Field.";

}  // namespace tl
