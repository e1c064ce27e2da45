// Memo: one open .DBT file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xbase/env.h"
#include "xbase/status.h"

namespace xbase {

class Memo {
 public:
  static Result<std::unique_ptr<Memo>> open(Env* env, const std::string& path, bool readOnly);
  static Result<std::unique_ptr<Memo>> create(Env* env, const std::string& path);

  const std::string& path() const { return path_; }
  // The text of the memo that starts at `block`; Corruption when the block
  // lies outside the file or the text runs to the end without its terminator.
  Result<std::string> read(uint32_t block);
  // Writes a text to fresh blocks at the end; the first block (0 for "").
  Result<uint32_t> write(const std::string& text);
  Status flush();

 private:
  Memo() = default;
  std::string path_;
  std::unique_ptr<File> file_;
  uint32_t nextFree_ = 1;
  uint64_t size_ = 0;
  bool headerStale_ = false;
};

}  // namespace xbase
