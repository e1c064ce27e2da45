// Creating a table from a field list (BLDDBF).
#pragma once

#include <string>
#include <string_view>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace xbase {
class WorkAreas;
}

namespace tl {

// BLDDBF: creates the table `name` (".DBF" when it has no extension) from a
// field list and leaves it open in the current work area. Refused (false,
// nothing created) while a table is open in the current area, when a file
// of that name or of the name with ".dbf" appended exists, or when the list
// holds no usable descriptor. True when the new file exists afterwards.
// The fields go straight to the table; no scratch table is made on the way,
// so no file of the user's is touched. Invalid field names or widths and
// failures of the disk raise the run time's error.
bool bldDbf(xbase::WorkAreas& areas, const std::string& name, const xbase::Value& fields);
bool bldDbf(xbase::WorkAreas& areas, const std::string& name, std::string_view fields);
bool bldDbf(xbase::Runtime& rt, const std::string& name, std::string_view fields);

}  // namespace tl
