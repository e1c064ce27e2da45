// Conditions tested on several threads at once: the record tests a condition
// scan of the work areas hands to its threads (WorkArea::testAll).
//
// A condition qualifies when it plainly has no effects and reads nothing but
// the record: constants, operators, the fields of the selected area other
// than memos (by name, FIELD-> or its alias), the run time's pure functions,
// and RECNO(), DELETED(), RECCOUNT() and LASTREC() of that area. Memory
// variables, macros, assignments, functions of the program and anything
// else keep the scan on the program's thread. Each thread compiles the text
// in an evaluator of its own, over a view of the record it stands on, so
// the per-node caches of a compiled tree are never shared.
#pragma once

#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"
#include "xbase/runtime.h"

namespace xbase {

// The tests for `e` over the selected work area's table as it is now, or
// an empty factory when `e` must be evaluated on this thread.
RecordTestFactory parallelTests(Runtime& rt, const Expr& e);

}  // namespace xbase
