// Table: one open .DBF file with its .DBT memo file. Storage level: every
// operation returns Status; the work areas raise xbase::Error from it.
//
// The table keeps one record buffer (the current record). Changes to it are
// written when the record is left, on flush() and on close. Appended records
// collect in a write-behind buffer that is written, with the end-of-file mark
// and then the header's record count and date, a 2 MB block of the file at a
// time and on every flush: the header never counts a record that is not
// completely in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xbase/dbf/dbf_format.h"
#include "xbase/env.h"
#include "xbase/status.h"
#include "xbase/value.h"

namespace xbase {

class Memo;

class Table {
 public:
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens an existing table (the name as given; callers resolve it first).
  // A table with memo fields needs its .DBT beside it.
  static Result<std::unique_ptr<Table>> open(Env* env, const std::string& path,
                                             bool readOnly = false);
  // Creates an empty table (and an empty .DBT when a field is M), replacing
  // any file of that name. `today` is the update date written in the header.
  // With `appendMemoTo`, the memo texts go to the end of that existing memo
  // file instead of a new one (see TablePair below).
  static Result<std::unique_ptr<Table>> create(Env* env, const std::string& path,
                                               const std::vector<FieldDesc>& fields,
                                               DayNumber today = 0,
                                               const std::string& appendMemoTo = {});
  // Checks a field list: names, types, widths. Invalid with a message.
  static Status validateFields(const std::vector<FieldDesc>& fields);

  const std::string& path() const { return path_; }
  std::string memoPath() const;
  // The memo file that goes with a table of this name.
  static std::string memoPathOf(const std::string& tablePath);
  // Refuses a new table at `path` whose memo file would be one that another
  // table of the folder uses (MYLIST.D beside MYLIST.DBF share MYLIST.DBT):
  // Status Exists naming the memo file, with the other table as message.
  static Status checkCompanions(Env* env, const std::string& path, bool hasMemo);
  // Whether the file at `path` is a table whose fields include a memo field.
  static bool usesMemo(Env* env, const std::string& path);
  // Another table of the folder with the same base name as `path` (whose
  // memo file and default index file have the names a table at `path`
  // would use), in its stored spelling; "" when there is none.
  static std::string sameBaseTable(Env* env, const std::string& path);
  const std::vector<FieldDesc>& fields() const { return hdr_.fields; }
  int fieldCount() const { return static_cast<int>(hdr_.fields.size()); }
  int fieldIndex(std::string_view name) const;  // -1 when none
  uint32_t recordCount() const { return count_; }
  uint16_t recordLength() const { return hdr_.recordLength; }
  uint16_t headerLength() const { return hdr_.headerLength; }
  DayNumber lastUpdate() const;
  bool hasMemo() const { return memo_ != nullptr; }
  bool readOnly() const { return readOnly_; }

  // Current record: 1..recordCount(), or recordCount()+1 for the blank
  // phantom record past the end.
  uint32_t recno() const { return recno_; }
  // Loads record n (a number past the end loads the phantom).
  Status go(uint32_t n);
  // go(recno() + 1) where that is only a step: the current record is
  // unchanged and not the last. False (nothing done) otherwise.
  // A record the file holds unchanged in the mapped view is read in place
  // at once (no later call to find it; a reader still learns of pages the
  // file lost through load() and recordLost(), as for any record read in
  // place).
  bool advance() {
    if (dirty_ || recno_ >= count_ || (loaded_ && recordLost())) return false;
    ++recno_;
    if (recno_ <= viewRecords_ && !inRun(recno_)) {
      rec_ = view_ + hdr_.headerLength + size_t(recno_ - 1) * hdr_.recordLength;
      inPlace_ = loaded_ = true;
      lastLoaded_ = recno_;
    } else {
      loaded_ = false;
    }
    return true;
  }
  // go(n) for the step of a scan in index order whose record was gathered
  // for it (see readGathered): the current record is unchanged and n is
  // read from its copy. False (nothing done) otherwise.
  bool goGathered(uint32_t n) {
    if (dirty_ || n < 1 || n > count_ || (loaded_ && recordLost()) || !takeGathered(n))
      return false;
    recno_ = lastLoaded_ = n;
    loaded_ = true;
    return true;
  }
  bool deleted() const;
  // Reads the current record's bytes if not read yet (go() defers it).
  Status load() const;
  bool atPhantom() const { return recno_ > count_; }

  // Field values of the current record (0-based index).
  Result<Value> get(int i);
  // Stores a value in the current record; text is cut to the width, numbers
  // formatted to the field. Invalid("field numeric overflow") when a number
  // does not fit; Invalid("data type mismatch") for a value of the wrong type.
  Status put(int i, const Value& v);
  // Raw bytes of field i in the current record (no memo lookup).
  std::string_view raw(int i) const;
  // The same once load() succeeded: for the loops that read every field of
  // every record.
  bool loaded() const { return loaded_; }
  std::string_view rawLoaded(int i) const {
    return std::string_view(rec_ + pos_[size_t(i)].offset, pos_[size_t(i)].width);
  }
  // The current record's bytes, read first if need be; nullptr when they
  // cannot be read (load() then tells why). Valid until the record pointer
  // moves or the record changes.
  const char* current() const { return loaded_ ? rec_ : loadedOrNull(); }
  // Whether bytes read from the current record since it was loaded may have
  // come from pages the file lost (the record lies in the mapped view and
  // another program cut the file short): the reader then takes what it read
  // as damaged, and load() reports it.
  bool recordLost() const { return inPlace_ && file_->viewLost(); }
  // Where a field lies in the record and what it holds, in one small entry
  // for the loops that read fields record after record.
  struct FieldPos {
    uint32_t offset = 0;  // in the record bytes (the deletion flag is byte 0)
    uint32_t width = 0;
    char type = 'C';
    int8_t decimals = 0;
    uint16_t unused = 0;
    uint32_t unused2 = 0;
  };
  // Field i's entry; i must be in 0..fieldCount()-1 (see hasField).
  const FieldPos& fieldPos(int i) const { return pos_[size_t(i)]; }
  bool hasField(int i) const { return i >= 0 && size_t(i) < pos_.size(); }
  // Offset of field i in the record bytes (the deletion flag is byte 0).
  uint32_t fieldOffset(int i) const { return pos_[size_t(i)].offset; }
  // The current record's bytes once load() succeeded.
  const char* loadedBytes() const { return rec_; }
  // The whole record buffer including the deletion flag.
  std::string_view recordBytes() const;
  Status setDeleted(bool on);
  // Replaces the current record's bytes (deletion flag included) as a whole.
  Status setRecordBytes(std::string_view bytes);

  // Adds a blank record and makes it current (not yet written: it is written
  // when left, flushed or when the table is closed).
  Status appendBlank();
  // Adds whole records after the last, as appendBlank and setRecordBytes
  // of each would (the bytes as the file holds them, one record after the
  // other); the last becomes current. Their memo fields point at blocks
  // already written (appendMemoBlocks), or are blank.
  Status appendRecords(std::string_view records);
  // Writes memos already laid out as memo blocks (dbt::encodeMemo of each
  // text, one after the other) at the end of the memo file, as memo field
  // writes of the texts in that order would; *first is the first's block.
  Status appendMemoBlocks(std::string_view blocks, uint32_t* first);
  // Sets fresh memo blocks aside for memos a bulk writer writes to the memo
  // file itself (see Memo::reserveBlocks); *first is the first block.
  Status reserveMemoBlocks(uint32_t blocks, uint32_t* first);
  // The open memo file's path ("" without one).
  std::string memoFilePath() const;
  bool dirty() const { return dirty_; }
  // The current record was appended and not yet committed.
  bool pendingAppend() const;
  // Takes back a pending appended record (APPEND FROM ... FOR that fails).
  void discardAppend();
  // Commits the current record if changed (appended records collect in a
  // write-behind buffer, written when they fill a 2 MB block of the file).
  Status commitRecord();
  // Commits, writes the buffered records and the header.
  Status flush();
  // flush(), then asks the system to put table and memo file on the disk.
  Status sync();
  // While held, appended records stay in memory, and the file as it was: a
  // stop before endHold() leaves the table as it was before (an APPEND FROM
  // that is interrupted adds nothing). endHold() writes the table with them
  // beside the old one and renames it into place, so every reader sees all
  // of them or none (their memo texts go to the end of the memo file first).
  // Costs a copy of the table: meant for a bulk append.
  void hold() { hold_ = true; }
  Status endHold();
  // A loop that changes many records in place (DELETE FOR, Global Update)
  // turns this on: while it is on, changed records that lie close together
  // are gathered and written in one run instead of one write each. Turning
  // it off writes the last run (a write that fails leaves it for the next
  // flush, which reports it), so outside a loop every change left is in the
  // file, as an index's change mark expects. (Appended records collect in
  // the write-behind buffer either way.)
  void setBatch(bool on) {
    batch_ = on;
    if (!on) (void)flushRun();
  }
  // Batch mode for the life of a scope, turned off on every way out.
  class BatchScope {
   public:
    explicit BatchScope(Table* t) : t_(t) { t_->setBatch(true); }
    ~BatchScope() { t_->setBatch(false); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

   private:
    Table* t_;
  };

  // Memo text of memo field i of the current record.
  Result<std::string> memoText(int i);

  // Rewrites the table without the marked records through a temporary file
  // renamed into place. The memo file is kept as it is, so the kept records'
  // memo block numbers stay valid whatever moment a crash comes.
  // `beforeReplace` runs once the new file is complete, just before it
  // replaces the old one (the work area marks its indexes there).
  Status pack(const std::function<Status()>& beforeReplace = {});
  // Empties the table and its memo file, in place of the files: the table
  // first, so a stop between the two leaves an empty table beside a memo
  // file it does not use.
  Status zap(const std::function<Status()>& beforeReplace = {});
  Status close();

  // Reads the given records (those an index-order scan visits next) in runs
  // sorted by record number, so a scan in key order costs a few large reads
  // instead of one small read per record. Neighbouring records are read
  // together only while the bytes between them cost less than another read.
  // Holds at most prefetchLimit() records, in place of an earlier batch; the
  // batch is dropped as soon as a record outside it is read.
  // Where the file can be mapped, records are copied from the mapped view
  // instead and a prefetch reads nothing.
  Status prefetch(std::vector<uint32_t> recnos);
  bool prefetched(uint32_t n);
  // Whether record n is read from the mapped view.
  bool mapped(uint32_t n) { return n >= 1 && (n <= viewRecords_ || inView(n)); }
  // Asks the processor for every cache line of the given records of the
  // mapped view, without waiting for them (a scan in index order does so
  // for the records some steps ahead, a few at a time). Nothing for records
  // outside the view.
  void touch(const uint32_t* n, size_t count) const {
    const size_t rl = hdr_.recordLength;
    for (size_t i = 0; i < count; ++i)
      if (n[i] >= 1 && n[i] <= viewRecords_) {
        const char* p = view_ + hdr_.headerLength + size_t(n[i] - 1) * rl;
        for (size_t at = 0; at < rl + (reinterpret_cast<uintptr_t>(p) & 63); at += 64) {
          const char* line = p + std::min(at, rl - 1);
          __builtin_prefetch(line);
          // A function that only hints counts as free of effects to the
          // compiler, which then drops its calls: the empty volatile
          // statement keeps them.
          __asm__ volatile("" : : "r"(line));
        }
      }
  }
  // Copies records n[0..count) of the mapped view into memory in that order,
  // as many as kGatherBytes hold, up to the first outside the view; returns
  // how many. A scan in index order gathers the records of its next steps
  // so: the copies are made in one tight loop whose reads of memory the
  // processor overlaps, where the scan's own steps would wait for each
  // record in turn. A gathered copy is read only while no file has been
  // written since (File::writesSoFar), so it always equals the file.
  size_t gather(const uint32_t* n, size_t count);
  // The gathered copy to read when the current record is loaded next: the
  // one at `slot` of the last gather, if it holds that record (none: npos).
  void readGathered(size_t slot) { gatherSlot_ = slot; }
  size_t prefetchLimit() const;
  // The bytes of record 1 in the mapped view, every record there as the
  // file holds it (records appended or changed in memory are written
  // first), so threads may read all records at once; nullptr when the file
  // cannot be mapped, a write failed or appended records are held.
  const char* mappedRecords();
  // Whether bytes read from the mapped view came from pages the file lost
  // (another program cut it short): a scan over mappedRecords() then
  // reads the records again the checked way.
  bool viewLost() const;
  // Forgets every record read ahead (the index-order batch and the
  // sequential window), so the next read goes to the file.
  void dropReadAhead();
  // Forgets the mapped view's extent, so the next read maps the file as it
  // is then: bytes cut off the file since are never read through the view.
  void dropView();
  // See File::adviseScattered.
  void adviseScattered(bool on) {
    if (file_) file_->adviseScattered(on);
  }
  // See File::startWriteback: the table and its memo file, as far as they
  // were written (not what is still in the write-behind buffers).
  void startWriteback();

  // Sets the date written into the header on the next header write.
  void setToday(DayNumber d) { today_ = d; }
  Env* env() const { return env_; }

 private:
  Table() = default;
  Status loadRecord(uint32_t n);
  Status writeRecord();
  Status writeHeader();
  Status flushPending(bool all);
  bool blockDue() const;  // appended records reach past the next block's end
  Status flushRun();
  uint32_t stored() const;  // records in the file or the write-behind buffer
  Status writeFixedHeader(File* f, uint32_t count);
  Status headerBytes(uint32_t count, std::string* out);  // the header to write, counting `count`
  Status openMemo(bool create);

  Env* env_ = nullptr;
  std::string path_;
  std::unique_ptr<File> file_;
  std::unique_ptr<Memo> memo_;
  DbfHeader hdr_;
  std::vector<FieldPos> pos_;  // the fields' places in the record
  void layOut();               // fills pos_ from the field list
  uint32_t count_ = 0;         // records in the file (appended ones included)
  uint32_t written_ = 0;       // records whose bytes are in the file
  std::string pending_;        // appended records after written_, not yet written
  uint32_t recno_ = 1;
  // The current record's bytes are at rec_: in buf_, or, while the record
  // is unchanged, in place in the mapped view (a scan then copies nothing).
  // Before a change, and before the view goes, they are copied into buf_.
  std::string buf_;
  const char* rec_ = nullptr;
  bool inPlace_ = false;  // rec_ is in the mapped view
  bool loaded_ = true;    // rec_ holds the bytes of recno_
  void blankRecord();     // the blank record (phantom, appended) in buf_
  Status own();           // moves the current record's bytes into buf_
  const char* loadedOrNull() const;
  Status lostStatus() const;
  void replaceFile(std::unique_ptr<File> f);  // another File (or none) in place of file_
  bool dirty_ = false;
  bool headerStale_ = false;
  bool markAtEnd_ = false;  // the file has the end-of-file mark right after its records
  bool batch_ = false;
  bool hold_ = false;
  bool readOnly_ = false;
  std::string memoPath_;  // the memo file when not the one named after the table
  DayNumber today_ = 0;
  // The file's mapped view: records 1..viewRecords_ are read from it.
  bool inView(uint32_t n);
  const char* view_ = nullptr;
  uint32_t viewRecords_ = 0;
  bool noView_ = false;  // the file cannot be mapped
  // Records changed in place under setBatch, not yet written: the bytes of
  // records runFirst_ .. runFirst_+runCount_-1 as they are now (changed
  // ones and the unchanged ones between them).
  std::string run_;
  uint32_t runFirst_ = 0, runCount_ = 0;
  // Points the record at its gathered copy when the slot readGathered()
  // named holds record n and no file was written since the gather.
  bool takeGathered(uint32_t n) {
    if (gatherSlot_ >= gatherRecnos_.size() || gatherRecnos_[gatherSlot_] != n ||
        gatherWrites_ != File::writesSoFar())
      return false;
    rec_ = gather_.data() + gatherSlot_ * hdr_.recordLength;
    inPlace_ = true;
    gatherSlot_ = size_t(-1);
    return true;
  }
  bool inRun(uint32_t n) const { return runCount_ && n >= runFirst_ && n - runFirst_ < runCount_; }
  // Read-ahead window for sequential scans.
  std::string window_;
  uint32_t windowFirst_ = 0, windowCount_ = 0;
  uint32_t lastLoaded_ = 0;
  // Records read ahead for a scan in index order, by record number.
  // Records gathered for a scan in index order (see gather()).
  std::string gather_;
  std::vector<uint32_t> gatherRecnos_;
  size_t gatherSlot_ = size_t(-1);
  uint64_t gatherWrites_ = 0;
  void dropGather();
  std::vector<uint32_t> pfRecnos_;
  std::string pfData_;
  std::string pfRun_;
  const char* prefetchedBytes(uint32_t n) const;
  void dropPrefetch();
};

// Writing a table whole, beside the one it replaces, so that a stop at any
// instant leaves the old table with its memo file or the new table with
// its memo file, never one of each. The new table is built under a scratch
// name; renaming it over the target is the one step that commits it:
// - when the old table at the target uses its memo file, the new table's
//   memo texts are appended to that file (the old records never point past
//   its old end, so it serves both), and only the table is renamed;
// - otherwise the new memo file is written under a scratch name and renamed
//   into place first (no table in the folder refers to the file it
//   replaces), then the table.
// Names whose memo file would belong to another table are refused first
// (see Table::checkCompanions).
class TablePair {
 public:
  // Plans the replacement of `target` (an existing table or a new name).
  TablePair(Env* env, std::string target);
  ~TablePair();  // removes the scratch files unless committed
  TablePair(const TablePair&) = delete;
  TablePair& operator=(const TablePair&) = delete;

  // Creates the scratch table (closed again by commit()).
  Status create(const std::vector<FieldDesc>& fields, DayNumber today);
  Table* table() const { return t_.get(); }
  const std::string& scratchPath() const { return tmp_; }
  const std::string& target() const { return target_; }
  // A failure on the scratch files, told under the names they stand for.
  Status named(const Status& s) const;
  // Closes the scratch table, puts it on the disk and renames it (and its
  // memo file) into place.
  Status commit();
  // Takes a table that was built under scratchPath() and closed elsewhere
  // (a work area) and renames it into place.
  Status commitClosed();

 private:
  Status moveIntoPlace();
  Env* env_;
  std::string target_, targetMemo_, tmp_;
  bool appendMemo_ = false;
  uint64_t memoSizeBefore_ = 0;
  std::unique_ptr<Table> t_;
  bool done_ = false;
};

}  // namespace xbase
