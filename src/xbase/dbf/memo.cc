/*
 * Reads and appends memo texts in a file of 512-byte blocks, each text known by the number of its
 * first block. New texts get their block numbers at once from nextFree_ but gather in pending_, so
 * read() looks there before it goes to the file. flushPending() writes the gathered bytes, and
 * flush() then stores the next free block in the header, so records should be written only after
 * the texts they point at.
 */
#include "xbase/dbf/memo.h"

#include "xbase/dbf/memo_format.h"

#include <algorithm>

namespace xbase {

Result<std::unique_ptr<Memo>> Memo::open(Env* env, const std::string& path, bool readOnly) {
  auto f = env->open(path, readOnly ? OpenMode::Read : OpenMode::ReadWrite);
  if (!f.isOk()) return f.status();
  std::unique_ptr<Memo> m(new Memo());
  m->path_ = path;
  m->file_ = f.take();
  auto size = m->file_->size();
  if (!size.isOk()) return size.status();
  m->size_ = *size;
  char head[dbt::kBlockSize];
  size_t got = 0;
  XB_RETURN_IF_ERROR(m->file_->read(0, head, sizeof head, &got));
  XB_RETURN_IF_ERROR(dbt::decodeHeader(std::string_view(head, got), path, &m->nextFree_));
  // New memos never go over blocks in use, whatever the header claims.
  uint64_t used = std::max<uint64_t>(1, (m->size_ + dbt::kBlockSize - 1) / dbt::kBlockSize);
  // A file of 1300 bytes gives used = (1300 + 511) / 512 = 3: a header count of 2 is raised to 3,
  // a count of 5 stands. The raised count reaches the disk only after a later append or
  // reservation marks the header stale.
  if (used > m->nextFree_) m->nextFree_ = uint32_t(std::min<uint64_t>(used, 0xFFFFFFFFu));
  return m;
}

Result<std::unique_ptr<Memo>> Memo::create(Env* env, const std::string& path) {
  auto f = env->create(path);
  if (!f.isOk()) return f.status();
  std::unique_ptr<Memo> m(new Memo());
  m->path_ = path;
  m->file_ = f.take();
  std::string h = dbt::encodeHeader(1);
  XB_RETURN_IF_ERROR(m->file_->write(0, h.data(), h.size()));
  m->size_ = h.size();
  return m;
}

Result<std::string> Memo::read(uint32_t block) {
  if (!pending_.empty() && block >= pendingFirst_ && block < nextFree_) {
    bool ended = false;
    std::string_view all(pending_);
    // With pendingFirst_ 10, block 12 starts at byte 2 * 512 = 1024 of pending_.
    std::string_view part =
        dbt::decodeMemo(all.substr(size_t(block - pendingFirst_) * dbt::kBlockSize), &ended);
    return std::string(part);
  }
  uint64_t off = uint64_t(block) * dbt::kBlockSize;
  // Block 0 is the header, and write() returns 0 for an empty text, so 0 never names a memo.
  if (block == 0 || off >= size_)
    return Status::corruption(path_, off, "memo block beyond the end of the memo file");
  std::string out;
  char buf[8 * dbt::kBlockSize];
  while (true) {
    size_t got = 0;
    XB_RETURN_IF_ERROR(file_->read(off, buf, sizeof buf, &got));
    bool ended = false;
    std::string_view part = dbt::decodeMemo(std::string_view(buf, got), &ended);
    out.append(part);
    if (ended) return out;
    // A short read means the end of the file came before a terminator.
    if (got < sizeof buf)
      return Status::corruption(path_, off + got, "memo text runs past the end of the memo file");
    if (out.size() > dbt::kMaxMemo)
      return Status::corruption(path_, off, "memo text without terminator");
    off += got;
  }
}

Result<uint32_t> Memo::write(const std::string& text) {
  if (text.empty()) return uint32_t(0);
  return appendBlocks(dbt::encodeMemo(text));
}

Result<uint32_t> Memo::appendBlocks(std::string_view bytes) {
  if (bytes.size() % dbt::kBlockSize != 0) return Status::invalid("not whole memo blocks");
  if (bytes.empty()) return nextFree_;
  uint32_t block = nextFree_;
  uint32_t blocks = uint32_t(bytes.size() / dbt::kBlockSize);
  if (uint64_t(block) + blocks > 0xFFFFFFFFu) return Status::noSpace(path_);
  // The buffer stays one contiguous stretch of blocks because reserveBlocks() empties it before
  // moving nextFree_.
  if (pending_.empty()) pendingFirst_ = block;
  pending_ += bytes;
  nextFree_ = block + blocks;
  headerStale_ = true;
  if (pending_.size() >= 256 * 1024) XB_RETURN_IF_ERROR(flushPending());
  return block;
}

Result<uint32_t> Memo::reserveBlocks(uint32_t blocks) {
  // The memos gathered so far lie before the blocks set aside.
  XB_RETURN_IF_ERROR(flushPending());
  const uint32_t block = nextFree_;
  if (uint64_t(block) + blocks > 0xFFFFFFFFu) return Status::noSpace(path_);
  nextFree_ = block + blocks;
  // Counted before the caller has written there, so that read() accepts these block numbers.
  size_ = std::max<uint64_t>(size_, uint64_t(nextFree_) * dbt::kBlockSize);
  headerStale_ = true;
  return block;
}

Status Memo::flushPending() {
  if (pending_.empty()) return Status::ok();
  uint64_t off = uint64_t(pendingFirst_) * dbt::kBlockSize;
  Status s = file_->write(off, pending_.data(), pending_.size());
  if (!s.isOk()) return s;  // kept for the next flush: the records point at these blocks
  if (off + pending_.size() > size_) size_ = off + pending_.size();
  pending_.clear();
  return Status::ok();
}

Status Memo::flush() {
  XB_RETURN_IF_ERROR(flushPending());
  if (!headerStale_) return Status::ok();
  std::string h = dbt::encodeHeader(nextFree_);
  // Only the four bytes of the count are replaced; the rest of block 0 stays as it is. A failed
  // write leaves headerStale_ set, so the next flush tries again.
  XB_RETURN_IF_ERROR(file_->write(0, h.data(), 4));
  headerStale_ = false;
  return Status::ok();
}

}  // namespace xbase
