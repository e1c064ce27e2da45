// Status and Result<T>: what storage code returns instead of throwing.
// The command-level API turns a failed Status into an xbase::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace xbase {

class Status {
 public:
  enum class Code : uint8_t {
    Ok,
    NotFound,      // the file (or record, key) does not exist
    PathNotFound,  // a directory on the way does not exist
    AccessDenied,  // permission, or the name is a directory
    Exists,        // a file of that name exists where a new one was asked for
    Corruption,    // the bytes of a file contradict its format
    IOError,       // the system reported a failure (read, write, full disk)
    NoSpace,       // the disk is full
    Invalid,       // a bad argument (field name, width, ...)
  };

  Status() = default;
  static Status ok() { return Status(); }
  static Status notFound(std::string file, std::string msg = "file not found") {
    return Status(Code::NotFound, std::move(msg), std::move(file));
  }
  static Status pathNotFound(std::string file) {
    return Status(Code::PathNotFound, "path not found", std::move(file));
  }
  static Status accessDenied(std::string file) {
    return Status(Code::AccessDenied, "access denied", std::move(file));
  }
  static Status exists(std::string file, std::string msg = "file exists") {
    return Status(Code::Exists, std::move(msg), std::move(file));
  }
  static Status corruption(std::string file, uint64_t offset, std::string msg) {
    Status s(Code::Corruption, std::move(msg), std::move(file), offset);
    return s;
  }
  static Status ioError(std::string file, std::string msg) {
    return Status(Code::IOError, std::move(msg), std::move(file));
  }
  static Status noSpace(std::string file) {
    return Status(Code::NoSpace, "disk full", std::move(file));
  }
  static Status invalid(std::string msg, std::string file = {}) {
    return Status(Code::Invalid, std::move(msg), std::move(file));
  }
  // From an errno value of a failed system call.
  static Status fromErrno(int err, std::string file);

  bool isOk() const { return code_ == Code::Ok; }
  explicit operator bool() const { return isOk(); }
  Code code() const { return code_; }
  bool isNotFound() const { return code_ == Code::NotFound; }
  bool isCorruption() const { return code_ == Code::Corruption; }
  const std::string& message() const { return rep_ ? rep_->msg : empty(); }
  const std::string& file() const { return rep_ ? rep_->file : empty(); }
  uint64_t offset() const { return rep_ ? rep_->offset : 0; }  // Corruption: where in the file
  // The DOS-style code of a failed file operation (2 not found, 3 path not found,
  // 4 too many open files, 5 access denied, 29 write fault, 30 read fault ...).
  int dosCode() const;
  // "Corruption: TEST.NTX at 1024: page item count out of range"
  std::string toString() const;
  // The same failure told under the name `to` when it names `from`. A whole-file
  // rewrite works on a scratch file, but the user asked for (and is told
  // about) the file that the scratch file replaces.
  Status renamed(const std::string& from, const std::string& to) const;

 private:
  // An OK status carries nothing, so passing one around costs next to nothing.
  struct Rep {
    std::string msg;
    std::string file;
    uint64_t offset;
  };
  Status(Code c, std::string msg, std::string file, uint64_t offset = 0)
      : code_(c), rep_(std::make_shared<const Rep>(Rep{std::move(msg), std::move(file), offset})) {}
  static const std::string& empty() {
    static const std::string e;
    return e;
  }
  Code code_ = Code::Ok;
  std::shared_ptr<const Rep> rep_;
};

// A value or the Status that explains why there is none.
template <class T>
class Result {
 public:
  Result(T v) : value_(std::move(v)) {}        // NOLINT: implicit on purpose
  Result(Status s) : status_(std::move(s)) {}  // NOLINT
  bool isOk() const { return status_.isOk(); }
  explicit operator bool() const { return isOk(); }
  const Status& status() const { return status_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }
  T take() { return std::move(*value_); }

 private:
  Status status_;
  std::optional<T> value_;
};

#define XB_RETURN_IF_ERROR(expr)  \
  do {                            \
    ::xbase::Status _st = (expr); \
    if (!_st.isOk()) return _st;  \
  } while (0)

}  // namespace xbase
