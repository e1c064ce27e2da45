// Host: builds one complete, wired run time. It owns every subsystem object
// (files, work areas, memory variables, functions, the evaluator, screen,
// keyboard, output devices, clock) and points a Runtime at them.
//
// Two ways to make one: over the real terminal (screen, keyboard and clock
// come from the terminal run), or headless for tests (virtual clock, a key
// script, a fresh temporary working directory, a printer double).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xbase/output/spooler.h"
#include "xbase/runtime.h"

namespace xbase {

class Screen;
class Keyboard;
class Clock;
class VirtualClock;
class HeadlessBackend;
class FaultEnv;

// A printer double for tests: ready or not as the test says; keeps the jobs.
class TestPrinter : public PrintSpooler {
 public:
  void setReady(bool ready) { ready_ = ready; }
  bool ready(int) override { return ready_; }
  bool submit(int port, const std::string& data, std::string* why) override {
    if (!ready_) {
      if (why) *why = "printer not ready";
      return false;
    }
    jobs_.emplace_back(port, data);
    return true;
  }
  // The jobs handed over so far: port number and bytes.
  const std::vector<std::pair<int, std::string>>& jobs() const { return jobs_; }

 private:
  bool ready_ = true;
  std::vector<std::pair<int, std::string>> jobs_;
};

struct HeadlessOptions {
  std::string script;   // keys, in the text form of xbase::key::parse
  std::string workDir;  // empty: a fresh temporary directory, removed with the host
  bool printerReady = true;
  // The files go through a FaultEnv over the real file system, so a test
  // can make writes fail or stop the process at a chosen change.
  bool faultEnv = false;
  // Or through this file system (a FaultEnv of the test's own making, say);
  // nullptr: the above. It must outlive the host.
  Env* env = nullptr;
  // The size of the headless terminal; smaller than 80 x 25 it shows the
  // too-small notice, as the real one does.
  int cols = 80, rows = 25;
};

class Host {
 public:
  // Over the real terminal: `screen`, `keys` and `clock` outlive the host.
  // The process's current directory is the working directory.
  static std::unique_ptr<Host> forTerminal(Screen& screen, Keyboard& keys, Clock& clock);
  // Headless: makes the working directory the process's current directory
  // for the life of the host (and goes back to the previous one after).
  static std::unique_ptr<Host> headless(const HeadlessOptions& options = {});

  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Runtime& rt() { return rt_; }

  // The working directory (absolute).
  const std::string& workDir() const { return workDir_; }

  // Headless only (null over the terminal).
  HeadlessBackend* headlessBackend() const;
  VirtualClock* virtualClock() const;
  TestPrinter* printer() const;
  // The fault env of a headless host made with faultEnv (else null).
  FaultEnv* faultEnv() const;
  // Appends keys to the script of a headless host.
  void feed(const std::string& script);

 private:
  Host();
  void wire(Screen& screen, Keyboard& keys, Clock& clock, PrintSpooler* spooler,
            Env* env = nullptr);
  struct Parts;
  bool wantFaults_ = false;
  std::unique_ptr<Parts> p_;
  Runtime rt_;
  std::string workDir_;
  std::string previousDir_;  // headless: where to go back to
  bool removeDir_ = false;   // headless: the directory was made for this host
};

}  // namespace xbase
