#include "xbase/error.h"

namespace xbase {

ErrorAction Errors::handle(Error& e) {
  if (e.proc.empty()) {
    if (unwound_) {
      e.proc = unwound_->name;
      e.line = unwound_->line;
    } else {
      e.proc = currentProc();
      e.line = currentLine();
    }
  }
  unwound_.reset();
  if (!handler_) throw e;
  return handler_(e);
}

}  // namespace xbase
