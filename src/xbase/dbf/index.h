// Index: one index file, a paged B-tree in the layout of index_format.h.
// Entries are (key bytes, record number) ordered by key, then record number.
// Storage level: returns Status; the work area raises xbase::Error.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/dbf/index_format.h"
#include "xbase/env.h"
#include "xbase/status.h"

namespace xbase {

class Index {
 public:
  struct Entry {
    std::string key;
    uint32_t recno;
  };

  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // Opens an index file and checks its header.
  static Result<std::unique_ptr<Index>> open(Env* env, const std::string& path);
  // Writes a new index holding `entries` (sorted here) to a temporary file,
  // renames it over `path` and opens it.
  static Result<std::unique_ptr<Index>> build(Env* env, const std::string& path,
                                              const ntx::IndexHeader& header,
                                              std::vector<Entry> entries);

  const std::string& path() const { return path_; }
  const ntx::IndexHeader& header() const { return hdr_; }
  const std::string& keyText() const { return hdr_.keyText; }
  int keySize() const { return hdr_.keySize; }
  int keyDecimals() const { return hdr_.keyDecimals; }
  bool unique() const { return hdr_.unique; }

  Status insert(const std::string& key, uint32_t recno);
  Status remove(const std::string& key, uint32_t recno);
  // Empties the index (one empty root page) through a temporary file.
  Status clear();
  Status flush();

  // --- the cursor ---
  bool valid() const { return !stack_.empty(); }
  uint32_t recno() const;            // of the entry under the cursor
  std::string key() const;           // of the entry under the cursor
  Status first();
  Status last();
  Status next();
  Status prev();
  // Positions on the first entry >= (key, recno); invalid when none.
  Status seek(const std::string& key, uint32_t recno = 0);
  // Positions exactly on (key, recno); NotFound when not there.
  Status find(const std::string& key, uint32_t recno);

  // Checks every page reachable from the root (counts, offsets, order).
  Status verify(uint64_t* entries = nullptr);

 private:
  struct Page;
  Index() = default;
  Result<Page*> page(uint32_t offset);
  Result<uint32_t> allocPage();
  Status writePage(Page* p);
  Status descendFirst(uint32_t offset);
  Status descendLast(uint32_t offset);
  Status normalizeForward();
  Status normalizeBackward();
  Status writeHeader();
  void trimCache();
  Status corrupt(uint64_t offset, const char* what) const;
  int compare(const char* a, uint32_t ra, const std::string& b, uint32_t rb) const;

  Env* env_ = nullptr;
  std::string path_;
  std::unique_ptr<File> file_;
  ntx::IndexHeader hdr_;
  uint64_t fileSize_ = 0;
  bool headerDirty_ = false;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  std::list<uint32_t> lru_;
  // Cursor: page offsets with a position in each. For the pages above the
  // current one the position is the child index descended into; for the top
  // page it is the entry index.
  std::vector<std::pair<uint32_t, int>> stack_;
};

}  // namespace xbase
