// Screen and keyboard functions, callable from expressions.
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"

namespace xbase {

void registerScreenFunctions(Registry&) {}

}  // namespace xbase
