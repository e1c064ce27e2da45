#include "xbase/runtime/host.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "xbase/clock.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/files.h"
#include "xbase/input/functions.h"
#include "xbase/lib/library.h"
#include "xbase/memvar.h"
#include "xbase/output/output.h"
#include "xbase/output/spooler.h"
#include "xbase/runtime/workarea_tables.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace xbase {

namespace {

// Console output (? and ??) goes to the screen at its cursor.
class ScreenConsole : public ConsoleSink {
 public:
  explicit ScreenConsole(Screen& s) : s_(s) {}
  void consoleText(std::string_view text) override { s_.write(text); }
  void consoleNewline() override { s_.write("\r\n"); }

 private:
  Screen& s_;
};

std::string currentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

// A fresh directory under the system's temporary directory.
std::string makeTempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string templ = (base / "tollery-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary directory");
  return templ;
}

}  // namespace

struct Host::Parts {
  // Owned only by a headless host; the terminal host borrows them.
  std::unique_ptr<VirtualClock> vclock;
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Keyboard> keys;
  std::unique_ptr<TestPrinter> printer;
  std::unique_ptr<LpSpooler> lp;
  // Always owned. Declared in the order they are built, so they are taken
  // down in reverse: output (sends a pending print job) first, files last.
  std::unique_ptr<Env> env;
  std::unique_ptr<Env> realEnv;  // under a fault env
  FaultEnv* fault = nullptr;
  std::unique_ptr<Files> files;
  std::unique_ptr<WorkAreas> areas;
  std::unique_ptr<MemVars> vars;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<Evaluator> eval;
  std::unique_ptr<TableAccess> tables;
  std::unique_ptr<ScreenConsole> console;
  std::unique_ptr<Output> out;
};

Host::Host() : p_(std::make_unique<Parts>()) {}

Host::~Host() {
  // A print job the spooler still refuses (the user answered N to the
  // printer error) cannot be sent now; the end of the run must not fail on it.
  try {
    if (p_ && p_->out) p_->out->closeAll();
  } catch (const Error&) {
  }
  if (p_ && p_->areas) {
    // A table that cannot be written at the very end must not end the
    // program from a destructor; the tables are closed either way.
    try {
      p_->areas->closeAll();
    } catch (const Error&) {
    }
  }
  p_.reset();
  if (!previousDir_.empty()) {
    if (chdir(previousDir_.c_str()) != 0) {
      // Nothing sensible to do: the directory we came from is gone.
    }
  }
  if (removeDir_ && !workDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(workDir_, ec);
  }
}

void Host::wire(Screen& screen, Keyboard& keys, Clock& clock, PrintSpooler* spooler, Env* given) {
  Parts& p = *p_;
  rt_.clock = &clock;
  rt_.screen = &screen;
  rt_.keys = &keys;
  keys.setTypeahead(rt_.sets.typeahead);

  if (wantFaults_) {
    p.realEnv = newPosixEnv();
    auto f = std::make_unique<FaultEnv>(p.realEnv.get());
    p.fault = f.get();
    p.env = std::move(f);
  } else {
    p.env = newPosixEnv();
  }
  Env* env = given ? given : p.env.get();
  rt_.env = env;
  p.files = std::make_unique<Files>(env);
  rt_.files = p.files.get();

  p.areas = std::make_unique<WorkAreas>(env, &rt_.sets);
  p.areas->setToday([&clock] {
    std::tm t = clock.localNow();
    return dayFromYmd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  });
  rt_.areas = p.areas.get();
  // Tables keep appended records in memory for a while: write them before a
  // file function looks at the files; file errors of the tables set DOSERROR.
  WorkAreas* areas = p.areas.get();
  Files* files = p.files.get();
  files->setBeforeAccess([areas] { areas->flushAll(); });
  areas->setFileErrorHook([files](int code) { files->setDosError(code); });

  p.vars = std::make_unique<MemVars>();
  rt_.vars = p.vars.get();

  p.registry = std::make_unique<Registry>();
  registerBuiltins(*p.registry);
  registerExpressionLibrary(*p.registry);
  registerInputFunctions(*p.registry);
  rt_.functions = p.registry.get();

  p.eval = std::make_unique<Evaluator>(rt_);
  rt_.eval = p.eval.get();
  p.tables = makeWorkAreaTables(*p.areas);
  p.eval->setTables(p.tables.get());

  // Index keys stored in index files are expression texts: compile them once
  // and evaluate the tree on the current record whenever a key is needed.
  Evaluator* ev = p.eval.get();
  p.areas->setKeyCompiler([ev](const std::string& keyText) -> KeyFn {
    Expr e = ev->compile(keyText);
    return [ev, e] { return ev->eval(e); };
  });

  p.console = std::make_unique<ScreenConsole>(screen);
  p.out = std::make_unique<Output>(p.console.get(), spooler);
  rt_.out = p.out.get();
}

std::unique_ptr<Host> Host::forTerminal(Screen& screen, Keyboard& keys, Clock& clock) {
  std::unique_ptr<Host> h(new Host());
  h->workDir_ = currentDirectory();
  h->p_->lp = std::make_unique<LpSpooler>();
  h->wire(screen, keys, clock, h->p_->lp.get());
  return h;
}

std::unique_ptr<Host> Host::headless(const HeadlessOptions& options) {
  std::unique_ptr<Host> h(new Host());
  Parts& p = *h->p_;
  if (options.workDir.empty()) {
    h->workDir_ = makeTempDir();
    h->removeDir_ = true;
  } else {
    h->workDir_ = std::filesystem::absolute(options.workDir).string();
  }
  h->previousDir_ = currentDirectory();
  if (chdir(h->workDir_.c_str()) != 0)
    throw std::runtime_error("cannot enter the working directory " + h->workDir_);

  p.vclock = std::make_unique<VirtualClock>();
  p.backend = std::make_unique<HeadlessBackend>(*p.vclock);
  p.backend->setTerminalSize(options.cols, options.rows);
  p.screen = std::make_unique<Screen>(p.backend.get());
  p.keys = std::make_unique<Keyboard>(*p.backend, *p.vclock, p.screen.get());
  p.printer = std::make_unique<TestPrinter>();
  p.printer->setReady(options.printerReady);
  h->wantFaults_ = options.faultEnv;
  h->wire(*p.screen, *p.keys, *p.vclock, p.printer.get(), options.env);
  if (!options.script.empty()) p.backend->feed(options.script);
  return h;
}

HeadlessBackend* Host::headlessBackend() const { return p_->backend.get(); }
VirtualClock* Host::virtualClock() const { return p_->vclock.get(); }
FaultEnv* Host::faultEnv() const { return p_->fault; }
TestPrinter* Host::printer() const { return p_->printer.get(); }

void Host::feed(const std::string& script) {
  if (p_->backend) p_->backend->feed(script);
}

}  // namespace xbase
