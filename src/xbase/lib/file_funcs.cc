// File functions of the storage layer, callable from expressions.
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"

namespace xbase {

void registerFileFunctions(Registry&) {}

}  // namespace xbase
