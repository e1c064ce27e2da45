#include "xbase/lib/library.h"

#include <initializer_list>

#include "xbase/expr/registry.h"

namespace xbase {

void registerBuiltins(Registry& r) {
  registerStringFunctions(r);
  registerNumberFunctions(r);
  registerDateFunctions(r);
  registerTableFunctions(r);
  registerMiscFunctions(r);
  registerFileFunctions(r);
  registerScreenFunctions(r);
  // Registered without the flag, but as pure as those that have it: they
  // read their arguments and the SET switches only.
  for (const char* name : {"CTOD", "DTOC", "STR", "SQRT", "EXP", "LOG", "SPACE", "REPLICATE",
                           "PADR", "PADL", "PADC", "STRTRAN"})
    r.markPure(name);
}

}  // namespace xbase
