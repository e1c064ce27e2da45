// The expression layer's view of the tables (TableAccess) over the run
// time's work areas.
#pragma once

#include <memory>

#include "xbase/expr/tables.h"

namespace xbase {

class WorkAreas;

std::unique_ptr<TableAccess> makeWorkAreaTables(WorkAreas& areas);

}  // namespace xbase
