// Writing list records in a bulk load: one cut listing line (and the text
// of its continuation lines) becomes one record of a list database, by the
// same rules for the menu's load and the command line's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "import/listing.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/index.h"
#include "xbase/value.h"

namespace xbase {
class Env;
class Table;
class WorkArea;
}  // namespace xbase

namespace tl {

// What every record of one load carries besides the cut line.
struct LoadCodes {
  std::string bbs;       // C_BBS without trailing blanks
  std::string category;  // C_CAT
  long bytesPerSecond = 0;
};

// Appends records to a table in a bulk load. A table without open indexes
// is written at the storage level, which writes each record once and the
// header at the end; otherwise the work area keeps its indexes current.
class Appender {
 public:
  explicit Appender(xbase::WorkArea& wa);
  ~Appender();
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;
  void appendBlank();
  void put(int field, const xbase::Value& v);
  // Writes the last record and the header.
  void finish();

 private:
  xbase::WorkArea& wa_;
  xbase::Table* table_;
};

// Where a load's records go: the list table (ListWriter), or a batch made
// ahead on another thread.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Width of the list's COMMENTS field (what cutLine cuts to).
  virtual size_t commentsWidth() const = 0;
  // One record of a line cut by the menu's rules.
  virtual void write(const CutFields& f) = 0;
  // One record: `size` blank or digits right-aligned, `date` 0 for none;
  // `notes` goes to NOTES when not empty.
  virtual void write(const std::string& fname, const std::string& size, xbase::DayNumber date,
                     const std::string& comments, std::string_view notes) = 0;
};

// The bytes of list records as the table stores them (deletion flag and
// fields; NOTES left blank), made without the table, so that copies can
// make them on several threads. The fields are filled as a REPLACE of each
// would fill them: FNAME, SIZE, DATE, COMMENTS, the download time DT at the
// load's modem speed, BBS and CATALOG.
class RecordEncoder {
 public:
  RecordEncoder(const std::vector<xbase::FieldDesc>& fields, const LoadCodes& codes);
  size_t recordLength() const { return template_.size(); }
  size_t commentsWidth() const { return commentsWidth_; }
  int notesField() const { return fNotes_; }
  // Offset of the NOTES field in the record (notesField() >= 0 only).
  size_t notesOffset() const { return offsets_[size_t(fNotes_)]; }
  // Appends one record's bytes to `out`. A value a field cannot hold (a
  // text in a numeric field of a table made by hand) throws as REPLACE does.
  void encode(const std::string& fname, const std::string& size, xbase::DayNumber date,
              const std::string& comments, std::string& out) const;

 private:
  void put(int field, const xbase::Value& v, char* rec) const;
  std::vector<xbase::FieldDesc> fields_;
  std::vector<size_t> offsets_;
  int fFname_, fSize_, fDate_, fComments_, fDt_, fNotes_;
  size_t commentsWidth_;
  long bps_;
  std::string template_;  // a blank record with BBS and CATALOG filled in
};

// Records encoded ahead, one after the other, with the NOTES texts of those
// that have one laid out as memo blocks. The blocks' place in the memo
// file is known only when the batch is written: the records' NOTES fields
// stay blank until then.
struct RecordBatch {
  std::string bytes;
  std::string memos;  // the memo blocks of the NOTES texts, in record order
  std::vector<std::pair<uint32_t, uint32_t>> notes;  // record in the batch, its block in memos
  uint32_t count = 0;
  // Adds the NOTES text of the record last encoded.
  void addNotes(std::string_view text);
  void clear() {
    bytes.clear();
    memos.clear();
    notes.clear();
    count = 0;
  }
};

// Builds the index of a new table on its first field, a character field,
// from the records as they are written, so the table is never read back
// for it: the keys (the field's bytes, as the key of the field gives them)
// go to a thread of its own, which gathers and sorts them within the
// memory allowed for an index build. The index file is the one INDEX ON
// that field would write. While it gathers keys the thread writes only
// its own scratch file (a run of sorted keys, past the memory allowed).
class IndexFeed {
 public:
  IndexFeed(xbase::Env* env, std::string path, const xbase::FieldDesc& key, size_t keyOffset,
            size_t memoryLimit);
  ~IndexFeed();
  IndexFeed(const IndexFeed&) = delete;
  IndexFeed& operator=(const IndexFeed&) = delete;
  // Whether the index of `field` can be fed from record bytes.
  static bool feeds(const xbase::FieldDesc& field);
  // The key of the next record, from the record's bytes.
  void add(std::string_view record) {
    chunk_.append(record.substr(offset_, width_));
    if (chunk_.size() >= kChunkBytes) send();
  }
  // The keys of `count` records laid one after the other.
  void addAll(std::string_view records, size_t recordLength, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) add(records.substr(size_t(i) * recordLength));
  }
  // Waits for the keys sent and writes the index with `keyText` as its
  // key; a failure is thrown as INDEX would throw it.
  void finish(const std::string& keyText);

 private:
  static constexpr size_t kChunkBytes = 256 * 1024;
  void send();
  void run();
  void stop();
  xbase::Env* env_;
  std::string path_;
  size_t offset_, width_;
  int keySize_;
  std::unique_ptr<xbase::Index::Builder> builder_;
  std::string chunk_;  // keys not yet sent, width_ bytes each
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  bool closing_ = false;
  xbase::Status status_;      // the first failure of the thread
  std::exception_ptr error_;  // or what it threw
  uint32_t next_ = 1;         // record number of the next key the thread takes
  std::thread thread_;
};

// Writes a bulk load's memo blocks to the memo file on a thread of its
// own, so the memo file fills beside the table rather than after each
// batch of it. Where the file cannot be written beside the Env's other
// files (files in memory) it writes each piece at once instead.
class MemoWriter {
 public:
  explicit MemoWriter(std::unique_ptr<xbase::File> file);
  ~MemoWriter();  // drops what is still waiting
  MemoWriter(const MemoWriter&) = delete;
  MemoWriter& operator=(const MemoWriter&) = delete;
  // Writes `bytes` at `at`; the failure of an earlier piece is thrown here.
  void write(uint64_t at, std::string bytes);
  // An empty string with the room of a piece written, if one is left.
  std::string takeSpare();
  // Waits until every piece is written: the first failure.
  xbase::Status finish();

 private:
  void run();
  void stop(bool drop);
  std::unique_ptr<xbase::File> file_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<uint64_t, std::string>> queue_;
  size_t queued_ = 0;  // bytes waiting
  std::vector<std::string> spare_;
  bool closing_ = false;
  xbase::Status status_;
  std::thread thread_;
};

// Fills list records from cut lines into the list table. A table without
// open indexes takes each record's bytes whole; otherwise the work area
// keeps its indexes current field by field.
class ListWriter : public RecordSink {
 public:
  ListWriter(xbase::WorkArea& list, const LoadCodes& codes);
  size_t commentsWidth() const override { return enc_.commentsWidth(); }
  void write(const CutFields& f) override;
  void write(const std::string& fname, const std::string& size, xbase::DayNumber date,
             const std::string& comments, std::string_view notes) override;
  // Whether records made ahead (batches) can be written: the table is
  // written directly.
  bool takesBatches() const { return table_ != nullptr; }
  const RecordEncoder& encoder() const { return enc_; }
  // Appends the records of a batch (takesBatches() only); their NOTES
  // fields are filled in here.
  void write(RecordBatch& batch);
  // Writes the last records and the header, and starts their way to the
  // disk (see File::startWriteback).
  void finish();
  uint64_t written() const { return n_; }
  // Every record written from now on also gives its key to `feed`; only a
  // table written directly (takesBatches()) can feed one.
  bool feedIndex(IndexFeed* feed) {
    feed_ = table_ ? feed : nullptr;
    return feed_ != nullptr;
  }

 private:
  void append(std::string_view record, std::string_view notes);
  Appender out_;
  xbase::Table* table_;
  RecordEncoder enc_;
  int fFname_, fSize_, fDate_, fComments_, fDt_, fBbs_, fCatalog_, fNotes_;
  long bps_;
  xbase::Value bbs_, category_, v_;
  std::string rec_;
  uint64_t n_ = 0;
  IndexFeed* feed_ = nullptr;
  // The batches' memos go through a writer of their own (none where the
  // memo file could not be opened a second time).
  MemoWriter* memoWriter();
  std::unique_ptr<MemoWriter> memoWriter_;
  bool noMemoWriter_ = false;
  static constexpr size_t kWritebackBytes = 32 << 20;
  size_t writtenSinceWriteback_ = 0;
};

}  // namespace tl
