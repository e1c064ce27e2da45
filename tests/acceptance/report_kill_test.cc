// A report to a text file over a large list table, killed (SIGKILL) at
// several moments in a child process: the file of that name always holds
// either what it held before or the whole new report.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "support/program.h"
#include "tools/lister.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/runtime/host.h"

namespace tl {
namespace {

constexpr uint32_t kRecords = 60000;
const std::string kOld = "the report of yesterday\r\n";

std::string fname(uint32_t r) {
  char b[16];
  std::snprintf(b, sizeof b, "F%07u.ZIP", r);
  return b;
}

// LIST.DBF: FNAME C 12 and SIZE C 7.
void writeTable(const tltest::TempDir& dir) {
  tltest::writeTableFile(dir.file("LIST.DBF"), {{"FNAME", 'C', 12, 0}, {"SIZE", 'C', 7, 0}},
                         kRecords, [](uint32_t r, char* rec) {
                           std::memcpy(rec + 1, fname(r).data(), 12);
                           std::memcpy(rec + 13, "   1234", 7);
                         });
}

// Writes REPORT.TXT of both columns in a child, killed after `delay`
// seconds (never when negative). The run's seconds.
double reportInChild(const tltest::TempDir& dir, double delay) {
  return tltest::runInChild(
      [&] {
        tltest::Session s(tltest::SessionOptions(
            nullptr, "P{Enter}{Down}{Enter}{Esc}OTA{Enter}{Enter}{Enter}YREPORT.TXT{Enter}Q",
            dir.path()));
        s.areas().use("LIST.DBF");
        lister(s.rt());
        return 0;
      },
      delay);
}

TEST(ReportKill, ReportFileIsOldOrWholeAtAnyMoment) {
  tltest::TempDir dir;
  writeTable(dir);
  dir.write("REPORT.TXT", kOld);
  const double whole = reportInChild(dir, -1);
  const std::string full = dir.read("REPORT.TXT");
  ASSERT_NE(full.find(fname(kRecords) + "    1234 \r\n"), std::string::npos);
  ASSERT_EQ(full.substr(full.size() - 23), fname(kRecords) + "    1234 \r\n");
  for (double at : {0.1, 0.3, 0.5, 0.7, 0.9, 1.0, 1.2}) {
    dir.write("REPORT.TXT", kOld);
    reportInChild(dir, whole * at);
    const std::string now = dir.read("REPORT.TXT");
    EXPECT_TRUE(now == kOld || now == full)
        << "killed at " << at << " of a run: " << now.size() << " bytes";
    // Anything else left is a scratch file, which the next start removes.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name != "LIST.DBF" && name != "REPORT.TXT") {
        EXPECT_TRUE(xbase::isScratchName(name)) << name;
      }
    }
  }
}

}  // namespace
}  // namespace tl
