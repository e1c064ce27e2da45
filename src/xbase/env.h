// Env: every file the run time touches goes through this interface.
// PosixEnv works on the real file system; MemEnv keeps files in memory for
// tests and fuzzing; FaultEnv wraps another Env and fails on purpose (full
// disk, short reads) so that the writers can be tested for what they leave.
//
// Names are matched without regard to case, as on DOS: resolve("temp.dbf")
// finds an existing TEMP.DBF; a file that is created takes the name as spelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "xbase/status.h"
#include "xbase/strings.h"  // upper, for the callers of the name functions here

namespace xbase {

// One open file. Offsets are absolute; there is no file position.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at off; *got is less than n only at the end of the file.
  virtual Status read(uint64_t off, void* buf, size_t n, size_t* got) = 0;
  // Writes n bytes at off, growing the file as needed.
  virtual Status write(uint64_t off, const void* buf, size_t n) = 0;
  virtual Result<uint64_t> size() = 0;
  virtual Status truncate(uint64_t size) = 0;
  virtual Status sync() = 0;
  const std::string& path() const { return path_; }

  // Reads exactly n bytes or fails: a short read is Corruption at off.
  Status readExact(uint64_t off, void* buf, size_t n);

  // How many writes (and truncations) this program has made to any file so
  // far. Bytes of a file copied into memory stay the file's bytes while the
  // count is unchanged, whichever File of the program wrote meanwhile.
  static uint64_t writesSoFar();

  // The whole file as it is now, mapped read-only (its length in *size), or
  // null where files cannot be mapped (files in memory, the fault wrapper):
  // read() is then the way. What write() writes shows in the view. A call
  // after the file grew maps it anew and the old pointer is gone; so are
  // all views after truncate() and with the File.
  virtual const char* view(uint64_t* size) {
    *size = 0;
    return nullptr;
  }
  // The reads of the view that follow are scattered (a few records of a
  // large file, as a check samples them): the system then reads only the
  // pages they touch, not the long runs around each page it reads for a
  // scan (a few dozen of those read a whole cold file). Off again after.
  virtual void adviseScattered(bool on) { (void)on; }
  // Asks the system to start writing what was written to the file so far
  // to the disk, without waiting for it: a bulk writer calls it as it goes,
  // so the disk works beside it and the sync at its end has little left.
  // Changes nothing a reader sees.
  virtual void startWriteback() {}
  // Whether this file may be written by one thread while other files of
  // its Env are used by another (files of the system: yes; files in
  // memory, whose Env keeps shared state: no).
  virtual bool writesBesideOthers() const { return false; }
  // Whether reads of the view have met pages the file no longer has:
  // another program cut the file short while it was mapped. Such pages
  // read as zeros instead of ending the program with a bus error, so a
  // caller that copied bytes from the view checks this afterwards and takes
  // them as corrupt when it is set. It stays set until the File is closed.
  bool viewLost() const { return viewLost_.load(std::memory_order_relaxed); }

 protected:
  // Counts a write for writesSoFar(); every implementation calls it before
  // it changes the file.
  static void noteWrite();
  explicit File(std::string path) : path_(std::move(path)) {}
  std::string path_;
  std::atomic<bool> viewLost_{false};
};

// Writes a stretch of a file front to back in writes that end at the
// multiples of the block (2 MB) in the file, the last one at the stretch's
// end. The system keeps a 2 MB piece of a file's cached pages in one large
// page when the first write that touches the piece covers it whole, and a
// mapped view of the file then reaches the piece through one entry of the
// processor's address cache instead of 512: a reader that jumps about the
// file (a scan in index order) misses that cache far less often.
// Bytes are gathered up to the next multiple; a long span given at once is
// written straight from the caller's memory.
class BlockWriter {
 public:
  static constexpr uint64_t kBlock = uint64_t(2) << 20;
  // The first byte goes to offset `at` of `f`.
  BlockWriter(File* f, uint64_t at, uint64_t block = kBlock) : f_(f), at_(at), block_(block) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Room for the next n bytes, to be filled before the next call.
  char* extend(size_t n);
  // The next n bytes.
  void append(const void* bytes, size_t n);
  // Writes what is gathered. The first failure of any write (after one,
  // nothing more is written).
  Status finish();
  Status status() const { return st_; }
  // The offset after the last byte given.
  uint64_t end() const { return at_ + buf_.size(); }

 private:
  void spill();  // writes the gathered bytes up to the last multiple they reach
  void put(uint64_t at, const void* bytes, size_t n);
  File* f_;
  uint64_t at_;  // the file offset of buf_[0]
  uint64_t block_;
  std::string buf_;
  Status st_;
};

struct DirEntry {
  std::string name;  // as stored in the directory
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970 (UTC)
  bool isDir = false;
  bool readOnly = false;
  bool isSpecial = false;  // neither a regular file nor a directory: a FIFO, a device, a socket
};

enum class OpenMode { Read, ReadWrite };

class Env {
 public:
  virtual ~Env() = default;

  // Opens an existing file; the name is used as given (see resolve()).
  virtual Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) = 0;
  // Creates a file, or empties an existing one.
  virtual Result<std::unique_ptr<File>> create(const std::string& path) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Renames, replacing an existing target in one step.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // The entries of a directory in directory order ("." and ".." left out).
  virtual Result<std::vector<DirEntry>> list(const std::string& dir) = 0;
  virtual Result<DirEntry> stat(const std::string& path) = 0;
  // The current directory, absolute, without a trailing slash (except "/").
  virtual std::string currentDir() = 0;
  virtual Result<uint64_t> freeSpace(const std::string& dir) = 0;
  // Puts the folder's entries (a rename just made) on the disk.
  virtual Status syncDir(const std::string& dir) {
    (void)dir;
    return Status::ok();
  }

  // --- helpers built on the primitives above ---

  // The existing file whose name matches `name` without regard to case, in
  // its stored spelling; `name` itself (backslashes turned to slashes) when
  // nothing matches. An exact match wins over a case-insensitive one.
  std::string resolve(const std::string& name);
  bool exists(const std::string& name);
  // The files (not directories) whose name matches a DOS pattern ("*.dbf",
  // "TMP.?", "*.*") without regard to case, in directory order. A directory
  // part in the pattern is allowed ("data/*.dbf"); the names returned are
  // the bare names. The program's scratch files (isScratchName) are left out.
  Result<std::vector<DirEntry>> glob(const std::string& pattern);
  // A name for a scratch file beside `path` that does not exist yet:
  // "~TL<n>.TMP", whose memo file "~TL<n>.DBT" does not exist either.
  std::string tempNameFor(const std::string& path);
  // Removes the scratch files (see isScratchName) a stopped run left in `dir`.
  Status removeScratchFiles(const std::string& dir);
  // Creates a scratch file beside `target` (its name goes to *tmp). A failure
  // names `target`: that is the file the user asked for.
  Result<std::unique_ptr<File>> createScratch(const std::string& target, std::string* tmp);
  // Moves a finished scratch file over `target` in one step and syncs the
  // folder. On failure the scratch file is removed and the failure names
  // `target`.
  Status replaceWith(const std::string& tmp, const std::string& target);
  // The one way to replace a file whole: `f`, written under the scratch
  // name `tmp` beside `target`, is synced, closed and renamed over `target`
  // (replaceWith). A stop at any instant leaves the old file or the new one.
  Status commitScratch(std::unique_ptr<File> f, const std::string& tmp, const std::string& target);
};

// DOS wildcard match ('*' any run, '?' one character), without regard to case.
// "*.*" matches every name; "*." matches names without an extension.
bool wildcardMatch(const std::string& pattern, const std::string& name);
bool iequals(const std::string& a, const std::string& b);
// A scratch file of this program ("~TL<digits>.TMP", or its memo ".DBT" or
// index ".NTX"): never offered to the user, removed at start-up.
bool isScratchName(const std::string& name);

std::unique_ptr<Env> newPosixEnv();

// Files in memory. Directories are implied by the files in them and can be
// made explicitly with mkdir().
class MemEnv : public Env {
 public:
  MemEnv();
  ~MemEnv() override;
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override;
  Result<std::unique_ptr<File>> create(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;
  Result<std::vector<DirEntry>> list(const std::string& dir) override;
  Result<DirEntry> stat(const std::string& path) override;
  std::string currentDir() override { return cwd_; }
  Result<uint64_t> freeSpace(const std::string& dir) override;

  void setCurrentDir(std::string d) { cwd_ = std::move(d); }
  void mkdir(const std::string& dir);
  void setReadOnly(const std::string& path, bool ro);
  void setFreeSpace(uint64_t bytes) { free_ = bytes; }
  // Direct access for tests and the fuzzer.
  void putFile(const std::string& path, std::string bytes);
  std::string fileBytes(const std::string& path);  // empty when missing
  bool hasFile(const std::string& path);

  struct Node;

 private:
  std::string absolute(const std::string& path) const;
  std::string cwd_ = "/";
  uint64_t free_ = uint64_t(1) << 30;
  std::map<std::string, std::shared_ptr<Node>> files_;  // by absolute path
  std::map<std::string, bool> dirs_;
  int64_t clock_ = 946684800;  // modification times advance one second per write
  friend class MemFile;
};

// Wraps another Env and fails on purpose. All counters are in bytes across
// every file opened through it after the fault was armed.
class FaultEnv : public Env {
 public:
  explicit FaultEnv(Env* target) : target_(target) {}
  // After `bytes` more bytes were written, writes fail with NoSpace (a full disk).
  void failWritesAfter(uint64_t bytes) {
    writeBudget_ = bytes;
    writeArmed_ = true;
  }
  // After `bytes` more bytes were read, reads come back short (IOError).
  void failReadsAfter(uint64_t bytes) {
    readBudget_ = bytes;
    readArmed_ = true;
  }
  void failRenames(bool on) { failRename_ = on; }
  void failCreates(bool on) { failCreate_ = on; }
  void clear() { writeArmed_ = readArmed_ = failRename_ = failCreate_ = false; }
  uint64_t bytesWritten() const { return written_; }
  // The writes made through this Env while the log is on, in order: the
  // file, where and how many bytes (as the writer asked for them).
  struct Write {
    std::string path;
    uint64_t offset = 0, size = 0;
  };
  void logWrites(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    logWrites_ = on;
  }
  std::vector<Write> writes() {
    std::lock_guard<std::mutex> lock(mu_);
    return writes_;
  }

  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override;
  Result<std::unique_ptr<File>> create(const std::string& path) override;
  Status remove(const std::string& path) override {
    change();
    return target_->remove(path);
  }
  Status rename(const std::string& from, const std::string& to) override;
  Result<std::vector<DirEntry>> list(const std::string& dir) override { return target_->list(dir); }
  Result<DirEntry> stat(const std::string& path) override { return target_->stat(path); }
  std::string currentDir() override { return target_->currentDir(); }
  Result<uint64_t> freeSpace(const std::string& dir) override { return target_->freeSpace(dir); }
  Status syncDir(const std::string& dir) override;

  // The kill hook of the crash tests: counts every change made through this
  // Env (each write, truncate, sync, create, rename, remove and folder sync)
  // and calls `hook` with the count before making it, so a test can stop
  // the process at that instant.
  void setChangeHook(std::function<void(uint64_t)> hook) { changeHook_ = std::move(hook); }
  uint64_t changes() const { return changes_; }

 private:
  // The counters and budgets are kept under one lock: a bulk writer may
  // write one file on a thread of its own.
  void change() {
    std::lock_guard<std::mutex> lock(mu_);
    ++changes_;
    if (changeHook_) changeHook_(changes_);
  }
  friend class FaultFile;
  std::mutex mu_;
  Env* target_;
  bool writeArmed_ = false, readArmed_ = false, failRename_ = false, failCreate_ = false;
  bool logWrites_ = false;
  std::vector<Write> writes_;
  uint64_t writeBudget_ = 0, readBudget_ = 0, written_ = 0;
  uint64_t changes_ = 0;
  std::function<void(uint64_t)> changeHook_;
};

}  // namespace xbase
