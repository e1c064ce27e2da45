#include "xbase/error.h"

namespace xbase {

ErrorAction Errors::handle(Error& e) {
  if (e.proc.empty()) {
    e.proc = currentProc();
    e.line = currentLine();
  }
  if (!handler_) throw e;
  return handler_(e);
}

}  // namespace xbase
