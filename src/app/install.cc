#include "app/install.h"

#include <span>

#include "app/app_state.h"
#include "app/errorsys.h"
#include "app/settings.h"
#include "ui/helpers.h"
#include "ui/term.h"
#include "xbase/expr/registry.h"

namespace tl {

void installApp(xbase::Runtime& rt) {
  // The widgets' helpers and the settings procedures.
  registerUiFunctions(*rt.functions);
  registerSettingsFunctions(rt);
  // ISCOLOR() reports what the terminal showed at start-up.
  rt.functions->addBuiltin("ISCOLOR", 0, 0, [](xbase::Runtime& r, std::span<xbase::Value>) {
    return xbase::Value::logic(appState(r).colorDisplay);
  });
  installErrorHandlers(rt);
}

}  // namespace tl
