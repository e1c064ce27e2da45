// The run time's file functions (ADIR, FILE, ERASE, RENAME, the low-level
// handle functions, MEMOREAD/MEMOWRIT, CURDIR, DISKSPACE, DOSERROR, NETERR)
// as a C++ API over Env. Names are matched without regard to case, as on DOS;
// a created file takes the name as spelled. None of these throw: they report
// failure by their result and keep the DOS-style code of the last failure
// (DOSERROR; FERROR for the handle functions).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xbase/env.h"
#include "xbase/value.h"

namespace xbase {

class Files {
 public:
  explicit Files(Env* env);
  ~Files();

  struct DirInfo {
    std::string name;  // as stored in the directory
    uint64_t size = 0;
    DayNumber date = 0;
    std::string time;  // "hh:mm:ss"
    std::string attr;  // "A" for a file, "D" directory, "R" read-only added
  };
  // ADIR(pattern): the files matching a DOS pattern, in directory order.
  std::vector<DirInfo> adir(const std::string& pattern);
  // FILE(name): a file (pattern allowed) exists.
  bool file(const std::string& name);
  // ERASE / FERASE: true on success.
  bool erase(const std::string& name);
  // RENAME from TO to: fails (code 5) when the target exists, 2 when the source is missing.
  bool rename(const std::string& from, const std::string& to);

  // Low-level handles. FOPEN modes: 0 read, 1 write, 2 read and write.
  // Handles are small positive numbers; -1 on failure (see ferror()).
  int fcreate(const std::string& name, int attr = 0);
  int fopen(const std::string& name, int mode = 0);
  bool fclose(int handle);
  // FREAD: up to n bytes into *buf (replaced); the number read.
  long fread(int handle, std::string* buf, long n);
  // FREADSTR: up to n bytes, stopping before the first NUL.
  std::string freadstr(int handle, long n);
  // FWRITE: the bytes of data (the first n when n >= 0); the number written.
  long fwrite(int handle, const std::string& data, long n = -1);
  // FSEEK: origin 0 start, 1 current, 2 end; the new position (unchanged on error).
  long fseek(int handle, long offset, int origin = 0);
  int ferror() const { return ferror_; }

  // MEMOREAD: the whole file, "" when it cannot be read.
  std::string memoread(const std::string& name);
  // MEMOWRIT: writes the file through a temporary file; true on success.
  bool memowrit(const std::string& name, const std::string& text);

  std::string curdir();  // CURDIR(): the current directory without drive and leading slash
  uint64_t diskspace(int drive = 0);            // DISKSPACE(): free bytes on the current disk
  std::string curDrive() const { return "C"; }  // the current drive letter
  int doserror() const { return doserror_; }    // DOSERROR(): code of the last failed operation
  void setDosError(int code) { doserror_ = code; }
  bool neterr() const { return false; }  // NETERR(): single-user, never held by another

  Env* env() const { return env_; }
  // Called before every function that looks at files, so that tables with
  // changes still in memory (WorkAreas::flushAll) are written first.
  void setBeforeAccess(std::function<void()> f) { before_ = std::move(f); }

 private:
  void sync();
  std::function<void()> before_;
  struct Handle;
  int fail(const Status& s);  // records the code; returns -1
  Env* env_;
  std::map<int, std::unique_ptr<Handle>> handles_;
  int next_ = 5;
  int ferror_ = 0;
  int doserror_ = 0;
};

}  // namespace xbase
