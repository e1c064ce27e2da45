// Print Lists to LPT1 through a real print spooler: the test starts a CUPS
// daemon of its own (private configuration directory, a port on 127.0.0.1,
// nothing shared with a system spooler), adds a raw queue whose device
// writes the job's bytes into a file, prints a list and compares the bytes
// that arrive. The test is skipped, saying why, only when the daemon cannot
// run here at all; the daemon is stopped on every way out of the test, and
// dies with the test process should that be killed.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "support/program.h"
#include "tools/labels.h"
#include "tools/lister.h"
#include "xbase/expr/evaluator.h"
#include "xbase/output/output.h"
#include "xbase/output/spooler.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"

namespace tl {
namespace {

using xbase::Value;

std::string findProgram(const char* name) {
  for (const char* dir :
       {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
    const std::string p = std::string(dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// A free TCP port on 127.0.0.1 (asked of the kernel, then given back).
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A CUPS daemon of the test's own, with one raw queue TOLLERY as the
// default destination, writing each job's bytes to jobFile().
class PrivateSpooler {
 public:
  PrivateSpooler() { start(); }
  ~PrivateSpooler() {
    stop();
    if (hadServer_) setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else unsetenv("CUPS_SERVER");
  }
  // Why the daemon cannot run here; empty when it runs.
  const std::string& cannotRun() const { return why_; }
  std::string jobFile() const { return dir_.file("out/job.prn"); }
  std::string log() const {
    return readFile(dir_.file("log/error_log")) + readFile(dir_.file("cupsd.out"));
  }

 private:
  void start() {
    const std::string cupsd = findProgram("cupsd"), lpadmin = findProgram("lpadmin");
    if (cupsd.empty() || lpadmin.empty() || findProgram("lp").empty() ||
        findProgram("lpstat").empty()) {
      why_ = "cupsd, lpadmin, lp or lpstat is not installed";
      return;
    }
    port_ = freePort();
    if (port_ == 0) {
      why_ = "no TCP port on 127.0.0.1";
      return;
    }
    const std::string d = dir_.path();
    for (const char* sub :
         {"spool", "cache", "state", "log", "tmp", "out", "ppd", "bin", "bin/backend"})
      mkdir((d + "/" + sub).c_str(), 0755);
    chmod((d + "/out").c_str(), 0777);  // the backend may run as the spooler's own user
    for (const char* sub : {"daemon", "filter", "notifier"})
      symlink((std::string("/usr/lib/cups/") + sub).c_str(), (d + "/bin/" + sub).c_str());
    // The queue's device: a backend that appends the job's bytes to the file
    // its URI names.
    dir_.write(
        "bin/backend/tofile",
        "#!/bin/sh\n"
        "if [ $# -eq 0 ]; then echo 'file tofile \"Unknown\" \"Job bytes into a file\"'; exit 0; fi\n"
        "out=\"${DEVICE_URI#tofile:}\"\n"
        "if [ $# -ge 6 ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n");
    chmod((d + "/bin/backend/tofile").c_str(), 0755);
    dir_.write("cups-files.conf", "ServerRoot " + d + "\nServerBin " + d + "/bin\nRequestRoot " +
                                      d + "/spool\nCacheDir " + d + "/cache\nStateDir " + d +
                                      "/state\nTempDir " + d + "/tmp\nErrorLog " + d +
                                      "/log/error_log\nAccessLog " + d +
                                      "/log/access_log\nPageLog " + d + "/log/page_log\n");
    dir_.write("cupsd.conf",
               "Listen 127.0.0.1:" + std::to_string(port_) +
                   "\nBrowsing Off\nBrowseLocalProtocols none\nDefaultAuthType None\n"
                   "WebInterface No\nLogLevel warn\n"
                   "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                   "    Allow 127.0.0.1\n  </Limit>\n</Policy>\n");
    const char* old = std::getenv("CUPS_SERVER");
    hadServer_ = old != nullptr;
    if (old) oldServer_ = old;
    server_ = "127.0.0.1:" + std::to_string(port_);
    setenv("CUPS_SERVER", server_.c_str(), 1);

    pid_ = fork();
    if (pid_ == 0) {
      // The daemon goes when the test process goes, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = open((d + "/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execl(cupsd.c_str(), "cupsd", "-f", "-c", (d + "/cupsd.conf").c_str(), "-s",
            (d + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) {
      why_ = "cannot start a process";
      return;
    }
    // Ready when the scheduler answers; gone means it cannot run here.
    std::string out;
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = "cupsd ended at start: " + log();
        return;
      }
      out.clear();
      if (xbase::runProgram({"lpstat", "-r"}, "", &out) == 0 &&
          out.find("is running") != std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (out.find("is running") == std::string::npos) {
      why_ = "cupsd does not answer on " + server_ + ": " + log();
      return;
    }
    if (xbase::runProgram({lpadmin, "-p", "TOLLERY", "-E", "-v", "tofile:" + jobFile()}, "",
                          nullptr) != 0 ||
        xbase::runProgram({lpadmin, "-d", "TOLLERY"}, "", nullptr) != 0)
      why_ = "lpadmin cannot add the raw queue: " + log();
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  tltest::TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string why_, server_, oldServer_;
  bool hadServer_ = false;
};

TEST(PrintSpooler, ListPrintedThroughLpt1ArrivesByteForByte) {
  PrivateSpooler spooler;
  if (!spooler.cannotRun().empty())
    GTEST_SKIP() << "SKIPPED: no private CUPS daemon: " << spooler.cannotRun();

  xbase::LpSpooler lp;  // outlives the run time
  tltest::CommandFixture f;
  f.areas().select(1);
  ASSERT_TRUE(bldDbf(f.areas(), "LIST.DBF", std::string_view("NAME,C,8:QTY,N,6,2")));
  xbase::WorkArea& wa = f.areas().current();
  for (int i = 1; i <= 2; ++i) {
    wa.appendBlank();
    wa.put("NAME", Value::chr("F" + std::to_string(i)));
    wa.put("QTY", Value::num(i * 1.5));
  }
  wa.flush();
  f.rt().out->setSpooler(&lp);
  // Pick NAME and QTY, Output list > Printer > All Records, a line of 40,
  // the other defaults, yes; then Quit.
  f.feed("P{Enter}{Down}{Enter}{Esc}OPA40{Enter}{Enter}{Enter}{Enter}YQ");
  lister(f.rt());

  int y = 0, m = 0, d = 0;
  xbase::ymdFromDay(f.rt().eval->eval("DATE()").day(), y, m, d);
  std::string date = reportDate(y, m, d);
  date.resize(31, ' ');
  const std::string dashes(40, '-');
  const std::string expected = date + "Page #  1\r\n" + dashes + "\r\nNAME        QTY \r\n" +
                               dashes + "\r\nF1         1.50 \r\nF2         3.00 \r\n\f";
  std::string got;
  for (int i = 0; i < 300 && got.size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = readFile(spooler.jobFile());
  }
  EXPECT_EQ(got, expected) << spooler.log();
}

TEST(PrintSpooler, LabelRunThroughLpt1ArrivesByteForByte) {
  PrivateSpooler spooler;
  if (!spooler.cannotRun().empty())
    GTEST_SKIP() << "SKIPPED: no private CUPS daemon: " << spooler.cannotRun();

  xbase::LpSpooler lp;  // outlives the run time
  tltest::CommandFixture f;
  f.areas().select(1);
  ASSERT_TRUE(bldDbf(f.areas(), "LIST.DBF", std::string_view("NAME,C,8:QTY,N,6,2")));
  xbase::WorkArea& wa = f.areas().current();
  for (int i = 1; i <= 4; ++i) {
    wa.appendBlank();
    wa.put("NAME", Value::chr("F" + std::to_string(i)));
    wa.put("QTY", Value::num(i * 1.5));
  }
  wa.flush();
  f.rt().out->setSpooler(&lp);
  // A new label file of the Cheshire size (5 x 32, three across, 2 blanks
  // between) with the lines NAME and str(QTY); then a run of all records on
  // sheets of 2 labels, ejected; then Quit.
  f.feed(
      "NTAGS{Enter}DCQYCNAME{Enter}str(QTY){Ctrl-W}Y"
      "G{Enter}{Enter}{Right}{Enter}2{Enter}{Enter}NY{Enter}Q");
  cLabel(f.rt());

  const auto l = [](const std::string& a, const std::string& b) {
    return a + std::string(32 - a.size(), ' ') + "  " + b + std::string(32 - b.size(), ' ') +
           "\r\n";
  };
  const std::string blank = l("", "");
  const std::string expected = l("F1", "F2") + l("1.50", "3.00") + blank + blank + blank +
                               "\r\n\f" + l("F3", "F4") + l("4.50", "6.00") + blank + blank +
                               blank + "\r\n\f";
  std::string got;
  for (int i = 0; i < 300 && got.size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = readFile(spooler.jobFile());
  }
  EXPECT_EQ(got, expected) << spooler.log();
}

// A spooler that refuses the job until the user's retry (the handler itself
// offers it once more while it puts the output back to the screen).
class RefusingOnce : public xbase::TestPrinter {
 public:
  bool submit(int port, const std::string& data, std::string* why) override {
    if (offers_++ < 2) {
      if (why) *why = "the print spooler refused the job";
      return false;
    }
    return TestPrinter::submit(port, data, why);
  }

 private:
  int offers_ = 0;
};

TEST(PrintSpooler, RefusedJobGoesToThePrinterErrorWithItsRetry) {
  for (bool answer : {false, true}) {
    RefusingOnce printer;  // outlives the run time, which may still hold a job for it
    tltest::CommandFixture f;
    f.areas().select(1);
    ASSERT_TRUE(bldDbf(f.areas(), "LIST.DBF", std::string_view("NAME,C,8")));
    f.areas().current().appendBlank();
    f.areas().current().put("NAME", Value::chr("F1"));
    f.rt().out->setSpooler(&printer);
    const std::string keys = "P{Enter}{Esc}OPA40{Enter}{Enter}{Enter}{Enter}Y";
    if (!answer) {
      // The keys run out at the handler's question.
      f.feed(keys);
      try {
        lister(f.rt());
        ADD_FAILURE() << "no question";
      } catch (const xbase::ScriptExhausted& e) {
        EXPECT_NE(std::string(e.what()).find("printer not ready"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Retry? (Y/N)"), std::string::npos) << e.what();
      }
      EXPECT_TRUE(printer.jobs().empty());
      continue;
    }
    // Yes: the retry offers the job again, and it goes whole.
    f.feed(keys + "YQ");
    lister(f.rt());
    ASSERT_EQ(printer.jobs().size(), 1u);
    EXPECT_NE(printer.jobs()[0].second.find("\r\nF1       \r\n\f"), std::string::npos)
        << printer.jobs()[0].second;
  }
}

}  // namespace
}  // namespace tl
