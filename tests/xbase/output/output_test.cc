/*
 * Checks where printed text ends up: on the console, in an alternate file, in a printer file or in
 * a job for a printer port. Text for a port is gathered into one job and reaches the spooler when
 * printing stops or the printer changes, while text for a file is read back from disk after the
 * file is closed. Doubles stand in for the console and the spooler, and the LpSpooler test runs
 * small scripts in place of lp and lpstat. File names are relative, so the tests depend on the
 * fixture's change of directory.
 */
#include "xbase/output/output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "xbase/error.h"

namespace fs = std::filesystem;
using namespace xbase;

namespace {

// A printer double: the test switches its ready state and reads the jobs.
class FakeSpooler : public PrintSpooler {
 public:
  // Only the first port is ready at the start; ports count from 0, so LPT1 is index 0.
  bool readyPorts[3] = {true, false, false};
  bool accept = true;
  std::vector<std::pair<int, std::string>> jobs;
  bool ready(int port) override { return port >= 0 && port < 3 && readyPorts[port]; }
  bool submit(int port, const std::string& data, std::string* why) override {
    // A refusal records nothing, so jobs holds accepted data only.
    if (!accept) {
      *why = "offline";
      return false;
    }
    jobs.emplace_back(port, data);
    return true;
  }
};

class FakeConsole : public ConsoleSink {
 public:
  std::string text;
  void consoleText(std::string_view t) override { text.append(t); }
  // A bar marks each line end, which keeps the expected strings on one line.
  void consoleNewline() override { text += '|'; }
};

// Each test runs in a fresh temporary directory, the current one while it runs.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // Process id and test name keep tests running side by side out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("tl-output-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Step out first, so that the directory being removed is not the current one.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static std::string slurp(const fs::path& p) {
    // Binary mode keeps \r\n and \f as written, since the tests compare exact bytes.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path old_, dir_;
  FakeSpooler spooler_;
  FakeConsole console_;
};

TEST_F(OutputTest, QuestionMarksGoToEveryDeviceInForce) {
  Output out(&console_, &spooler_);
  out.setAlternateFile("report");
  out.setAlternate(true);
  out.setPrinter("listing.txt");
  out.qout("one");
  out.qqout(" two");
  out.setPrint(true);
  out.setConsole(false);
  // The console is off by now, while the alternate file and the printer are both on, so "three"
  // goes to those two.
  out.qout("three");
  out.setAlternate(false);
  out.qout("four");
  out.closeAll();
  // qout puts its line end before the text and qqout adds none, hence "|one two" with nothing
  // after it.
  EXPECT_EQ(console_.text, "|one two");
  EXPECT_EQ(slurp("report.TXT"), "\r\none two\r\nthree");
  EXPECT_EQ(slurp("listing.txt"), "\r\nthree\r\nfour");  // ends with the last byte, no Ctrl-Z
  EXPECT_TRUE(spooler_.jobs.empty());
}

TEST_F(OutputTest, FileNamesGetTheirDefaultExtensions) {
  Output out(nullptr, &spooler_);
  out.setPrinter(" out ");
  EXPECT_EQ(out.printerName(), "out.PRN");
  EXPECT_TRUE(fs::exists("out.PRN"));
  out.setAlternateFile("notes.lst");
  EXPECT_EQ(out.alternateName(), "notes.lst");
  // An empty name closes the alternate file; for the printer below it means going back to LPT1.
  out.setAlternateFile("");
  EXPECT_FALSE(out.alternateOpen());
  out.setPrinter("");
  EXPECT_EQ(out.printerName(), "LPT1");
  EXPECT_FALSE(out.printerIsFile());
}

TEST_F(OutputTest, AlternateAdditiveAppendsAndPlainTruncates) {
  { std::ofstream("a.txt", std::ios::binary) << "old"; }
  Output out(nullptr, nullptr);
  out.setAlternateFile("a.txt", true);
  out.setAlternate(true);
  out.qqout("+new");
  out.setAlternateFile("b.txt");
  // a.txt can be read back here because opening b.txt has finished with it.
  EXPECT_EQ(slurp("a.txt"), "old+new");
  { std::ofstream("c.txt", std::ios::binary) << "old"; }
  out.setAlternateFile("c.txt");
  // SET ALTERNATE is still on from a.txt: changing the file does not switch it off.
  out.qqout("x");
  out.closeAll();
  EXPECT_EQ(slurp("c.txt"), "x");
}

TEST_F(OutputTest, PortNamesTable) {
  struct {
    const char* name;
    int port;
  } cases[] = {{"LPT1", 0}, {"lpt2", 1}, {" LPT3 ", 2}, {"PRN", 0},      {"LPT1:", 0},
               {"COM1", 0}, {"aux", 0},  {"LPT4", -1},  {"out.txt", -1}, {"", -1}};
  // Case, outer blanks and a trailing colon do not matter, and a name that is no port gives -1.
  for (auto& c : cases) EXPECT_EQ(Output::portOf(c.name), c.port) << c.name;
}

TEST_F(OutputTest, PortReadinessFollowsTheSpooler) {
  Output out(nullptr, &spooler_);
  EXPECT_TRUE(out.portReady(0));
  EXPECT_FALSE(out.portReady(1));
  // The same Output must see the change, so readiness has to be asked for anew and not remembered.
  spooler_.readyPorts[1] = true;
  EXPECT_TRUE(out.portReady(1));
  spooler_.readyPorts[0] = false;
  EXPECT_FALSE(out.portReady(0));
  EXPECT_FALSE(out.portReady(3));
  EXPECT_FALSE(out.portReady(-1));
  Output none(nullptr, nullptr);
  EXPECT_FALSE(none.portReady(0));
}

TEST_F(OutputTest, PortJobIsSentWhenPrintingStops) {
  Output out(&console_, &spooler_);
  out.setPrinter("LPT2");
  out.setConsole(false);
  out.setPrint(true);
  out.qout("page one");
  out.eject();  // still printing: part of the same job
  out.qout("page two");
  EXPECT_TRUE(spooler_.jobs.empty());
  out.setPrint(false);
  ASSERT_EQ(spooler_.jobs.size(), 1u);
  // LPT2 is port 1. Its job is sent although readyPorts[1] is false: here only accept decides.
  EXPECT_EQ(spooler_.jobs[0].first, 1);
  EXPECT_EQ(spooler_.jobs[0].second, "\r\npage one\f\r\npage two");
  // Device printer keeps the job open across SET PRINT OFF.
  out.setDevicePrinter(true);
  out.printerSay(0, 2, "x");
  out.setPrint(false);
  EXPECT_EQ(spooler_.jobs.size(), 1u);
  // Neither SET PRINT nor the device holds the job any longer, so it goes out now.
  out.setDevicePrinter(false);
  ASSERT_EQ(spooler_.jobs.size(), 2u);
  // EJECT while idle ejects a page at once; nothing to send sends nothing.
  out.eject();
  ASSERT_EQ(spooler_.jobs.size(), 3u);
  EXPECT_EQ(spooler_.jobs[2].second, "\f");
  out.setPrinter("LPT1");
  out.closeAll();
  EXPECT_EQ(spooler_.jobs.size(), 3u);
}

TEST_F(OutputTest, SwitchingPrinterSendsThePendingJob) {
  Output out(nullptr, &spooler_);
  out.setPrint(true);
  out.qqout("abc");
  out.setPrinter("file.prn");
  ASSERT_EQ(spooler_.jobs.size(), 1u);
  // No printer was set, so "abc" belongs to the default LPT1, port 0, and not to the new file.
  EXPECT_EQ(spooler_.jobs[0], std::make_pair(0, std::string("abc")));
  // Printing stays on across the switch, and "def" goes to the file.
  out.qqout("def");
  out.setPrint(false);
  out.closeAll();
  EXPECT_EQ(slurp("file.prn"), "def");
}

TEST_F(OutputTest, RefusedJobIsKeptAndRaisesAPrinterError) {
  Output out(nullptr, &spooler_);
  spooler_.accept = false;
  out.setPrint(true);
  out.qqout("keep me");
  try {
    out.setPrint(false);
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.cls, ErrorClass::Print);
  }
  spooler_.accept = true;
  // The refused text is still pending, so closing tries it again; accept has to be true before
  // this call.
  out.closeAll();
  ASSERT_EQ(spooler_.jobs.size(), 1u);
  EXPECT_EQ(spooler_.jobs[0].second, "keep me");
}

TEST_F(OutputTest, SayOnThePrinterMovesTheHead) {
  Output out(nullptr, &spooler_);
  out.setPrinter("say.prn");
  out.setDevicePrinter(true);
  out.printerSay(1, 3, "ab");  // two line ends down, three blanks in
  out.printerSay(1, 7, "cd");  // same row further right: blanks only
  out.printerSay(1, 0, "e");   // left of the head: carriage return
  EXPECT_EQ(out.prow(), 1);
  // The carriage return put the head at column 0 and "e" moved it to 1.
  EXPECT_EQ(out.pcol(), 1);
  out.printerSay(0, 0, "f");  // above the head: new page
  out.eject();
  EXPECT_EQ(out.prow(), 0);
  out.setDevicePrinter(false);
  out.closeAll();
  // One line end leads from row 0 to row 1. "ab" fills columns 3 and 4, leaving the head at 5, so
  // two blanks reach column 7 for "cd". The last \f is the eject.
  EXPECT_EQ(slurp("say.prn"), "\r\n   ab  cd\re\ff\f");
}

TEST_F(OutputTest, UncreatableFileRaisesOpenErrorAndFallsBackToLpt1) {
  Output out(nullptr, &spooler_);
  try {
    out.setPrinter("no/such/dir/x.prn");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.cls, ErrorClass::Open);
  }
  // After the failure the printer is LPT1 again, so later output still has a destination.
  EXPECT_EQ(out.printerName(), "LPT1");
  EXPECT_THROW(out.setAlternateFile("no/such/dir/x"), Error);
  EXPECT_FALSE(out.alternateOpen());
}

// The real spooler through stand-ins for lpstat and lp: the destination named
// by lpstat reaches lp as one argument, untouched by any shell.
TEST_F(OutputTest, LpSpoolerRunsLpWithoutAShell) {
  auto script = [](const char* name, const std::string& body) {
    std::ofstream(name) << "#!/bin/sh\n" << body;
    // The scripts are started as programs, so they need the execute bit.
    chmod(name, 0755);
  };
  // office is named by both -d and -a but must be listed once, and the queue that is not accepting
  // must be left out.
  script("lpstat",
         "if [ \"$1\" = -d ]; then echo 'system default destination: office'; fi\n"
         "if [ \"$1\" = -a ]; then echo 'office accepting requests since today';"
         " echo 'a;touch${IFS}pwned accepting requests since today';"
         " echo 'broken not accepting requests'; fi\n");
  // Brackets around each argument show where it begins and ends; the data comes in on standard
  // input.
  script("lp",
         "for a in \"$@\"; do echo \"[$a]\"; done > lp.args\ncat > lp.data\n"
         "echo \"$LC_ALL\" > lp.locale\n");
  std::string dir = fs::current_path().string();
  LpSpooler lp(dir + "/lp", dir + "/lpstat");
  auto d = lp.destinations();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], "office");
  EXPECT_EQ(d[1], "a;touch${IFS}pwned");
  // A port is an index into destinations(): 1 is the second name, and 2 is past the end.
  EXPECT_TRUE(lp.ready(1));
  EXPECT_FALSE(lp.ready(2));

  std::string why;
  ASSERT_TRUE(lp.submit(1, "line\r\n\f", &why)) << why;
  EXPECT_EQ(slurp("lp.args"), "[-s]\n[-d]\n[a;touch${IFS}pwned]\n");
  EXPECT_EQ(slurp("lp.data"), "line\r\n\f");
  EXPECT_EQ(slurp("lp.locale"), "C\n");  // messages read untranslated
  // A shell would have split the name at the semicolon and run touch, leaving this file behind.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(lp.submit(2, "x", &why));

  // Programs that cannot be started count as not ready and as a refused job; neither call throws.
  LpSpooler missing(dir + "/no-lp", dir + "/no-lpstat");
  EXPECT_FALSE(missing.ready(0));
  EXPECT_FALSE(missing.submit(0, "x", &why));
}

}  // namespace

#include "support/headless.h"
#include "xbase/output/device.h"

namespace {

TEST_F(OutputTest, SayFollowsTheDevice) {
  tltest::Headless h;
  Output out(&console_, &spooler_);
  h.rt.out = &out;
  deviceSay(h.rt, 3, 4, "screen");
  out.setPrinter("dev.prn");
  out.setDevicePrinter(true);
  deviceSay(h.rt, 1, 2, "paper");
  out.setDevicePrinter(false);
  deviceSay(h.rt, 5, 0, "back");
  out.closeAll();
  EXPECT_EQ(h.line(3), "    screen");
  // "paper" was meant for row 1 too, but of the page: the screen row must stay empty.
  EXPECT_EQ(h.line(1), "");
  EXPECT_EQ(h.line(5), "back");
  EXPECT_EQ(slurp("dev.prn"), "\r\n  paper");
}

}  // namespace
