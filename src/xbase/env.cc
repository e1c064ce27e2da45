/*
 * Gives the program its files through one interface, backed by the real file system, by memory, or
 * by a wrapper that makes operations fail on demand. The shared helpers (case-blind lookup,
 * wildcards, scratch files) are built on the virtual primitives such as stat, list, create and
 * rename, so they run over each backend, injected faults included. A file is replaced by filling a
 * scratch file beside it, then syncing, closing and renaming it in that order. Mapped views are
 * entered in a global table that the SIGBUS handler searches. Files of the memory and fault
 * backends keep a plain pointer to their Env for its budgets and counters, so that Env must
 * outlive them.
 */
#include "xbase/env.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace xbase {

// ---------------------------------------------------------------- helpers

namespace {
// Shared by every File of the process, whatever its Env. The increment releases and the load
// acquires, so a thread that sees a new count also sees what the counting thread did before it.
std::atomic<uint64_t> gFileWrites{0};
}  // namespace

uint64_t File::writesSoFar() { return gFileWrites.load(std::memory_order_acquire); }
void File::noteWrite() { gFileWrites.fetch_add(1, std::memory_order_acq_rel); }

Status File::readExact(uint64_t off, void* buf, size_t n) {
  size_t got = 0;
  XB_RETURN_IF_ERROR(read(off, buf, n, &got));
  // read() succeeds with a short count at the end of the file, so the shortfall has to be turned
  // into an error here. The reported offset is the first byte that could not be read: asking 32
  // bytes at 100 of a 110-byte file reports 110.
  if (got != n) return Status::corruption(path_, off + got, "unexpected end of file");
  return Status::ok();
}

// Folds ASCII letters only and ignores the locale; bytes above 127 compare as they are.
static char lowerc(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerc(a[i]) != lowerc(b[i])) return false;
  return true;
}


static bool matchFrom(const char* p, const char* n) {
  // Iterative glob with backtracking on the last '*'.
  const char* star = nullptr;
  // Where in the name the text after the last '*' was last tried. On a mismatch the star swallows
  // one more character: "*AB" against "AAB" fails at the second 'A', restarts with mark at 1 and
  // then matches. Going back to the last star is enough, since an earlier one could gain nothing
  // by taking more.
  const char* mark = nullptr;
  while (*n) {
    // A '*' in the pattern must not be taken as a literal even when the name holds a '*' at this
    // place, hence the extra test before the letters are compared.
    if (*p == '?' || (*p && *p != '*' && lowerc(*p) == lowerc(*n))) {
      ++p, ++n;
    } else if (*p == '*') {
      star = p++;
      mark = n;
    } else if (star) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up; the pattern matches only if nothing but stars was left of it.
  return *p == 0;
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // "NAME." stands for a name without an extension.
  if (!pattern.empty() && pattern.back() == '.' && name.find('.') == std::string::npos)
    return matchFrom(pattern.substr(0, pattern.size() - 1).c_str(), name.c_str());
  // "*.*" style: a pattern with a point also matches a name without one when
  // the part after the point is all '*'.
  if (matchFrom(pattern.c_str(), name.c_str())) return true;
  size_t dot = pattern.rfind('.');
  // Lets "DATA.*" match "DATA": the dot is at 4, only stars follow it, and "DATA" alone is then
  // compared. "DATA.?" does not get this treatment, because '?' needs a character.
  if (dot != std::string::npos && name.find('.') == std::string::npos &&
      pattern.find_first_not_of('*', dot + 1) == std::string::npos)
    return matchFrom(pattern.substr(0, dot).c_str(), name.c_str());
  return false;
}

static std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// The folder part keeps its trailing slash, so dir + base gives the path back and "/a" splits into
// "/" and "a". A bare name leaves dir empty, which callers turn into "." before they use it as a
// folder.
static void splitDir(const std::string& path, std::string* dir, std::string* base) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir->clear();
    *base = path;
  } else {
    *dir = path.substr(0, slash + 1);
    *base = path.substr(slash + 1);
  }
}

std::string Env::resolve(const std::string& name) {
  std::string path = slashes(name);
  if (path.empty()) return path;
  // An exact hit ends the search at once; this is what makes the exact spelling win, and it spares
  // the folder listings below.
  if (stat(path).isOk()) return path;
  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  // Walks the path one component at a time, with out holding the part already put into its stored
  // spelling, so each folder is listed under its real name. For "data/temp.dbf" it may first
  // settle on "DATA/" and then look for the file there. The bound is <= so that the last component
  // is handled too; next + 1 then passes the end.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string comp = path.substr(pos, next - pos);
    bool last = next >= path.size();
    if (!comp.empty()) {
      std::string candidate = out + comp;
      // A listing is needed only when the component does not exist as spelled. If several entries
      // differ only in case, the first in directory order is taken; if none matches, or the
      // listing fails, the caller's spelling stays. That is how the name of a file yet to be
      // created comes through unchanged.
      if (comp != "." && comp != ".." && !stat(candidate).isOk()) {
        auto entries = list(out.empty() ? "." : out);
        if (entries.isOk()) {
          for (const DirEntry& e : *entries) {
            if (iequals(e.name, comp)) {
              candidate = out + e.name;
              break;
            }
          }
        }
      }
      // Empty components are skipped, so doubled slashes shrink to one. A trailing slash is kept,
      // because the component before it is not the last.
      out = candidate;
      if (!last) out += '/';
    }
    pos = next + 1;
  }
  return out;
}

bool Env::exists(const std::string& name) { return stat(resolve(name)).isOk(); }

Result<std::vector<DirEntry>> Env::glob(const std::string& pattern) {
  std::string dir, base;
  splitDir(slashes(pattern), &dir, &base);
  // Only the folder part goes through resolve(); the base still holds wildcards and is compared
  // with the listed names.
  std::string d = dir.empty() ? "." : resolve(dir);
  auto entries = list(d);
  if (!entries.isOk()) return entries.status();
  std::vector<DirEntry> out;
  // The program's scratch files are never offered (a pick list, ADIR).
  for (DirEntry& e : *entries)
    if (!e.isDir && !isScratchName(e.name) && wildcardMatch(base, e.name))
      out.push_back(std::move(e));
  return out;
}

bool isScratchName(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  std::string n = slash == std::string::npos ? name : name.substr(slash + 1);
  if (n.size() < 4 || n.compare(0, 3, "~TL") != 0) return false;
  size_t i = 3;
  while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
  // Needs at least one digit and then the point: "~TL12.TMP" stops with i at 5, on the point,
  // while "~TL.TMP" stops at 3 and is refused. The prefix must be in capitals, but the extension
  // may be in either case.
  if (i == 3 || i >= n.size() || n[i] != '.') return false;
  std::string ext = upper(n.substr(i + 1));
  return ext == "TMP" || ext == "DBT" || ext == "NTX";
}

std::string Env::tempNameFor(const std::string& path) {
  std::string dir, base;
  splitDir(path, &dir, &base);
  // Starting from the process id makes it likely that two running programs try different numbers.
  // Process 123456 begins at 23456, and the modulo keeps the stem within eight characters. The
  // name is only found free here, not reserved, so it should be created soon.
  for (unsigned n = static_cast<unsigned>(getpid()) % 100000;; ++n) {
    std::string stem = dir + "~TL" + std::to_string(n % 100000);
    std::string t = stem + ".TMP";
    // A scratch table brings its memo file: that name must be free too. The
    // scratch file of a scratch file is never the file itself.
    if (!stat(t).isOk() && !stat(stem + ".DBT").isOk() && !iequals(t, path)) return t;
  }
}

Status Env::removeScratchFiles(const std::string& dir) {
  auto entries = list(dir.empty() ? "." : dir);
  if (!entries.isOk()) return entries.status();
  // The names from list() are bare, so the folder has to go in front again. An empty dir stays
  // empty and does not become "/", which would point at the root. The first removal that fails
  // ends the loop and is returned.
  std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const DirEntry& e : *entries)
    if (!e.isDir && !e.isSpecial && isScratchName(e.name))
      XB_RETURN_IF_ERROR(remove(prefix + e.name));
  return Status::ok();
}

Result<std::unique_ptr<File>> Env::createScratch(const std::string& target, std::string* tmp) {
  *tmp = tempNameFor(target);
  // *tmp is set before the creation is tried, so it holds a name even on failure. On success the
  // caller has to hand the file and this name to commitScratch, or remove the file itself.
  auto f = create(*tmp);
  if (!f.isOk()) return f.status().renamed(*tmp, target);
  return f;
}

Status Env::replaceWith(const std::string& tmp, const std::string& target) {
  // The result of the removal below is dropped on purpose: the caller should learn why the rename
  // failed, not how the tidying went.
  Status s = rename(tmp, target);
  if (!s.isOk()) {
    (void)remove(tmp);
    return s.renamed(tmp, target);
  }
  // The rename is on the disk only once the folder is.
  std::string dir, base;
  splitDir(target, &dir, &base);
  // A failure here comes after the rename: target already has the new contents, and what is in
  // doubt is whether the rename would outlast a power loss.
  return syncDir(dir.empty() ? "." : dir).renamed(dir.empty() ? "." : dir, target);
}

Status Env::commitScratch(std::unique_ptr<File> f, const std::string& tmp,
                          const std::string& target) {
  // The contents must be on the disk before the rename; otherwise a crash could leave the target's
  // name on a file whose data never arrived. The status is kept while the file is closed, so that
  // the scratch file is closed before it is removed or renamed.
  Status s = f->sync();
  f.reset();
  if (!s.isOk()) {
    (void)remove(tmp);
    return s.renamed(tmp, target);
  }
  return replaceWith(tmp, target);
}

// ---------------------------------------------------------------- BlockWriter

void BlockWriter::put(uint64_t at, const void* bytes, size_t n) {
  // The first failure sticks and turns later writes into no-ops, while the callers go on advancing
  // their offsets. Code that fills a BlockWriter may thus check once, at finish().
  if (st_.isOk() && n) st_ = f_->write(at, bytes, n);
}

void BlockWriter::spill() {
  // The last multiple of the block that the gathered bytes reach. With a block of 8, at_ 5 and 14
  // bytes gathered, the end is 19 and stop is 16: 11 bytes go out, 3 stay and at_ becomes 16.
  const uint64_t stop = end() / block_ * block_;
  if (stop <= at_) return;
  const size_t n = size_t(stop - at_);
  put(at_, buf_.data(), n);
  // What is left is less than one piece given since (a record, a page).
  buf_.erase(0, n);
  at_ = stop;
}

char* BlockWriter::extend(size_t n) {
  // Spilling comes before the new room is made, not after, because the caller fills that room only
  // once this has returned. Its bytes are written by a later call, and the pointer is good only
  // until then.
  spill();
  // The block's memory is taken with the first bytes: a writer that
  // gathers its data first (a sort) has passed its peak by then.
  if (buf_.capacity() < block_ + n) buf_.reserve(size_t(block_) + n);
  buf_.resize(buf_.size() + n);
  return buf_.data() + buf_.size() - n;
}

void BlockWriter::append(const void* bytes, size_t n) {
  spill();
  const char* p = static_cast<const char*>(bytes);
  // After spill() the gathered bytes end before this multiple, so fill below is at least 1. If the
  // new bytes do not reach it either, they are only gathered.
  const uint64_t next = (at_ / block_ + 1) * block_;
  if (end() + n < next) {
    if (buf_.capacity() < block_) buf_.reserve(size_t(block_));
    buf_.append(p, n);
    return;
  }
  // Up to the next multiple: with what is gathered, or straight from the
  // caller's memory along with the whole blocks that follow.
  size_t fill = size_t(next - end());
  // The gathered bytes come earlier in the file and must go out first, topped up to the multiple.
  // With a block of 8, at_ 5, 2 bytes gathered and 20 given, fill is 1: 3 bytes are written at 5,
  // and 19 remain from offset 8.
  if (!buf_.empty()) {
    buf_.append(p, fill);
    put(at_, buf_.data(), buf_.size());
    buf_.clear();
    at_ = next;
    p += fill;
    n -= fill;
    fill = 0;
  }
  // Whole blocks straight from the caller's memory, in one write.
  const size_t direct = fill + size_t((n - fill) / block_ * block_);
  put(at_, p, direct);
  at_ += direct;
  buf_.append(p + direct, n - direct);
}

// Writes the remainder even though it ends between multiples. It does not sync; that is left to
// the owner of the File.
Status BlockWriter::finish() {
  spill();
  put(at_, buf_.data(), buf_.size());
  at_ += buf_.size();
  buf_.clear();
  return st_;
}

// ---------------------------------------------------------------- POSIX

namespace {

// Mapped views and the bus error. A read of a mapped page past the end of a
// file that another program cut short raises SIGBUS. The handler looks the
// address up among the views the program has mapped; for one of ours it puts
// zero pages over the rest of that view, marks its File and lets the read go
// on (the File's reader sees viewLost() and reports the file as damaged).
// Any other bus error gets the action that was in place before.
struct MapSlot {
  // begin also carries the state of the slot: 0 is free, 1 is being filled in, and another value
  // is the address of a view.
  std::atomic<uintptr_t> begin{0}, end{0};
  // Points at the viewLost_ of the File that owns the view, so the slot must be released before
  // that File is gone.
  std::atomic<std::atomic<bool>*> lost{nullptr};
};
// A fixed table of atomics, so that the signal handler can walk it without a lock or an
// allocation.
constexpr size_t kMapSlots = 512;
MapSlot gMapSlots[kMapSlots];
struct sigaction gOldBusAction;
uintptr_t gPageSize = 4096;

void onBusError(int sig, siginfo_t* info, void* context) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (MapSlot& slot : gMapSlots) {
    const uintptr_t b = slot.begin.load(std::memory_order_acquire);
    const uintptr_t e = slot.end.load(std::memory_order_acquire);
    if (b == 0 || at < b || at >= e) continue;
    // mmap needs a page boundary: with pages of 4096 bytes, a fault at 0x5123 gives 0x5000. Zero
    // pages are laid from there to the end of the view, since the pages after the missing one are
    // missing too, and the one fault then covers them all.
    const uintptr_t page = at & ~(gPageSize - 1);
    void* p = ::mmap(reinterpret_cast<void*>(page), e - page, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != MAP_FAILED) {
      // Returning repeats the read that faulted, which now finds zeros; the flag is the sign by
      // which the reader can tell them from data of the file.
      if (std::atomic<bool>* lost = slot.lost.load(std::memory_order_acquire)) lost->store(true);
      return;
    }
    break;
  }
  // Not a view of ours: the earlier action, by the same fault again.
  if (gOldBusAction.sa_flags & SA_SIGINFO) {
    if (gOldBusAction.sa_sigaction) return gOldBusAction.sa_sigaction(sig, info, context);
  }
  ::sigaction(SIGBUS, &gOldBusAction, nullptr);
}

void installBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long ps = ::sysconf(_SC_PAGESIZE);
    // Set before the handler is installed, because the handler rounds addresses with it.
    if (ps > 0) gPageSize = static_cast<uintptr_t>(ps);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onBusError;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &gOldBusAction);
  });
}

// A slot for a new view, or null when every slot is taken (the file is then
// read without a view).
MapSlot* claimMapSlot(const void* map, uint64_t size, std::atomic<bool>* lost) {
  for (MapSlot& slot : gMapSlots) {
    uintptr_t expected = 0;
    // The exchange lets one thread at most win a free slot; the others see a value other than 0
    // and go on to the next.
    if (!slot.begin.compare_exchange_strong(expected, 1)) continue;  // 1: being filled in
    slot.lost.store(lost, std::memory_order_release);
    slot.end.store(reinterpret_cast<uintptr_t>(map) + size, std::memory_order_release);
    // Stored last, so that end and lost are already in place when the real address appears.
    slot.begin.store(reinterpret_cast<uintptr_t>(map), std::memory_order_release);
    return &slot;
  }
  return nullptr;
}

void releaseMapSlot(MapSlot* slot) {
  // With end at 0 the range is empty and the handler no longer matches it, so this goes first.
  // begin goes last, because 0 offers the slot to the next claim.
  slot->end.store(0, std::memory_order_release);
  slot->lost.store(nullptr, std::memory_order_release);
  slot->begin.store(0, std::memory_order_release);
}

class PosixFile : public File {
 public:
  PosixFile(std::string path, int fd) : File(std::move(path)), fd_(fd) {}
  // The mapping outlives a closed descriptor, so it has to be undone explicitly. This runs before
  // the base class destroys viewLost_, to which the slot still points.
  ~PosixFile() override {
    unmap();
    if (fd_ >= 0) ::close(fd_);
  }
  const char* view(uint64_t* size) override {
    struct stat st;
    // An empty file is refused here because mmap does not accept a length of 0; the caller falls
    // back to read().
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
      *size = 0;
      return nullptr;
    }
    uint64_t want = static_cast<uint64_t>(st.st_size);
    // The size is checked afresh on each call. While it is unchanged the same pointer comes back,
    // and the shared mapping shows what was written meanwhile.
    if (!map_ || mapSize_ != want) {
      unmap();
      installBusHandler();
      void* p = ::mmap(nullptr, want, PROT_READ, MAP_SHARED, fd_, 0);
      if (p == MAP_FAILED) {
        *size = 0;
        return nullptr;
      }
      slot_ = claimMapSlot(p, want, &viewLost_);
      if (!slot_) {
        ::munmap(p, want);
        *size = 0;
        return nullptr;
      }
      map_ = static_cast<const char*>(p);
      mapSize_ = want;
      // The advice belongs to a mapping, not to the file, so a new mapping needs it again.
      if (scattered_) (void)::madvise(p, want, MADV_RANDOM);
    }
    *size = mapSize_;
    return map_;
  }
  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r =
          ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return Status::fromErrno(errno, path_);
      }
      // End of the file. The loop goes on after a short count, so *got below n on success means
      // that the end was reached and not that the system gave less.
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::ok();
  }
  Status write(uint64_t off, const void* buf, size_t n) override {
    noteWrite();
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                           static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        // Part of the bytes may already be in the file at this point, and how many is not
        // reported.
        return Status::fromErrno(errno, path_);
      }
      done += static_cast<size_t>(r);
    }
    return Status::ok();
  }
  Result<uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Status::fromErrno(errno, path_);
    return static_cast<uint64_t>(st.st_size);
  }
  Status truncate(uint64_t size) override {
    noteWrite();
    unmap();  // bytes past the new end must not stay reachable
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Status::fromErrno(errno, path_);
    return Status::ok();
  }
  Status sync() override {
    if (::fdatasync(fd_) != 0) return Status::fromErrno(errno, path_);
    return Status::ok();
  }
  void startWriteback() override {
    // Only a hint: where the call fails the final sync writes it all.
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  bool writesBesideOthers() const override { return true; }

 private:
  void adviseScattered(bool on) override {
    scattered_ = on;
    if (map_) (void)::madvise(const_cast<char*>(map_), mapSize_, on ? MADV_RANDOM : MADV_NORMAL);
  }
  void unmap() {
    // The slot must go before the mapping does. Once unmapped, the addresses may be given to
    // another mapping, and a slot still claiming them would let the handler lay zeros over it.
    if (slot_) releaseMapSlot(slot_);
    slot_ = nullptr;
    if (map_) ::munmap(const_cast<char*>(map_), mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
  }
  int fd_;
  MapSlot* slot_ = nullptr;
  const char* map_ = nullptr;
  bool scattered_ = false;
  uint64_t mapSize_ = 0;
};

// A missing directory on the way gives "path not found" (DOS code 3).
Status openFailure(int err, const std::string& path) {
  // The system gives ENOENT both for a missing file and for a missing folder, so the folder is
  // looked up by itself. "data/x.dbf" without a "data" folder gives path not found; a bare name
  // has no folder to check.
  if (err == ENOENT) {
    std::string dir, base;
    splitDir(path, &dir, &base);
    struct stat st;
    if (!dir.empty() && ::stat(dir.c_str(), &st) != 0) return Status::pathNotFound(path);
  }
  return Status::fromErrno(err, path);
}

class PosixEnv : public Env {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override {
    int fd = ::open(path.c_str(), (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return openFailure(errno, path);
    struct stat st;
    // Opening a folder read-only succeeds on POSIX, so it has to be refused here; for read and
    // write the open itself already fails.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Status::accessDenied(path);
    }
    return std::unique_ptr<File>(new PosixFile(path, fd));
  }
  Result<std::unique_ptr<File>> create(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return openFailure(errno, path);
    return std::unique_ptr<File>(new PosixFile(path, fd));
  }
  Status remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return openFailure(errno, path);
    return Status::ok();
  }
  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return openFailure(errno, from);
    return Status::ok();
  }
  Result<std::vector<DirEntry>> list(const std::string& dir) override {
    std::string d = dir.empty() ? "." : dir;
    DIR* h = ::opendir(d.c_str());
    if (!h) return openFailure(errno, d);
    std::vector<DirEntry> out;
    std::string prefix = d.back() == '/' ? d : d + "/";
    while (dirent* e = ::readdir(h)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry de;
      de.name = name;
      struct stat st;
      // stat follows symbolic links, so a link is described by its target. An entry that cannot be
      // examined, such as a dangling link, is still listed, with size 0 and the flags off.
      if (::stat((prefix + name).c_str(), &st) == 0) {
        de.size = static_cast<uint64_t>(st.st_size);
        de.mtime = st.st_mtime;
        de.isDir = S_ISDIR(st.st_mode);
        de.isSpecial = !de.isDir && !S_ISREG(st.st_mode);
        de.readOnly = ::access((prefix + name).c_str(), W_OK) != 0;
      }
      out.push_back(std::move(de));
    }
    ::closedir(h);
    return out;
  }
  Result<DirEntry> stat(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return openFailure(errno, path);
    DirEntry de;
    std::string dir;
    splitDir(path, &dir, &de.name);
    de.size = static_cast<uint64_t>(st.st_size);
    de.mtime = st.st_mtime;
    de.isDir = S_ISDIR(st.st_mode);
    de.isSpecial = !de.isDir && !S_ISREG(st.st_mode);
    de.readOnly = ::access(path.c_str(), W_OK) != 0;
    return de;
  }
  std::string currentDir() override {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return ".";
    return buf;
  }
  Status syncDir(const std::string& dir) override {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::fromErrno(errno, dir);
    int r = ::fsync(fd);
    // Saved before close(), which may change errno.
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their renames need no sync.
    if (r != 0 && err != EINVAL && err != EROFS) return Status::fromErrno(err, dir);
    return Status::ok();
  }
  Result<uint64_t> freeSpace(const std::string& dir) override {
    struct statvfs sv;
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &sv) != 0) return Status::fromErrno(errno, dir);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. The cast keeps the product in 64 bits.
    return static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
  }
};

}  // namespace

std::unique_ptr<Env> newPosixEnv() { return std::make_unique<PosixEnv>(); }

// ---------------------------------------------------------------- memory

struct MemEnv::Node {
  std::string data;
  int64_t mtime = 0;
  bool readOnly = false;
};

class MemFile : public File {
 public:
  MemFile(std::string path, std::shared_ptr<MemEnv::Node> n, MemEnv* env, bool writable)
      : File(std::move(path)), node_(std::move(n)), env_(env), writable_(writable) {}
  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    const std::string& d = node_->data;
    if (off >= d.size()) {
      *got = 0;
      return Status::ok();
    }
    size_t k = std::min<uint64_t>(n, d.size() - off);
    std::memcpy(buf, d.data() + off, k);
    *got = k;
    return Status::ok();
  }
  Status write(uint64_t off, const void* buf, size_t n) override {
    noteWrite();
    if (!writable_) return Status::accessDenied(path_);
    std::string& d = node_->data;
    if (off + n > d.size()) {
      // Only growth is charged, and it is refused whole: nothing is written when the room is
      // short. Writing 2 bytes at 10 into a 4-byte file grows it to 12, costs 8 and leaves zeros
      // in bytes 4 to 9.
      if (off + n - d.size() > env_->free_) return Status::noSpace(path_);
      env_->free_ -= off + n - d.size();
      d.resize(off + n, '\0');
    }
    std::memcpy(d.data() + off, buf, n);
    node_->mtime = ++env_->clock_;
    return Status::ok();
  }
  Result<uint64_t> size() override { return static_cast<uint64_t>(node_->data.size()); }
  Status truncate(uint64_t size) override {
    noteWrite();
    if (!writable_) return Status::accessDenied(path_);
    if (size < node_->data.size()) env_->free_ += node_->data.size() - size;
    node_->data.resize(size, '\0');
    return Status::ok();
  }
  Status sync() override { return Status::ok(); }

 private:
  std::shared_ptr<MemEnv::Node> node_;
  MemEnv* env_;
  bool writable_;
};

// The root must be there from the start, since the parent check in create() and open() would
// otherwise refuse "/x".
MemEnv::MemEnv() { dirs_["/"] = true; }
MemEnv::~MemEnv() = default;

// Gives the one spelling used as a key in files_ and dirs_. With "/data" as the current folder,
// "..\x.dbf" becomes "/data/../x.dbf" and then "/x.dbf"; a ".." at the root stays at the root.
// Case is kept, so these lookups are exact and case-blind matching is left to resolve().
std::string MemEnv::absolute(const std::string& path) const {
  std::string p = slashes(path);
  if (p.empty() || p[0] != '/') p = cwd_ + "/" + p;
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string c = p.substr(pos, next - pos);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& c : parts) out += "/" + c;
  return out.empty() ? "/" : out;
}

// Expects a path from absolute(). The root is its own parent, which list() has to allow for.
static std::string parentOf(const std::string& abs) {
  size_t slash = abs.rfind('/');
  return slash == 0 ? "/" : abs.substr(0, slash);
}

void MemEnv::mkdir(const std::string& dir) {
  // Registers the folder and each one above it: "/a/b/c" adds "/a/b/c", "/a/b" and "/a".
  for (std::string d = absolute(dir); d != "/"; d = parentOf(d)) dirs_[d] = true;
}

void MemEnv::setReadOnly(const std::string& path, bool ro) {
  auto it = files_.find(absolute(path));
  // A name that is not found is ignored. A MemFile already open keeps the access it was opened
  // with, because it checks its own flag.
  if (it != files_.end()) it->second->readOnly = ro;
}

void MemEnv::putFile(const std::string& path, std::string bytes) {
  std::string a = absolute(path);
  mkdir(parentOf(a));
  auto n = std::make_shared<Node>();
  n->data = std::move(bytes);
  n->mtime = ++clock_;
  // Puts a new node under the name, so a MemFile opened earlier goes on with the old bytes. The
  // free space and the read-only flag play no part here.
  files_[a] = n;
}

std::string MemEnv::fileBytes(const std::string& path) {
  auto it = files_.find(absolute(path));
  return it == files_.end() ? std::string() : it->second->data;
}

bool MemEnv::hasFile(const std::string& path) { return files_.count(absolute(path)) > 0; }

Result<std::unique_ptr<File>> MemEnv::open(const std::string& path, OpenMode mode) {
  std::string a = absolute(path);
  auto it = files_.find(a);
  if (it == files_.end()) {
    // The order of the tests picks the error: a folder is access denied, a missing parent is path
    // not found, and only then is the file itself not found.
    if (dirs_.count(a)) return Status::accessDenied(path);
    if (!dirs_.count(parentOf(a))) return Status::pathNotFound(path);
    return Status::notFound(path);
  }
  if (mode == OpenMode::ReadWrite && it->second->readOnly) return Status::accessDenied(path);
  return std::unique_ptr<File>(new MemFile(path, it->second, this, mode == OpenMode::ReadWrite));
}

Result<std::unique_ptr<File>> MemEnv::create(const std::string& path) {
  std::string a = absolute(path);
  if (dirs_.count(a)) return Status::accessDenied(path);
  if (!dirs_.count(parentOf(a))) return Status::pathNotFound(path);
  auto it = files_.find(a);
  if (it != files_.end()) {
    if (it->second->readOnly) return Status::accessDenied(path);
    free_ += it->second->data.size();
    // The node is emptied in place and not replaced, so other open files on it see the change, as
    // they would with O_TRUNC.
    it->second->data.clear();
    it->second->mtime = ++clock_;
    return std::unique_ptr<File>(new MemFile(path, it->second, this, true));
  }
  auto n = std::make_shared<Node>();
  n->mtime = ++clock_;
  files_[a] = n;
  return std::unique_ptr<File>(new MemFile(path, n, this, true));
}

Status MemEnv::remove(const std::string& path) {
  std::string a = absolute(path);
  auto it = files_.find(a);
  if (it == files_.end())
    return dirs_.count(parentOf(a)) ? Status::notFound(path) : Status::pathNotFound(path);
  if (it->second->readOnly) return Status::accessDenied(path);
  free_ += it->second->data.size();
  files_.erase(it);
  return Status::ok();
}

Status MemEnv::rename(const std::string& from, const std::string& to) {
  std::string a = absolute(from), b = absolute(to);
  auto it = files_.find(a);
  if (it == files_.end()) return Status::notFound(from);
  if (!dirs_.count(parentOf(b))) return Status::pathNotFound(to);
  if (dirs_.count(b)) return Status::accessDenied(from);
  auto node = it->second;
  files_.erase(it);
  // Looked up after the source is erased: a rename onto the same name then finds no old file, and
  // its size is not wrongly given back to the free space.
  auto old = files_.find(b);
  if (old != files_.end()) free_ += old->second->data.size();
  files_[b] = node;
  return Status::ok();
}

Result<std::vector<DirEntry>> MemEnv::list(const std::string& dir) {
  std::string a = absolute(dir);
  if (!dirs_.count(a)) return Status::pathNotFound(dir);
  std::vector<DirEntry> out;
  for (const auto& [d, unused] : dirs_) {
    // The root is left out because parentOf("/") is "/", which would make it an entry of itself.
    if (d != "/" && parentOf(d) == a) {
      DirEntry e;
      e.name = d.substr(d.rfind('/') + 1);
      e.isDir = true;
      out.push_back(e);
    }
  }
  for (const auto& [p, n] : files_) {
    if (parentOf(p) != a) continue;
    DirEntry e;
    e.name = p.substr(p.rfind('/') + 1);
    e.size = n->data.size();
    e.mtime = n->mtime;
    e.readOnly = n->readOnly;
    out.push_back(e);
  }
  return out;
}

Result<DirEntry> MemEnv::stat(const std::string& path) {
  std::string a = absolute(path);
  DirEntry e;
  e.name = a == "/" ? "/" : a.substr(a.rfind('/') + 1);
  auto it = files_.find(a);
  if (it != files_.end()) {
    e.size = it->second->data.size();
    e.mtime = it->second->mtime;
    e.readOnly = it->second->readOnly;
    return e;
  }
  if (dirs_.count(a)) {
    e.isDir = true;
    return e;
  }
  return dirs_.count(parentOf(a)) ? Status::notFound(path) : Status::pathNotFound(path);
}

Result<uint64_t> MemEnv::freeSpace(const std::string&) { return free_; }

// ---------------------------------------------------------------- faults

class FaultFile : public File {
 public:
  FaultFile(std::unique_ptr<File> f, FaultEnv* env)
      : File(f->path()), f_(std::move(f)), env_(env) {}
  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    std::unique_lock<std::mutex> lock(env_->mu_);
    if (env_->readArmed_) {
      // The budget is charged with the bytes asked for. With 10 left, a read of 16 fetches 10 and
      // fails, and the budget is then 0, so the next read of at least one byte fails too.
      if (env_->readBudget_ < n) {
        size_t part = static_cast<size_t>(env_->readBudget_);
        env_->readBudget_ = 0;
        // The lock guards the counters only; it is let go before the real read so that files used
        // on other threads do not wait for it.
        lock.unlock();
        Status s = f_->read(off, buf, part, got);
        if (!s.isOk()) return s;
        return Status::ioError(path_, "read fault");
      }
      env_->readBudget_ -= n;
    }
    lock.unlock();
    return f_->read(off, buf, n, got);
  }
  Status write(uint64_t off, const void* buf, size_t n) override {
    noteWrite();
    {
      std::unique_lock<std::mutex> lock(env_->mu_);
      // Logged before the budget is looked at, so a write that then fails for lack of room is
      // listed with the size asked for.
      if (env_->logWrites_) env_->writes_.push_back({path_, off, n});
      if (env_->writeArmed_) {
        if (env_->writeBudget_ < n) {
          size_t part = static_cast<size_t>(env_->writeBudget_);
          env_->writeBudget_ = 0;
          env_->written_ += part;
          lock.unlock();
          // A full disk takes what still fits: with 100 bytes left, a write of 150 puts down 100
          // and then reports no space.
          if (part) XB_RETURN_IF_ERROR(f_->write(off, buf, part));
          return Status::noSpace(path_);
        }
        env_->writeBudget_ -= n;
      }
      env_->written_ += n;
    }
    // change() takes the same mutex, which is not recursive, so the block above has to end first.
    // The hook runs with that mutex held and must not itself read, write or change files through
    // this Env.
    env_->change();
    // With a hook set, a write of 5 bytes goes out as 2 and then 3, with a change counted before
    // each part. A single byte cannot be split.
    if (env_->changeHook_ && n > 1) {
      // A stop may come halfway through a write: a torn write.
      size_t half = n / 2;
      XB_RETURN_IF_ERROR(f_->write(off, buf, half));
      env_->change();
      return f_->write(off + half, static_cast<const char*>(buf) + half, n - half);
    }
    return f_->write(off, buf, n);
  }
  Result<uint64_t> size() override { return f_->size(); }
  Status truncate(uint64_t size) override {
    noteWrite();
    env_->change();
    return f_->truncate(size);
  }
  Status sync() override {
    env_->change();
    return f_->sync();
  }
  void startWriteback() override { f_->startWriteback(); }
  bool writesBesideOthers() const override { return f_->writesBesideOthers(); }

 private:
  std::unique_ptr<File> f_;
  FaultEnv* env_;
};

Result<std::unique_ptr<File>> FaultEnv::open(const std::string& path, OpenMode mode) {
  auto f = target_->open(path, mode);
  if (!f.isOk()) return f.status();
  // The wrapper owns the real file and passes on its path, so errors made here carry the same
  // name.
  return std::unique_ptr<File>(new FaultFile(f.take(), this));
}

Result<std::unique_ptr<File>> FaultEnv::create(const std::string& path) {
  // An injected failure returns before change(), so it is not counted and the hook is not called.
  if (failCreate_) return Status::accessDenied(path);
  change();
  auto f = target_->create(path);
  if (!f.isOk()) return f.status();
  return std::unique_ptr<File>(new FaultFile(f.take(), this));
}

Status FaultEnv::syncDir(const std::string& dir) {
  change();
  return target_->syncDir(dir);
}

Status FaultEnv::rename(const std::string& from, const std::string& to) {
  // Names the source, as the real rename does; replaceWith() then turns it into the target's name
  // and removes the scratch file through this same Env.
  if (failRename_) return Status::ioError(from, "rename failed");
  change();
  return target_->rename(from, to);
}

}  // namespace xbase
