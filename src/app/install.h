// The program's layers below the command folders, installed on a run time:
// the widgets' and the settings' functions for expression texts, ISCOLOR(),
// the colour scheme and the error handlers. The shell adds the command
// folders' functions on top (installShell); a test of one command installs
// just this.
#pragma once

#include "xbase/runtime.h"

namespace tl {

void installApp(xbase::Runtime& rt);

}  // namespace tl
