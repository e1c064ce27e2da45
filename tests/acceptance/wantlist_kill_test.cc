// A want list of 200 tagged records, killed (SIGKILL) at several moments in a
// child process: the file of that name always holds either what it held
// before or the whole new list.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstring>
#include <fstream>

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

// LIST.DBF: FNAME C 12 and DT C 5.
void writeTable(const tltest::TempDir& dir) {
  tltest::writeTableFile(dir.file("LIST.DBF"), {{"FNAME", 'C', 12, 0}, {"DT", 'C', 5, 0}}, kRecords,
                         [](uint32_t r, char* rec) {
                           std::memcpy(rec + 1, fname(r).data(), 12);
                           std::memcpy(rec + 13, "01:30", 5);
                         });
}

// Tags 200 records a hundred apart and writes WANT.TXT in a child, killed
// after `delay` seconds (never when negative). The run's seconds.
double wantListInChild(const tltest::TempDir& dir, double delay) {
  return tltest::runInChild(
      [&] {
        std::string keys = "WANT.TXT{Enter}";
        for (int i = 0; i < 200; ++i) keys += " {PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}";
        tltest::Session s(tltest::SessionOptions(installShell, keys + "{Esc}", dir.path()));
        s.areas().use("LIST.DBF");
        fList(s.rt());
        return 0;
      },
      delay);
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
    EXPECT_TRUE(now == kOld || now == full)
        << "killed at " << at << " of a run: " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace tl
