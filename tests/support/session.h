// One headless run time of the program, for tests and benchmarks: a working
// folder (a fresh temporary one or a given one) with the files a test puts
// in, the key script, the file system (the real one, a fault-injecting one
// built in, or the caller's own), the program's state, and the layers the
// caller installs on it (tl::installShell for the whole program,
// tl::installApp for one command's tests, nothing for the bare run time).
//
//   tltest::Session s(tltest::SessionOptions(tl::installShell, "{Enter}"));
//   tl::lister(s.rt());
//   EXPECT_EQ(s.line(3), "...");
//
// The folder is the process's current directory while the session lives.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "xbase/runtime.h"
#include "xbase/runtime/host.h"

namespace xbase {
class FaultEnv;
class HeadlessBackend;
class WorkAreas;
}  // namespace xbase

namespace tltest {

// What puts the program's functions and handlers on a run time.
using Installer = void (*)(xbase::Runtime&);

struct SessionOptions {
  SessionOptions() = default;
  explicit SessionOptions(Installer installer, std::string keys = {}, std::string folder = {})
      : script(std::move(keys)), workDir(std::move(folder)), install(installer) {}

  std::string script;   // keys, "{F10}{Down}{Enter}text"
  std::string workDir;  // empty: a fresh temporary folder, removed with the session
  // Files put into the folder before anything is installed: name -> bytes.
  std::map<std::string, std::string> files;
  Installer install = nullptr;  // nullptr: the bare run time
  bool colour = true;           // the terminal shows colours
  bool printerReady = true;
  // The files go through a fault env over the real file system (faults()).
  bool faultEnv = false;
  // Or through this file system, which must outlive the session.
  xbase::Env* env = nullptr;
  // Messages are noted in `recorder` instead of waiting for a key, and
  // settings saves counted instead of written.
  bool recordNotices = false;
  // The terminal's size: smaller than 80 x 25 it shows the too-small notice
  // (the key script's {Size COLSxROWS} changes it on the way).
  int cols = 80, rows = 25;
};

class Session {
 public:
  explicit Session(const SessionOptions& options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  xbase::Runtime& rt() { return host_->rt(); }
  xbase::WorkAreas& areas() { return *host_->rt().areas; }
  xbase::Host& host() { return *host_; }
  xbase::HeadlessBackend& backend() const { return *host_->headlessBackend(); }
  // The built-in fault env (SessionOptions::faultEnv; std::logic_error
  // without it).
  xbase::FaultEnv& faults() const;

  // Appends keys to the script; the keys not yet read.
  void feed(const std::string& keys) { host_->feed(keys); }
  std::size_t remaining() const;

  // The working folder (absolute) and its files.
  const std::string& dir() const { return host_->workDir(); }
  std::string path(const std::string& name) const { return dir() + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // empty when missing
  bool has(const std::string& name) const;

  // The screen buffer: one row with trailing blanks removed, all 25 rows
  // (each followed by '\n').
  std::string line(int row) const;
  std::string text() const;

  tl::AppState app;
  tl::AppState::Recorder recorder;

 private:
  std::unique_ptr<xbase::Host> host_;  // goes first: it may still use app
};

}  // namespace tltest
