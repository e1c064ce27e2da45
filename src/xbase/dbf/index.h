// Index: one index file, a paged B-tree in the layout of index_format.h.
// Entries are (key bytes, record number) ordered by key, then record number.
// Storage level: returns Status; the work area raises xbase::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf/index_format.h"
#include "xbase/env.h"
#include "xbase/status.h"

namespace xbase {

class Index {
  class PageWriter;  // lays sorted entries out as pages

 public:
  // Keys for a build, stored flat: key i is bytes[i*keySize .. +keySize).
  struct KeyList {
    explicit KeyList(int keySize = 1) : keySize(size_t(keySize)) {}
    void add(const std::string& key, uint32_t recno) {
      size_t at = bytes.size();
      bytes.resize(at + keySize, ' ');
      key.copy(bytes.data() + at, std::min(key.size(), keySize));
      recnos.push_back(recno);
    }
    size_t size() const { return recnos.size(); }
    size_t keySize;
    std::string bytes;
    std::vector<uint32_t> recnos;
  };

  // Collects the entries of a new index and writes it. Entries are held in
  // memory up to `memoryLimit` bytes (0: no limit); past it each full batch
  // is sorted and written as a run to a scratch file beside the index, and
  // the runs are merged into the pages at the end, so the memory a build
  // takes stays near the limit whatever the number of keys. The index has
  // the same bytes either way. The scratch file is removed on every way out
  // (one left by a killed process goes with the other scratch files at the
  // next start).
  class Builder {
   public:
    static constexpr size_t kDefaultMemory = size_t(64) << 20;
    Builder(Env* env, std::string path, int keySize, size_t memoryLimit = kDefaultMemory);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    // Makes room for the entries to come (as many as fit in the limit).
    void reserve(size_t entries);
    // Adds an entry; the key is cut or blank-padded to the key size.
    Status add(std::string_view key, uint32_t recno);
    // Writes the index (for a unique index only the first record of each
    // key) to a temporary file, renames it over the path and opens it.
    Result<std::unique_ptr<Index>> finish(const ntx::IndexHeader& header);
    // Runs written to the scratch file so far.
    size_t runs() const { return runs_.size(); }

   private:
    friend class Index;
    struct Run {
      uint64_t offset;
      uint64_t count;
    };
    size_t entryCost() const;
    Status spill();
    Status merge(PageWriter& pages);
    void dropRuns();
    Env* env_;
    std::string path_;
    KeyList keys_;
    size_t limit_;
    std::unique_ptr<File> runFile_;
    std::string runPath_;
    uint64_t runEnd_ = 0;
    std::vector<Run> runs_;
  };

  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // Opens an index file and checks its header.
  static Result<std::unique_ptr<Index>> open(Env* env, const std::string& path);
  // Writes a new index holding `keys` (sorted here in memory; for a unique
  // index only the first record of each key) to a temporary file, renames
  // it over `path` and opens it.
  static Result<std::unique_ptr<Index>> build(Env* env, const std::string& path,
                                              const ntx::IndexHeader& header, KeyList keys);

  const std::string& path() const { return path_; }
  const ntx::IndexHeader& header() const { return hdr_; }
  const std::string& keyText() const { return hdr_.keyText; }
  int keySize() const { return hdr_.keySize; }
  int keyDecimals() const { return hdr_.keyDecimals; }
  bool unique() const { return hdr_.unique; }

  // The file was left with changes under way (see index_format.h): its
  // pages may not match the table, so it is to be built again.
  bool leftChanging() const { return leftChanging_; }
  // Sets the change mark on disk before the first change after a flush().
  // Insert and remove do it themselves; a writer that changes the table in
  // a way the index must follow (PACK, ZAP) calls it before the table.
  Status markChanging();

  // Closes the file without writing anything (its records moved away).
  void discard();

  // Pages kept in memory at most (dirty pages are written out to make room).
  static constexpr size_t kDefaultCachePages = 32768;  // 32 MB
  void setCachePages(size_t n);
  size_t cachePages() const { return limit_; }

  Status insert(const std::string& key, uint32_t recno);
  Status remove(const std::string& key, uint32_t recno);
  // Empties the index (one empty root page) through a temporary file.
  Status clear();
  // Writes the changed pages and the header, then clears the change mark:
  // call it only once the table holds what the index now says.
  Status flush();
  // Forgets the mapped view's extent (see Table::dropView), and which
  // pages of it were checked: the file may have been changed meanwhile.
  void dropView();

  // See File::adviseScattered.
  void adviseScattered(bool on) {
    if (file_) file_->adviseScattered(on);
  }

  // --- the cursor ---
  bool valid() const { return !stack_.empty(); }
  uint32_t recno() const { return valid() ? curRecno_ : 0; }  // of the entry under the cursor
  std::string key() const { return valid() ? curKey_ : std::string(); }
  Status first();
  Status last();
  Status next();
  Status prev();
  // The record numbers of up to n entries after the cursor, which stays
  // where it is (a scan reads its next records ahead with these).
  Status peekAhead(size_t n, std::vector<uint32_t>* out);
  // Positions on the first entry >= (key, recno); invalid when none.
  Status seek(const std::string& key, uint32_t recno = 0);
  // Positions exactly on (key, recno); NotFound when not there.
  Status find(const std::string& key, uint32_t recno);

  // Checks every page reachable from the root (counts, offsets, order).
  Status verify(uint64_t* entries = nullptr);

 private:
  struct Page;
  Index() = default;
  Result<const char*> page(uint32_t offset);
  // Page `offset` straight from the mapped view when it was checked there
  // and is not in a frame (the common case of a walk); nullptr otherwise,
  // and page() then does the rest.
  const char* checkedView(uint32_t offset) const {
    const size_t i = offset / ntx::kPageSize;
    if (i < state_.size() && state_[i] == kChecked &&
        uint64_t(offset) + ntx::kPageSize <= viewSize_ && !file_->viewLost())
      return view_ + offset;
    return nullptr;
  }
  Result<Page*> frame(uint32_t offset);
  Result<Page*> readFrame(uint32_t offset);
  void leaveFrame(uint32_t offset);
  Result<uint32_t> allocPage();
  Status writePage(Page* p);
  Status store(uint32_t offset, const ntx::PageData& d);
  Status insertUp(std::vector<std::pair<uint32_t, int>> path, ntx::Item item);
  Status descendFirst(uint32_t offset);
  Status descendLast(uint32_t offset);
  Status normalizeForward();
  Status normalizeBackward();
  Status writeHeader();
  Status writePages();
  Status checkStep(const std::string& prevKey, uint32_t prevRec, bool forward);
  Status stepInLeaf(const char* page, int to, bool forward);
  [[gnu::noinline]] Status nextAcross();  // next() but for its common step
  bool onStack(uint32_t offset) const;
  size_t freeFrame();
  void placePage(size_t at, uint32_t offset);
  Status settle();
  Status corrupt(uint64_t offset, const char* what) const;
  int compare(const char* a, uint32_t ra, const std::string& b, uint32_t rb) const;
  int lowerBound(const char* page, const std::string& key, uint32_t recno) const;

  Env* env_ = nullptr;
  std::string path_;
  std::unique_ptr<File> file_;
  ntx::IndexHeader hdr_;
  uint64_t fileSize_ = 0;
  // The file's mapped view (see File::view): pages not changed here are
  // read from it in place.
  const char* view_ = nullptr;
  uint64_t viewSize_ = 0;
  bool noView_ = false;
  bool headerDirty_ = false;
  bool marked_ = false;        // the change mark is on disk
  bool leftChanging_ = false;  // it was there when the file was opened
  // Pages changed here (and, where the file has no view, pages read): at
  // most limit_ frames, found by page number (offset / page size) through
  // frameOf_. A full cache gives up a clean page the clock hand finds
  // unused since its last pass; branch pages get more passes than leaves,
  // so the upper levels of the tree stay.
  std::vector<std::unique_ptr<Page>> frames_;
  std::vector<int32_t> frameOf_;  // -1: not in a frame
  size_t hand_ = 0;
  size_t limit_ = kDefaultCachePages;
  // By page number: kChecked once the page passed ntx::checkPage, kInFrame
  // while it is in a frame (one byte a page, so a seek through pages of
  // the view touches nothing else).
  static constexpr uint8_t kChecked = 1, kInFrame = 2;
  std::vector<uint8_t> state_;
  // Cursor: page offsets with a position in each. For the pages above the
  // current one the position is the child index descended into; for the top
  // page it is the entry index.
  std::vector<std::pair<uint32_t, int>> stack_;
  // The entry under the cursor, copied when it moves: the pages it came
  // from may leave the cache while the cursor stays.
  uint32_t curRecno_ = 0;
  std::string curKey_;
  std::string prevKey_;  // the entry before the last step (for its check)
};

}  // namespace xbase
