// A structure change of a large list table, killed (SIGKILL) at several
// moments in a child process: the table must always be there, whole, with
// the old structure or the new one and every record.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstring>
#include <fstream>

#include "support/program.h"
#include "tools/structure.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/memo_format.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/runtime/host.h"

namespace tl {
namespace {

using xbase::FieldDesc;

constexpr uint32_t kRecords = 1000000;

std::vector<FieldDesc> listLayout() {
  return {{"FNAME", 'C', 12, 0},    {"SIZE", 'C', 7, 0},  {"DATE", 'D', 8, 0},
          {"COMMENTS", 'C', 52, 0}, {"DT", 'C', 5, 0},    {"BBS", 'C', 2, 0},
          {"CATALOG", 'C', 15, 0},  {"NOTES", 'M', 10, 0}};
}

std::string fname(uint32_t r) {
  char b[16];
  std::snprintf(b, sizeof b, "F%07u.ZIP", r);
  return b;
}

// Writes the table's bytes straight into the file (quicker than appending).
void writeListTable(const tltest::TempDir& dir, uint32_t records = kRecords) {
  tltest::writeTableFile(dir.file("LIST.DBF"), listLayout(), records, [](uint32_t r, char* rec) {
    std::memcpy(rec + 1, fname(r).data(), 12);
    std::memcpy(rec + 20, "20260102", 8);
  });
}

// The number of fields added so far, checked: the table opens, keeps every
// record, and its records hold what they held.
int checkTable(const tltest::TempDir& dir, int before) {
  auto env = xbase::newPosixEnv();
  auto t = xbase::Table::open(env.get(), dir.file("LIST.DBF"), true);
  if (!t.isOk()) {
    ADD_FAILURE() << t.status().toString();
    return before;
  }
  xbase::Table& table = *t.value();
  EXPECT_EQ(table.recordCount(), kRecords);
  const int added = table.fieldCount() - 8;
  EXPECT_TRUE(added == before || added == before + 1) << added;
  for (uint32_t r : {1u, 123457u, kRecords}) {
    EXPECT_TRUE(table.go(r).isOk());
    EXPECT_EQ(std::string(table.raw(0)), fname(r));
    EXPECT_EQ(std::string(table.raw(2)), "20260102");
  }
  auto size = env->stat(dir.file("LIST.DBF"));
  EXPECT_EQ(size.value().size,
            uint64_t(table.headerLength()) + uint64_t(table.recordLength()) * kRecords + 1);
  // The default index goes before the new table takes the old one's place.
  if (added > before) {
    EXPECT_FALSE(dir.has("LIST.NTX"));
  }
  return added;
}

// Runs one structure change (adding field `n`) in a child; kills it after
// `delay` seconds (never when delay is negative). The run's seconds.
double changeInChild(const tltest::TempDir& dir, int n, double delay) {
  std::vector<FieldDesc> fields = listLayout();
  for (int k = 1; k <= n; ++k) fields.push_back({"ADDED" + std::to_string(k), 'C', 5, 0});
  return tltest::runInChild(
      [&] {
        tltest::Session s(tltest::SessionOptions(nullptr, {}, dir.path()));
        return writeStructure(s.rt(), "LIST.DBF", fields, true).empty() ? 0 : 1;
      },
      delay);
}

TEST(ModifyKill, TableSurvivesAKillAtAnyMoment) {
  tltest::TempDir dir;
  writeListTable(dir);
  dir.write("LIST.NTX", "an index of the old structure");
  // One whole run tells how long a change takes here; the kills then come
  // at moments spread over such a run.
  const double whole = changeInChild(dir, 1, -1);
  int added = checkTable(dir, 0);
  EXPECT_EQ(added, 1);
  for (double at : {0.05, 0.35, 0.7, 0.95, 1.3}) {
    dir.write("LIST.NTX", "an index of the old structure");
    changeInChild(dir, added + 1, whole * at);
    added = checkTable(dir, added);
  }
}

// Copy Records of the whole table over an existing table of that name,
// killed at several moments: the target is always the old table with its
// memos or the whole copy.
TEST(CopyKill, TargetIsTheOldTableOrTheWholeCopy) {
  tltest::TempDir dir;
  constexpr uint32_t kCopied = 200000;
  writeListTable(dir, kCopied);
  auto writeOld = [&dir] {
    auto env = xbase::newPosixEnv();
    xbase::WorkAreas areas(env.get());
    areas.create(dir.file("OUT.DBF"), listLayout());
    areas.use(dir.file("OUT.DBF"));
    for (int i = 0; i < 3; ++i) {
      areas.current().appendBlank();
      areas.current().put("NOTES", xbase::Value::memo("old memo " + std::to_string(i)));
    }
    areas.closeAll();
  };
  auto copyInChild = [&dir](double delay) {
    return tltest::runInChild(
        [&] {
          tltest::Session s(tltest::SessionOptions(nullptr, {}, dir.path()));
          s.areas().use("LIST.DBF");
          s.areas().current().copyTo("OUT.DBF");
          return 0;
        },
        delay);
  };
  writeOld();
  const double whole = copyInChild(-1);
  for (double at : {0.05, 0.3, 0.6, 0.9, 1.1, 1.5}) {
    writeOld();
    copyInChild(whole * at);
    auto env = xbase::newPosixEnv();
    auto t = xbase::Table::open(env.get(), dir.file("OUT.DBF"), true);
    ASSERT_TRUE(t.isOk()) << t.status().toString();
    const uint32_t n = t.value()->recordCount();
    EXPECT_TRUE(n == 3 || n == kCopied) << n;
    if (n == 3) {
      ASSERT_TRUE(t.value()->go(3).isOk());
      EXPECT_EQ(t.value()->memoText(7).value(), "old memo 2");
    } else {
      ASSERT_TRUE(t.value()->go(kCopied).isOk());
      EXPECT_EQ(std::string(t.value()->raw(0)), fname(kCopied));
    }
  }
}

}  // namespace
}  // namespace tl
