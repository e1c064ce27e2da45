// A want list of 200 tagged records, killed (SIGKILL) at several moments in a
// child process: the file of that name always holds either what it held
// before or the whole new list.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "app/app_state.h"
#include "maint/wantlist.h"
#include "shell/shell.h"
#include "support/program.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/workarea.h"
#include "xbase/runtime/host.h"

namespace tl {
namespace {

constexpr uint32_t kRecords = 20000;
const std::string kOld = "OLD.ZIP     \n\r";

std::string fname(uint32_t r) {
  char b[16];
  std::snprintf(b, sizeof b, "F%07u.ZIP", r);
  return b;
}

// LIST.DBF: FNAME C 12 and DT C 5, written straight into the file.
void writeTable(const tltest::TempDir& dir) {
  xbase::DbfHeader h;
  h.fields = {{"FNAME", 'C', 12, 0}, {"DT", 'C', 5, 0}};
  h.version = 0x03;
  h.year = 2026, h.month = 1, h.day = 2;
  h.recordCount = kRecords;
  h.headerLength = uint16_t(32 + 32 * h.fields.size() + 1);
  h.recordLength = 18;
  std::ofstream out(dir.file("LIST.DBF"), std::ios::binary);
  out << xbase::dbf::encodeHeader(h);
  std::string chunk;
  for (uint32_t r = 1; r <= kRecords; ++r) {
    std::string rec(18, ' ');
    const std::string n = fname(r);
    std::memcpy(&rec[1], n.data(), 12);
    std::memcpy(&rec[13], "01:30", 5);
    chunk += rec;
  }
  out << chunk << char(0x1A);
}

// Tags 200 records a hundred apart and writes WANT.TXT in a child, killed
// after `delay` seconds (never when negative). The run's seconds.
double wantListInChild(const tltest::TempDir& dir, double delay) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::string keys = "WANT.TXT{Enter}";
    for (int i = 0; i < 200; ++i) keys += " {PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}";
    xbase::HeadlessOptions o;
    o.workDir = dir.path();
    o.script = keys + "{Esc}";
    auto host = xbase::Host::headless(o);
    AppState app;
    host->rt().app = &app;
    installShell(host->rt());
    host->rt().areas->use("LIST.DBF");
    fList(host->rt());
    _exit(0);
  }
  if (delay >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (delay < 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(WantListKill, WantListIsOldOrWholeAtAnyMoment) {
  tltest::TempDir dir;
  writeTable(dir);
  dir.write("WANT.TXT", kOld);
  const double whole = wantListInChild(dir, -1);
  const std::string full = dir.read("WANT.TXT");
  ASSERT_EQ(full.size(), 200u * 14) << full.substr(0, 100);
  ASSERT_EQ(full.substr(0, 14), fname(1) + "\n\r");
  for (double at : {0.1, 0.3, 0.5, 0.7, 0.9, 0.95, 1.0, 1.2}) {
    dir.write("WANT.TXT", kOld);
    wantListInChild(dir, whole * at);
    const std::string now = dir.read("WANT.TXT");
    EXPECT_TRUE(now == kOld || now == full) << "killed at " << at << " of a run: " << now.size()
                                            << " bytes";
  }
}

}  // namespace
}  // namespace tl
