/*
 * Prepares run-time errors for the installed handler and turns a failed Status into the Error
 * raised for it. An error without a procedure takes its name and line from the frame noted during
 * unwinding, or else from the top of the procedure stack, before the handler sees it.
 */
#include "xbase/error.h"

#include "xbase/strings.h"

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
  // Forgotten before the handler runs or the error is rethrown, so that a later error does not
  // take its procedure from this one.
  unwound_.reset();
  if (!handler_) throw e;
  return handler_(e);
}

Error errorFromStatus(const Status& s, const char* op, const std::string& file) {
  std::string name = s.file().empty() ? file : s.file();
  std::vector<Value> operands{Value::chr(name)};
  switch (s.code()) {
    case Status::Code::NotFound:
    case Status::Code::PathNotFound:
    case Status::Code::AccessDenied:
    case Status::Code::Exists:
      return Error(ErrorClass::Open, "open error", op, operands, s.dosCode());
    case Status::Code::Corruption: {
      std::string u = upper(name);
      auto ends = [&u](const char* ext) {
        // The size test must come first: for a shorter name size() - 4 would wrap round and
        // compare would throw.
        return u.size() >= 4 && u.compare(u.size() - 4, 4, ext) == 0;
      };
      if (ends(".DBT")) return Error(ErrorClass::Db, "memo file corrupted", op, operands, 0);
      if (ends(".NTX") || ends(".NDF"))
        return Error(ErrorClass::Db, "index file corrupted", op, operands, 0);
      return Error(ErrorClass::Db, "corruption detected", op, operands, 0);
    }
    case Status::Code::IOError:
      if (s.message().rfind("read", 0) == 0)
        return Error(ErrorClass::Db, "read error", op, operands, 30);
      return Error(ErrorClass::Db, "write error", op, operands, s.dosCode());
    case Status::Code::NoSpace:
      return Error(ErrorClass::Db, "write error", op, operands, s.dosCode());
    case Status::Code::Invalid:
    case Status::Code::Ok: break;
  }
  return Error(ErrorClass::Db, s.message(), op, operands, 0);
}

}  // namespace xbase
