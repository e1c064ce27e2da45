// Runs the whole program (TL5) headless: a fresh temporary directory (or a
// given one), a key script, virtual time. The run ends when the user exits,
// when an error handler ends the program, or when the program waits for a
// key after the script ran out; the screen is then read back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/session.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/runtime.h"
#include "xbase/runtime/host.h"

namespace tltest {

struct ProgramOptions {
  // The working directory; empty: a fresh temporary one, removed with the run.
  std::string workDir;
  // Files put into the working directory before the start: name -> bytes.
  std::map<std::string, std::string> files;
  bool colour = true;  // the terminal shows colours
  bool printerReady = true;
  // The file system of the run (a FaultEnv, say); nullptr: the real one.
  xbase::Env* env = nullptr;
  int cols = 80, rows = 25;  // the terminal's size
};

class ProgramRun {
 public:
  enum class End {
    Exit,             // Exit confirmed: TL5 returned
    ProgramEnd,       // a handler ended the program (endMessage)
    ScriptExhausted,  // the program waited for a key after the last one
  };

  ProgramRun(const std::string& keys, const ProgramOptions& options = {});
  ~ProgramRun();
  ProgramRun(ProgramRun&&) = default;

  End end() const { return end_; }
  const std::string& endMessage() const { return endMessage_; }

  // The screen as it was left: 25 lines of UTF-8, trailing blanks removed.
  std::vector<std::string> lines() const;
  std::string line(int row) const;
  // Columns [col, col + len) of a row.
  std::string at(int row, int col, int len) const;
  std::uint8_t attr(int row, int col) const;
  // All rows, each followed by '\n' (for failure messages).
  std::string text() const;
  // What the terminal showed last (the too-small notice, say), as text.
  std::string shownText() const;

  // The working directory and its files (the run's directory stays current
  // until the run object goes).
  const std::string& dir() const;
  bool hasFile(const std::string& name) const;
  std::string fileBytes(const std::string& name) const;

  xbase::Runtime& rt() { return session_->rt(); }
  tl::AppState& app() { return session_->app; }
  xbase::Host& host() { return session_->host(); }
  Session& session() { return *session_; }

 private:
  std::unique_ptr<Session> session_;  // the program over tl::installShell
  End end_ = End::Exit;
  std::string endMessage_;
};

// A directory that outlives several runs (a restart), removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool has(const std::string& name) const;

 private:
  std::string path_;
};

// The kill tests' child: runs `child` in a forked process (its result is
// the exit status) and stops it with SIGKILL after `killAfter` seconds; a
// negative killAfter lets it finish and expects exit status 0. The seconds
// the run took, so that kills can be spread over a whole run.
double runInChild(const std::function<int()>& child, double killAfter);

// Writes a dBase III table straight into `file` (much quicker than appending
// a large table record by record): `records` records of `fields`, each
// blank but for what row(r, bytes) fills in (bytes[0] is the deletion flag).
// A table with a memo field gets an empty memo file beside it.
void writeTableFile(const std::string& file, const std::vector<xbase::FieldDesc>& fields,
                    uint32_t records, const std::function<void(uint32_t, char*)>& row);

}  // namespace tltest
