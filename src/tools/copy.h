// The copy tool: tagged records, the records of a query or all records of
// the current table copied, in the order of its controlling index and with
// their memos, into a new table of the same structure.
#pragma once

#include <string>

#include "xbase/runtime.h"

namespace tl {

// COPYITOUT: asks which records and the new table's name, then copies.
// Returns "".
std::string copyItOut(xbase::Runtime& rt);

// The menu item's form of COPYITOUT.
void copyRecords(xbase::Runtime& rt);

// CO_GETDBF: asks for the name of the table to copy to ("" when none was
// given). A name without ".DBF" gets it; a name that is not a bare file
// name of the folder, or names a file the program holds, is refused; an
// existing file is replaced only after "Overwrite".
std::string coGetDbf(xbase::Runtime& rt);

}  // namespace tl
