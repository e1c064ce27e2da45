/*
 * Turns a failed system call into a Status, and a Status into a DOS code or message text. The
 * error kind links the two: fromErrno picks it from errno, and dosCode and toString choose their
 * result by it.
 */
#include "xbase/status.h"

#include <cerrno>
#include <cstring>

namespace xbase {

Status Status::fromErrno(int err, std::string file) {
  switch (err) {
    case ENOENT: return notFound(std::move(file));
    case ENOTDIR: return pathNotFound(std::move(file));
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return accessDenied(std::move(file));
    case EEXIST: return exists(std::move(file));
    case ENOSPC:
    case EDQUOT: return noSpace(std::move(file));
    default: return ioError(std::move(file), std::strerror(err));
  }
}

int Status::dosCode() const {
  switch (code_) {
    case Code::Ok: return 0;
    case Code::NotFound: return 2;
    case Code::PathNotFound: return 3;
    case Code::AccessDenied: return 5;
    case Code::Exists: return 80;
    case Code::Corruption: return 30;  // read fault
    case Code::IOError: return 29;     // write fault
    case Code::NoSpace: return 29;
    case Code::Invalid: return 1;
  }
  return 1;
}

std::string Status::toString() const {
  // Indexed by the numeric value of Code, so the order must follow the enum: Corruption is 5 and
  // picks names[5].
  static const char* names[] = {"OK",     "Not found",  "Path not found", "Access denied",
                                "Exists", "Corruption", "IO error",       "Disk full",
                                "Invalid"};
  std::string s = names[static_cast<int>(code_)];
  if (isOk()) return s;
  s += ": ";
  if (!file().empty()) {
    s += file();
    if (code_ == Code::Corruption) s += " at " + std::to_string(offset());
    s += ": ";
  }
  s += message();
  return s;
}

Status Status::renamed(const std::string& from, const std::string& to) const {
  // An OK status has no Rep, so it comes back unchanged.
  if (!rep_ || rep_->file != from) return *this;
  Status s = *this;
  // Copies share one const Rep, so the new name goes into a fresh one and other holders keep
  // theirs.
  s.rep_ = std::make_shared<const Rep>(Rep{rep_->msg, to, rep_->offset});
  return s;
}

}  // namespace xbase
