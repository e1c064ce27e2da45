// Global Mark-Delete: marks every record that meets a query for deletion,
// then removes, keeps or unmarks the marked records.
#pragma once

#include "xbase/runtime.h"

namespace tl {

// Menu item 22: runs the query builder, marks the matching records and asks
// what becomes of the marked ones ("Delete Now", "Mark Only, Exit",
// "UNMARK"; Esc unmarks). QUERY_EXP keeps the query.
void markDelete(xbase::Runtime& rt);

}  // namespace tl
