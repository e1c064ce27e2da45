// The subcommands and what they share: opening a list database by name,
// reporting a run-time error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/export.h"

#include "cli/cli.h"
#include "cli/options.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

namespace xbase {
class WorkArea;
}

namespace tl::cli {

int runLoad(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runCount(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runExport(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runList(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runImportCsv(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runHave(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runCheck(xbase::Runtime& rt, const Parsed& p, Streams& io);

// A run-time error as one line: what failed and on what.
std::string describe(const xbase::Error& e);

// The table file for a database NAME of the current directory: NAME as it
// stands when it has an extension, else NAME.DBF (found without regard to
// case). A name with a path separator is a usage error.
std::string tableFileFor(xbase::Runtime& rt, const std::string& name);

// Opens the database NAME in work area 1 (no index); a missing table, a
// damaged one or a missing memo file is refused with a clear message.
void openDatabase(xbase::Runtime& rt, const std::string& name);

// Refuses a new list database `file` that exists, or whose memo file or
// default index would be another table's.
void checkNewTable(xbase::Runtime& rt, const std::string& file);

// A new list database being filled under its scratch name.
struct NewList {
  xbase::WorkArea& wa;
  std::string indexPath;    // where its default index is to be written
  bool indexBuilt = false;  // set by a fill that wrote that index itself
};

// Builds the new list database `file` under a scratch name: `fill` writes
// its records into the work area and returns how many; then its default
// index is built beside it (unless the fill built it) and renamed into
// place, then the table. A stop leaves no table, or the whole table with
// its index. No records: refused ("No records"), nothing left.
uint64_t createList(xbase::Runtime& rt, Streams& io, const std::string& file,
                    const std::function<uint64_t(NewList&)>& fill,
                    const std::string& whenEmpty = "No records");

// The fields named by --fields (all of them, or all but the memos, when
// not given). An unknown name is a usage error.
std::vector<ExportField> fieldsOf(xbase::WorkArea& wa, const std::optional<std::string>& list,
                                  const std::string& file, bool memosByDefault);

// Refuses an output file that would replace one of the files the program
// keeps: the database, its memo file and index, the settings file and the
// program's own tables.
void checkOutName(xbase::Runtime& rt, const std::string& out, const std::string& table);

// Why writing `target` failed, told under its name ("cannot write NEW.dbf:
// the disk is full"): the scratch file the work went to is never named,
// the user asked for `target`.
std::string writeFailure(const std::string& target, const xbase::Status& s,
                         const char* verb = "write");
std::string writeFailure(const std::string& target, const xbase::Error& e);

// The table's base name: the file name without its extension.
std::string baseOf(const std::string& file);

// The scratch index built beside a new table's scratch file, removed on
// every way out unless disarmed once it has been renamed into place.
struct ScratchIndexGuard {
  xbase::Env& env;
  const std::string& name;
  bool armed = true;
  ~ScratchIndexGuard() {
    if (armed && env.exists(name)) env.remove(env.resolve(name));
  }
};

// Shows "WHAT: N%" on stderr, once per percent, when io.progress.
class ProgressLine {
 public:
  ProgressLine(Streams& io, std::string what) : io_(io), what_(std::move(what)) {}
  ~ProgressLine() { done(); }
  void show(uint64_t done, uint64_t total);
  void done();

 private:
  Streams& io_;
  std::string what_;
  int last_ = -1;
};

}  // namespace tl::cli
