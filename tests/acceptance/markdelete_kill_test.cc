// Global Mark-Delete with "Delete Now" over a large list table, killed
// (SIGKILL) at several moments in a child process: the table always opens
// with every record whole, all of them (the marks are flags in place) or
// the ones the pack kept.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstring>
#include <fstream>

#include "app/app_state.h"
#include "maint/markdelete.h"
#include "shell/shell.h"
#include "support/program.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"

namespace tl {
namespace {

constexpr uint32_t kRecords = 300000;

std::string fname(uint32_t r) {
  char b[16];
  std::snprintf(b, sizeof b, "F%07u.ZIP", r);
  return b;
}
// Every tenth record comes from the BBS that the query removes.
std::string bbs(uint32_t r) { return r % 10 == 0 ? "AA" : "BX"; }

void writeListTable(const tltest::TempDir& dir) {
  tltest::writeTableFile(dir.file("LIST.DBF"),
                         {{"FNAME", 'C', 12, 0},
                          {"SIZE", 'C', 7, 0},
                          {"DATE", 'D', 8, 0},
                          {"COMMENTS", 'C', 52, 0},
                          {"DT", 'C', 5, 0},
                          {"BBS", 'C', 2, 0},
                          {"CATALOG", 'C', 15, 0}},
                         kRecords, [](uint32_t r, char* rec) {
                           std::memcpy(rec + 1, fname(r).data(), 12);
                           std::memcpy(rec + 20, "20260102", 8);
                           std::memcpy(rec + 85, bbs(r).data(), 2);
                         });
}

// True when the pack took place. Checks that the table opens whole.
bool checkTable(const tltest::TempDir& dir) {
  auto env = xbase::newPosixEnv();
  auto t = xbase::Table::open(env.get(), dir.file("LIST.DBF"), true);
  if (!t.isOk()) {
    ADD_FAILURE() << t.status().toString();
    return false;
  }
  xbase::Table& table = *t.value();
  const uint32_t n = table.recordCount();
  EXPECT_TRUE(n == kRecords || n == kRecords - kRecords / 10) << n;
  auto size = env->stat(dir.file("LIST.DBF"));
  EXPECT_EQ(size.value().size,
            uint64_t(table.headerLength()) + uint64_t(table.recordLength()) * n + 1);
  if (n == kRecords) {
    for (uint32_t r : {1u, 10u, 123457u, kRecords}) {
      EXPECT_TRUE(table.go(r).isOk());
      EXPECT_EQ(std::string(table.raw(0)), fname(r));
      EXPECT_EQ(std::string(table.raw(5)), bbs(r));
    }
    return false;
  }
  // Packed: the records of the other BBS, in their order.
  for (uint32_t r : {1u, 9u, 10u, n}) {
    EXPECT_TRUE(table.go(r).isOk());
    const uint32_t was = r + (r - 1) / 9;
    EXPECT_EQ(std::string(table.raw(0)), fname(was));
    EXPECT_EQ(std::string(table.raw(5)), "BX");
  }
  return true;
}

// Runs Global Mark-Delete with Delete Now in a child; kills it after
// `delay` seconds (never when delay is negative). The run's seconds.
double markInChild(const tltest::TempDir& dir, double delay) {
  return tltest::runInChild(
      [&] {
        // The builder keeps the query; "Delete Now".
        tltest::Session s(tltest::SessionOptions(installShell, "Q{Enter}", dir.path()));
        s.areas().use("LIST.DBF");
        s.app.dbfName = "LIST";
        s.rt().vars->declarePublic("QUERY_EXP") = xbase::Value::chr("(BBS==\"AA\")");
        markDelete(s.rt());
        s.areas().closeAll();
        return 0;
      },
      delay);
}

TEST(MarkDeleteKill, TableSurvivesAKillAtAnyMoment) {
  tltest::TempDir dir;
  writeListTable(dir);
  // One whole run tells how long the command takes here; the kills then
  // come at moments spread over such a run, each on a fresh table.
  const double whole = markInChild(dir, -1);
  EXPECT_TRUE(checkTable(dir));
  for (double at : {0.05, 0.25, 0.5, 0.75, 0.9, 1.0, 1.1, 1.5}) {
    writeListTable(dir);
    markInChild(dir, whole * at);
    checkTable(dir);
  }
}

}  // namespace
}  // namespace tl
