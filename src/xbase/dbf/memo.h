// Memo: one open .DBT file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  // Writes memos already laid out as blocks (dbt::encodeMemo of each, one
  // after the other) to fresh blocks at the end; the first block.
  Result<uint32_t> appendBlocks(std::string_view blocks);
  // Sets `blocks` fresh blocks at the end aside for memos the caller writes
  // there itself, through a File of its own, before this file is read or
  // synced; the first block.
  Result<uint32_t> reserveBlocks(uint32_t blocks);
  // Writes the gathered memos and the header's next free block.
  Status flush();
  // Writes the gathered memos only (before records that point at them).
  Status flushData() { return flushPending(); }
  // See File::startWriteback.
  void startWriteback() { file_->startWriteback(); }
  // flush(), then asks the system to put the file on the disk.
  Status sync() {
    XB_RETURN_IF_ERROR(flush());
    return file_->sync();
  }

 private:
  Memo() = default;
  std::string path_;
  std::unique_ptr<File> file_;
  Status flushPending();
  uint32_t nextFree_ = 1;
  uint64_t size_ = 0;
  bool headerStale_ = false;
  // New memos collect here (from block pendingFirst_) and are written in one
  // piece when 256 KB have gathered and on flush().
  std::string pending_;
  uint32_t pendingFirst_ = 0;
};

}  // namespace xbase
