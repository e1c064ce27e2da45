#include "xbase/lib/library.h"

namespace xbase {

void registerBuiltins(Registry& r) {
  registerStringFunctions(r);
  registerNumberFunctions(r);
  registerDateFunctions(r);
  registerTableFunctions(r);
  registerMiscFunctions(r);
  registerFileFunctions(r);
  registerScreenFunctions(r);
}

}  // namespace xbase
