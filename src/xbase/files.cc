/*
 * Offers file functions over Env: directory lists, lookups, numbered handles with their own
 * positions, and reading or writing a whole text at once. Functions that open, look up or change
 * files by name call sync() first, so that pending table writes reach the files before these are
 * touched; calls on an open handle do not. Failures come back as plain results such as -1, 0,
 * false or an empty text, with the reason left as a DOS error number in ferror_, doserror_ or
 * both.
 */
#include "xbase/files.h"

#include <ctime>
#include <exception>

namespace xbase {

// State of one open handle. Reads and writes pass pos explicitly, so each handle moves on its own.
// The defaults allow both directions, which fcreate() relies on; fopen() narrows them.
struct Files::Handle {
  std::unique_ptr<File> file;
  uint64_t pos = 0;
  bool canRead = true;
  bool canWrite = true;
};

Files::Files(Env* env) : env_(env) {}
Files::~Files() = default;

void Files::sync() {
  if (!before_) return;
  try {
    before_();
  } catch (const std::exception&) {
    // The tables could not be written (a full disk): the file functions go
    // on with what is in the files, and DOSERROR tells of the write fault.
    doserror_ = 29;
  }
}

// Records the error in both variables and returns -1, so that fcreate() and fopen() can return the
// call itself. Successful calls below clear ferror_ at most and leave doserror_ as it was.
int Files::fail(const Status& s) {
  doserror_ = s.dosCode();
  ferror_ = doserror_;
  return -1;
}

namespace {

bool hasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void splitTime(int64_t mtime, DayNumber* day, std::string* time) {
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
  // Converts to local time. tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for
  // January 2024.
  localtime_r(&t, &tm);
  *day = dayFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  *time = buf;
}

}  // namespace

std::vector<Files::DirInfo> Files::adir(const std::string& pattern) {
  sync();
  std::vector<DirInfo> out;
  auto entries = env_->glob(pattern.empty() ? "*.*" : pattern);
  // A failed listing returns an empty list just as no match does; only the recorded error tells
  // them apart.
  if (!entries.isOk()) {
    fail(entries.status());
    return out;
  }
  for (const DirEntry& e : *entries) {
    DirInfo d;
    d.name = e.name;
    d.size = e.size;
    splitTime(e.mtime, &d.date, &d.time);
    d.attr = e.readOnly ? "RA" : "A";
    out.push_back(std::move(d));
  }
  return out;
}

bool Files::file(const std::string& name) {
  sync();
  if (name.empty()) return false;
  // A pattern is found when at least one entry matches. Neither branch records an error for a name
  // that is not there.
  if (hasWildcard(name)) {
    auto e = env_->glob(name);
    return e.isOk() && !e->empty();
  }
  auto st = env_->stat(env_->resolve(name));
  return st.isOk() && !st->isDir;
}

bool Files::erase(const std::string& name) {
  sync();
  Status s = env_->remove(env_->resolve(name));
  if (!s.isOk()) {
    fail(s);
    return false;
  }
  return true;
}

bool Files::rename(const std::string& from, const std::string& to) {
  sync();
  std::string src = env_->resolve(from);
  // The source is checked first, so a missing source is reported even when the target name is
  // taken.
  auto st = env_->stat(src);
  if (!st.isOk()) {
    fail(st.status());
    return false;
  }
  if (env_->exists(to) && env_->resolve(to) != src) {
    // Renaming never replaces another file (a change of case only is allowed).
    fail(Status::accessDenied(to));
    return false;
  }
  Status s = env_->rename(src, to);
  if (!s.isOk()) {
    fail(s);
    return false;
  }
  return true;
}

int Files::fcreate(const std::string& name, int attr) {
  sync();
  (void)attr;
  auto f = env_->create(env_->resolve(name));
  if (!f.isOk()) return fail(f.status());
  auto h = std::make_unique<Handle>();
  h->file = f.take();
  // Numbers are taken only after the file has opened and are not handed out again after fclose().
  int id = next_++;
  handles_[id] = std::move(h);
  ferror_ = 0;
  return id;
}

int Files::fopen(const std::string& name, int mode) {
  sync();
  // Only the low two bits choose the access: 0 reads, 1 writes, 2 does both, 3 is refused. Mode 66
  // therefore counts as 2.
  int access = mode & 3;
  if (access == 3) {
    fail(Status::invalid("invalid open mode"));
    // Replaces whatever code fail() took from the status, so this case always reports 12.
    ferror_ = doserror_ = 12;
    return -1;
  }
  // A write-only handle is opened for both directions too; canRead is what keeps fread() from
  // using it.
  auto f = env_->open(env_->resolve(name), access == 0 ? OpenMode::Read : OpenMode::ReadWrite);
  if (!f.isOk()) return fail(f.status());
  auto h = std::make_unique<Handle>();
  h->file = f.take();
  h->canRead = access != 1;
  h->canWrite = access != 0;
  int id = next_++;
  handles_[id] = std::move(h);
  ferror_ = 0;
  return id;
}

bool Files::fclose(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    ferror_ = 6;  // invalid handle
    return false;
  }
  // Erasing the entry destroys the Handle and with it the File it owns.
  handles_.erase(it);
  ferror_ = 0;
  return true;
}

long Files::fread(int handle, std::string* buf, long n) {
  buf->clear();
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    ferror_ = 6;
    return 0;
  }
  Handle& h = *it->second;
  if (!h.canRead) {
    ferror_ = 5;
    return 0;
  }
  // Asking for nothing is a success, and returning here keeps a negative count from becoming a
  // huge size below.
  if (n <= 0) {
    ferror_ = 0;
    return 0;
  }
  buf->resize(size_t(n));
  size_t got = 0;
  Status s = h.file->read(h.pos, buf->data(), size_t(n), &got);
  // Cuts the buffer to what arrived. At the end of the file this can leave it empty with ferror_
  // 0, which tells it from a failure.
  buf->resize(got);
  if (!s.isOk()) {
    ferror_ = s.dosCode();
    return long(got);
  }
  h.pos += got;
  ferror_ = 0;
  return long(got);
}

std::string Files::freadstr(int handle, long n) {
  std::string buf;
  auto it = handles_.find(handle);
  long got = fread(handle, &buf, n);
  // Also covers an unknown handle: fread() returns 0 for it, so the end iterator is not used
  // below.
  if (got <= 0) return {};
  // Ten bytes read from position 100 with a NUL at index 4 return 4 characters and leave the
  // position at 104.
  size_t nul = buf.find('\0');
  if (nul != std::string::npos) {
    // The position ends just past what was returned.
    it->second->pos -= buf.size() - nul;
    buf.resize(nul);
  }
  return buf;
}

long Files::fwrite(int handle, const std::string& data, long n) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    ferror_ = 6;
    return 0;
  }
  Handle& h = *it->second;
  if (!h.canWrite) {
    ferror_ = 5;
    return 0;
  }
  // A negative count writes all the data and a larger one is cut to it: with 5 bytes, 8 writes 5
  // and 3 writes 3.
  size_t len = n < 0 ? data.size() : std::min(data.size(), size_t(n));
  Status s = h.file->write(h.pos, data.data(), len);
  if (!s.isOk()) {
    ferror_ = s.dosCode();
    doserror_ = ferror_;
    return 0;
  }
  h.pos += len;
  ferror_ = 0;
  return long(len);
}

long Files::fseek(int handle, long offset, int origin) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    ferror_ = 6;
    return -1;
  }
  Handle& h = *it->second;
  long long base = 0;
  if (origin == 1) {
    base = (long long)h.pos;
  } else if (origin == 2) {
    auto size = h.file->size();
    // Without a size there is no base to count from, so the unchanged position is returned and
    // ferror_ holds the reason.
    if (!size.isOk()) {
      ferror_ = size.status().dosCode();
      return long(h.pos);
    }
    base = (long long)*size;
  }
  // Any origin but 1 and 2 counts from the start. In a file of 100 bytes, offset -10 from the end
  // gives 90; a position past the end is accepted.
  long long np = base + offset;
  if (np < 0) {
    ferror_ = 25;  // seek error; the position stays
    return long(h.pos);
  }
  h.pos = uint64_t(np);
  ferror_ = 0;
  return long(np);
}

std::string Files::memoread(const std::string& name) {
  sync();
  auto f = env_->open(env_->resolve(name), OpenMode::Read);
  if (!f.isOk()) {
    fail(f.status());
    return {};
  }
  auto size = f.value()->size();
  if (!size.isOk()) {
    fail(size.status());
    return {};
  }
  std::string out(size_t(*size), '\0');
  size_t got = 0;
  Status s = f.value()->read(0, out.data(), out.size(), &got);
  if (!s.isOk()) {
    fail(s);
    return {};
  }
  // Drops the padding when fewer bytes were read than the size promised.
  out.resize(got);
  return out;
}

bool Files::memowrit(const std::string& name, const std::string& text) {
  sync();
  std::string path = env_->resolve(name);
  // The text goes to a temporary file that takes the real name only once it is written and synced,
  // so a failure before that leaves the old file as it was.
  std::string tmp = env_->tempNameFor(path);
  auto f = env_->create(tmp);
  if (!f.isOk()) {
    fail(f.status());
    return false;
  }
  Status s = f.value()->write(0, text.data(), text.size());
  if (s.isOk()) s = f.value()->sync();
  // Closes the file before it is renamed or removed. Each step runs only if the one before
  // succeeded, so s keeps the first failure.
  f.value().reset();
  if (s.isOk()) s = env_->rename(tmp, path);
  if (!s.isOk()) {
    (void)env_->remove(tmp);
    fail(s);
    return false;
  }
  return true;
}

std::string Files::curdir() {
  // Leading slashes are dropped: /data/work gives data/work, and the root gives an empty text.
  std::string d = env_->currentDir();
  while (!d.empty() && d.front() == '/') d.erase(0, 1);
  return d;
}

uint64_t Files::diskspace(int drive) {
  (void)drive;
  // The drive number plays no part; the answer is for the current directory, and 0 may also mean
  // the query failed.
  auto r = env_->freeSpace(".");
  if (!r.isOk()) {
    fail(r.status());
    return 0;
  }
  return *r;
}

}  // namespace xbase
