// Global replace: one field of many records replaced at once by a typed
// value, the value of another field of the same record (converted between
// types where that makes sense), or the field's own text in upper, lower or
// proper case; over all records, the query matches or records tagged by hand.
#pragma once

#include <string>

#include "ui/term.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/value.h"

namespace tl {

// GLOBREP: the tool over the table of the selected work area ("" returned;
// at once when no table is open). Menu item 13.
std::string globRep(Runtime& rt);
void globalUpdate(Runtime& rt);

// SFMR_CONVT: the source value converted to the target field's type, as it
// is to be stored. `fits` is false when a value could not be stored as it is
// (a number beyond the target's range, a number whose digits are wider than
// a character target): the result is then the empty value of the target
// (0, or blanks), which the tool counts and reports.
xbase::Value sfmrConvt(const xbase::Value& source, const xbase::FieldDesc& target,
                       const xbase::Sets& sets, bool& fits);

// A number as a numeric field of that width and decimals stores it: rounded
// to the decimals; false when it does not fit in the width.
bool numberFits(double d, int width, int decimals);

}  // namespace tl
