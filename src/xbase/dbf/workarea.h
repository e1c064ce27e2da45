// Work areas: the 255 numbered slots in which tables are open, each with up
// to 15 index files, a record pointer and the state of its last LOCATE.
//
// This is the command level: failures throw xbase::Error (class Open with
// the DOS code for files that cannot be opened or created, class Db for
// "database required", "field numeric overflow", "index file corrupted" ...).
// An open that throws leaves the work area as it was before (closed), so the
// caller can retry through Errors::guard.
//
// The table layer knows nothing of expressions: index keys and conditions
// are callables evaluated on the current record of the area, and the key
// compiler hook turns the key text stored in an index file into a key
// callable when SET INDEX TO opens it (and for REINDEX).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf/dbf_format.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/value.h"

namespace xbase {

class Env;
class Table;
class Index;

using KeyFn = std::function<Value()>;
using CondFn = std::function<bool()>;
using KeyCompiler = std::function<KeyFn(const std::string& keyText)>;

// The default extensions.
constexpr const char* kTableExt = ".DBF";
constexpr const char* kMemoExt = ".DBT";
constexpr const char* kIndexExt = ".NTX";  // INDEXEXT()

class WorkAreas;
class SelectScope;

// A condition tested on a record by its bytes, made for one thread of a
// condition scan (see WorkArea::testAll).
class RecordTest {
 public:
  virtual ~RecordTest() = default;
  // Whether record `recno`, whose bytes (deletion flag first) are `rec`,
  // passes. Throws on any error.
  virtual bool test(const char* rec, uint32_t recno) = 0;
  // The work area whose records it reads (its field names mean that area's).
  virtual int area() const = 0;
};
// Makes the test of one thread. An empty factory, or a null test, keeps the
// scan on the calling thread.
using RecordTestFactory = std::function<std::unique_ptr<RecordTest>()>;

class WorkArea {
 public:
  WorkArea(WorkAreas* owner, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  bool used() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }  // upper case; "" when unused
  std::string fileName() const;                        // full path of the table
  Table* table() const { return table_.get(); }        // storage level, may be null
  // A number that changes whenever a table is opened in the area, unique
  // over the run: what was learnt about the open table (field positions)
  // stays valid while it is unchanged.
  uint64_t generation() const { return generation_; }

  // --- structure (0-based field numbers) ---
  int fieldCount() const;
  const FieldDesc& field(int i) const;
  int fieldIndex(std::string_view name) const;  // without regard to case; -1 if none
  std::vector<FieldDesc> structure() const;
  int recSize() const;           // RECSIZE()
  int headerSize() const;        // HEADER()
  DayNumber lastUpdate() const;  // LUPDATE()

  // --- the current record ---
  // C: the text with its blanks; N: a number with the field's width and
  // decimals; D: a day number; L; M: the memo text. The phantom record past
  // the end gives blank values.
  Value get(int i) const;
  // REPLACE: text cut to the width, numbers formatted to the field, memo text
  // written to the memo file. "field numeric overflow" when a number does not fit.
  void put(int i, const Value& v);
  Value get(
      std::string_view name) const;  // Undef error "variable does not exist" when no such field
  void put(std::string_view name, const Value& v);

  uint32_t recno() const;
  uint32_t lastrec() const;  // LASTREC()/RECCOUNT()
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  bool found() const { return found_; }
  bool deleted() const;

  // --- navigation (in the controlling index's order when there is one) ---
  void goTop();
  void goBottom();
  void go(uint32_t n);  // GO n: a number past the end gives the phantom record (EOF)
  void skip(long n = 1);

  // --- changes ---
  void appendBlank();
  void deleteRecord();  // DELETE (the current record)
  void recall();        // RECALL
  void pack();          // PACK: drops the marked records, rebuilds the open indexes
  void zap();           // ZAP: empties table, memo file and open indexes
  // Writes pending changes of the current record and the header.
  void flush();

  // --- indexes ---
  // INDEX ON key TO file: builds the file (the extension ".NTX" unless one is
  // given), closes the open indexes and makes it the only one, at the top.
  void indexOn(const std::string& keyText, const KeyFn& key, const std::string& file,
               bool unique = false);
  // SET INDEX TO: closes the open indexes and opens up to 15 files; blank
  // names are skipped; the first opened controls. Keys are compiled from
  // the key text in each file through the owner's key compiler. Goes to the top.
  void setIndex(const std::vector<std::string>& files);
  void closeIndexes();
  // SET ORDER TO n: 0 natural order; a number beyond the open count is ignored.
  void setOrder(int n);
  int indexOrd() const { return order_; }  // 0 natural order
  int indexCount() const { return static_cast<int>(indexes_.size()); }
  std::string indexKey(int n = 0) const;  // INDEXKEY(n), n 0 the controlling one; "" when none
  std::string indexFile(int n) const;     // full name of open index n (1-based)
  // REINDEX: rebuilds every open index from its key.
  void reindex();
  // SEEK: finds the first record whose key begins with (character keys) or
  // equals the value. Not found: EOF, or with softseek the next key's record.
  bool seek(const Value& v, bool softseek);
  bool seek(const Value& v);  // softseek from the owner's Sets

  // --- record loops (the FOR condition is evaluated on the current record) ---
  // `par`, when given, tests the same condition on several threads where
  // the table is large enough (see testAll); the result is the same.
  void locate(const CondFn& cond,
              const RecordTestFactory& par = {});  // LOCATE FOR from the top; sets FOUND
  bool continueLocate();                           // CONTINUE with the condition of the last LOCATE
  long count(const CondFn& cond = {}, const RecordTestFactory& par = {});
  // SUM of numeric expressions over the records that satisfy cond.
  std::vector<double> sum(const std::vector<KeyFn>& exprs, const CondFn& cond = {});
  long deleteAll(const CondFn& cond = {}, const RecordTestFactory& par = {});
  // Tests every record SET DELETED leaves visible on the owner's
  // scanThreads() threads (this one among them), each with a test of its
  // own over ranges of records read straight from the mapped file, when the
  // table holds at least the owner's parallelFrom() records, all of them
  // written, and no controlling index visits a different set of records
  // (a unique one).
  // Counts the visible records and those that pass, the first of them in
  // natural order, and marks them in `marks` (one byte a record) when given.
  // False when the scan did not run there or any test failed: the caller
  // then runs its loop on this thread, which meets the same error at the
  // same record. Moves nothing.
  struct ScanCount {
    uint64_t visited = 0, hits = 0;
    uint32_t first = 0;  // 0: none
  };
  bool testAll(const RecordTestFactory& par, ScanCount& out, std::vector<uint8_t>* marks = nullptr);
  long recallAll(const CondFn& cond = {});
  // COPY TO a new table in the controlling index's order, memos copied.
  // `fields` empty copies every field. Returns the number of records copied.
  long copyTo(const std::string& file, const CondFn& cond = {},
              const std::vector<std::string>& fields = {});
  // COPY TO ... SDF: fixed-width text lines (CR LF), a Ctrl-Z at the end.
  long copyToSdf(const std::string& file, const CondFn& cond = {});
  void copyStructure(const std::string& file, const std::vector<std::string>& fields = {});
  // COPY TO ... STRUCTURE EXTENDED: FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3.
  void copyStructureExtended(const std::string& file);
  // APPEND FROM a table: fields matched by name, values converted and cut.
  // The condition is evaluated on the appended record; a record that fails
  // it is taken back.
  long appendFrom(const std::string& file, const CondFn& cond = {});
  // APPEND FROM a text file SDF: a line ends at CR (an LF right after it is
  // part of that end; a lone LF ends a line as well); NUL is skipped; Ctrl-Z
  // ends the file; characters fill the fields in order, the rest of a long
  // line is skipped.
  long appendFromSdf(const std::string& file, const CondFn& cond = {});
  // Runs `fill`, which appends records here (appendBlank, put, the table's
  // setRecordBytes), with the new records held in memory, then writes them
  // in one step: a stop at any instant leaves the table without them or
  // with all of them, memo texts and indexes agreeing. When `fill` throws,
  // what it appended is kept and the error passed on; records that cannot
  // be written are all dropped (the indexes built again) and the error raised.
  void appendHeld(const std::function<void()>& fill);

 private:
  friend class WorkAreas;
  struct Order;
  void requireTable(const char* op) const;
  // Throws the error a failed status stands for (nothing when it is OK:
  // that test stays at the caller, as every step of a scan makes it).
  void raise(const Status& s, const char* op) const {
    if (!s.isOk()) [[unlikely]]
      raiseFailed(s, op);
  }
  [[noreturn]] void raiseFailed(const Status& s, const char* op) const;
  void commit();  // writes the current record, keeps the indexes current
  void load(uint32_t n, bool scanning = false);
  void setPosition(uint32_t n, bool scanning = false);  // loads n, sets eof for the phantom
  bool visible() const;                                 // not hidden by SET DELETED
  [[gnu::noinline]] void stepInOrder(Index* ix);
  [[gnu::noinline]] void skipOn(long n);
  void skipHidden(int dir);
  void goTopVisibleFromStart();
  Index* controlling() const {  // every step of a scan asks
    // Against the end pointer, not the count: the count of entries this
    // size takes a multiplication.
    if (order_ <= 0) return nullptr;
    const OpenIndex* e = indexes_.data() + (order_ - 1);
    return e < indexes_.data() + indexes_.size() ? e->index.get() : nullptr;
  }
  void positionIndexOn(uint32_t recno);
  std::string keyFor(size_t i);  // key of index i for the current record
  // After PACK (recordsMoved) an index that cannot be rebuilt is removed; after
  // REINDEX the old file stays open.
  void rebuildIndexes(bool recordsMoved);
  void closeTable();
  // Whether an index just opened agrees with the table (see setIndex).
  bool indexMatches(size_t i);
  void indexOnGuarded(const std::string& keyText, const KeyFn& key, const std::string& file,
                      bool unique);
  void rebuildStale();
  Status markIndexesChanging();
  void open(std::unique_ptr<Table> t, const std::string& alias);
  std::string resolveNew(const std::string& file, const char* ext) const;
  std::string resolveExisting(const std::string& file, const char* ext, const char* op) const;
  bool stepIndex(int dir);
  void readAhead(Index* ix, uint32_t from);
  void touchAhead(Index* ix);

  WorkAreas* owner_;
  int number_;
  std::unique_ptr<Table> table_;
  std::string alias_;
  struct OpenIndex {
    std::unique_ptr<Index> index;
    KeyFn key;
    std::string keyAtLoad;  // the key of the current record when it was loaded
    char type = 'C';
  };
  std::vector<OpenIndex> indexes_;
  int order_ = 0;
  bool bof_ = false, eof_ = true, found_ = false;
  bool keysLoaded_ = false;  // keyAtLoad holds the keys before the first change
  bool isNew_ = false;       // the current record was appended, not yet in the indexes
  CondFn locateCond_;
  uint64_t generation_ = 0;
  size_t pfBatch_ = 1;   // records in the last read-ahead batch
  uint32_t pfLast_ = 0;  // the batch's last record in index order
  // Record numbers after the index cursor, in index order (see touchAhead).
  std::vector<uint32_t> ahead_;
  size_t aheadAt_ = 0, aheadTouched_ = 0, aheadChunk_ = 0;
  bool aheadEnd_ = false;
};

class WorkAreas {
  friend class WorkArea;
  friend class SelectScope;

 public:
  static constexpr int kAreas = 255;

  WorkAreas(Env* env, Sets* sets = nullptr);
  ~WorkAreas();

  Env* env() const { return env_; }
  const Sets& sets() const { return *sets_; }
  void setSets(Sets* s) { sets_ = s; }
  void setKeyCompiler(KeyCompiler k) { compiler_ = std::move(k); }
  const KeyCompiler& keyCompiler() const { return compiler_; }
  // Told the DOS code of every file that could not be opened or created
  // (the run time keeps it for DOSERROR()).
  void setFileErrorHook(std::function<void(int dosCode)> f) { fileError_ = std::move(f); }
  void reportFileError(int dosCode) const {
    if (fileError_) fileError_(dosCode);
  }
  // Threads of a condition scan (0: one a core) and the smallest table it
  // uses them for (below it, starting them costs more than they save).
  void setScanThreads(unsigned n) { scanThreads_ = n; }
  unsigned scanThreads() const;
  void setParallelFrom(uint32_t records) { parallelFrom_ = records; }
  uint32_t parallelFrom() const { return parallelFrom_; }
  // Pages of 1 KB each open index keeps in memory at most.
  void setIndexCachePages(size_t n) { indexCachePages_ = n; }
  size_t indexCachePages() const { return indexCachePages_; }
  // Bytes of keys an index build holds in memory; past them it sorts in
  // runs kept in a scratch file (see Index::Builder). 0: no limit.
  void setIndexBuildMemory(size_t bytes) { indexBuildMemory_ = bytes; }
  size_t indexBuildMemory() const { return indexBuildMemory_; }
  // The day written as the update date; defaults to the system's date.
  void setToday(std::function<DayNumber()> f) { today_ = std::move(f); }
  DayNumber today() const;

  WorkArea& current() { return *areas_[selected_ - 1]; }
  WorkArea& area(int n);                                           // 1..255
  WorkArea* areaAt(int n) { return areas_[size_t(n - 1)].get(); }  // n in 1..255, unchecked
  int selected() const { return selected_; }
  // SELECT n: 1..255; 0 selects the lowest free area. Other numbers: Db error.
  void select(int n);
  // SELECT alias: false when no open area has that alias (the selection stays).
  bool select(std::string_view alias);
  // The area with this alias (without regard to case), or null.
  WorkArea* find(std::string_view alias);
  int freeArea() const;  // lowest unused area, 0 when all are used

  // USE file [ALIAS a] in the current area: closes what was open there first.
  // The extension ".DBF" is added when the name has none; the name is matched
  // without regard to case. Throws Error class Open (operation "USE") with
  // the DOS code when the file or its memo file cannot be opened, and with
  // the description "corruption detected" when the header is damaged, so
  // every failed open reaches the open-error handler. A table already open
  // in another area opens for reading only; so does any table with
  // `readOnly` (a check that must not change a byte of it).
  void use(const std::string& file, const std::string& alias = {}, bool readOnly = false);
  void closeCurrent();  // USE with no file
  void closeAll();      // CLOSE ALL: also selects area 1
  // Writes every area's pending changes (appended records wait in memory
  // until 256 KB have gathered). Call at the end of each command so that a
  // sudden end of the process loses nothing; closing does it too.
  void flushAll();

  // CREATE file from a field list (names upper-cased, widths fixed by type).
  // The table is not opened.
  void create(const std::string& file, const std::vector<FieldDesc>& fields);
  // CREATE file FROM a structure-extended table.
  void createFrom(const std::string& file, const std::string& extendedFile);
  // An empty structure-extended table (FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC).
  void createExtended(const std::string& file);

 private:
  Env* env_;
  Sets* sets_;
  Sets ownSets_;
  KeyCompiler compiler_;
  std::function<DayNumber()> today_;
  std::function<void(int)> fileError_;
  std::vector<std::unique_ptr<WorkArea>> areas_;
  int selected_ = 1;
  size_t indexCachePages_ = 32768;
  unsigned scanThreads_ = 0;
  uint32_t parallelFrom_ = 100000;
  size_t indexBuildMemory_ = size_t(64) << 20;  // Index::Builder::kDefaultMemory
};

}  // namespace xbase
