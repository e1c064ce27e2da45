// The lookup list (SMALLS): a scrolling pick list over the records of a
// table, one row per record showing the value of an expression, with an
// incremental key search on the controlling index.
#pragma once

#include <string>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

// SMALLS(SSTRING, STITLE, S_ALIAS, S_KBD, S_FIRST, S_LAST): lists the value of
// the expression text `shown` for every record of the range under `title`.
// `where`: NIL the current work area; an alias; "%TABLE%INDEX" a table (and
// index) opened in a free area for the duration; a work-area number. `kbd`:
// an expression whose value is stuffed into the keyboard on Enter. `first`
// and `last`: the ends of the range, key texts (soft seek, with a character
// index) or record numbers. Leaves the listed table on the highlighted
// record; returns "".
std::string smalls(xbase::Runtime& rt, const std::string& shown, const std::string& title = "",
                   const xbase::Value& where = {}, const std::string& kbd = "",
                   const xbase::Value& first = {}, const xbase::Value& last = {});

inline constexpr const char* kSearchFor = "[Search for:]";

}  // namespace tl
