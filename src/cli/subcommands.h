// The subcommands and what they share: opening a list database by name,
// reporting a run-time error.
#pragma once

#include <string>

#include "cli/cli.h"
#include "cli/options.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

namespace tl::cli {

int runLoad(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runCount(xbase::Runtime& rt, const Parsed& p, Streams& io);
int runExport(xbase::Runtime& rt, const Parsed& p, Streams& io);

// A run-time error as one line: what failed and on what.
std::string describe(const xbase::Error& e);

// The table file for a database NAME of the current directory: NAME as it
// stands when it has an extension, else NAME.DBF (found without regard to
// case). A name with a path separator is a usage error.
std::string tableFileFor(xbase::Runtime& rt, const std::string& name);

// Opens the database NAME in work area 1 (no index); a missing table, a
// damaged one or a missing memo file is refused with a clear message.
void openDatabase(xbase::Runtime& rt, const std::string& name);

// The table's base name: the file name without its extension.
std::string baseOf(const std::string& file);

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
