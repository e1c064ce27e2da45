// Global Update of an indexed field over a large list table, killed
// (SIGKILL) at several moments in a child process: every record holds its
// old value or the replaced one, and the index, opened again, is current
// (rebuilt when the kill left it stale) and visits every record in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "shell/shell.h"
#include "support/program.h"
#include "tools/globrep.h"
#include "tools/indexbuilder.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"
#include "xbase/strings.h"

namespace tl {
namespace {

// Large enough that a run lasts long enough to be killed halfway; smaller
// under the sanitizers, which slow every record down.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kRecords = 20000;
#else
constexpr uint32_t kRecords = 100000;
#endif

std::string fname(uint32_t r) {
  char b[16];
  std::snprintf(b, sizeof b, "f%07u.zip", r);
  return b;
}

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
                           // Descending names, so the index order differs from the record order.
                           std::memcpy(rec + 1, fname(kRecords + 1 - r).data(), 12);
                           std::memcpy(rec + 20, "20260102", 8);
                         });
}

// A run time over the folder with the list table and its FNAME index open.
std::unique_ptr<tltest::Session> openList(const tltest::TempDir& dir, const std::string& keys) {
  auto s =
      std::make_unique<tltest::Session>(tltest::SessionOptions(installShell, keys, dir.path()));
  xbase::WorkArea& wa = s->areas().current();
  s->areas().use("LIST.DBF");
  if (!s->rt().env->exists("LIST.NTX")) {
    wa.indexOn(
        "FNAME", [&wa] { return wa.get("FNAME"); }, "LIST.NTX");
  } else {
    wa.setIndex({"LIST.NTX"});
  }
  return s;
}

// Every record old or replaced; the index visits all of them in order.
void checkList(const tltest::TempDir& dir) {
  auto host = openList(dir, "");
  xbase::WorkArea& wa = host->areas().current();
  ASSERT_EQ(wa.lastrec(), kRecords);
  wa.setOrder(0);
  for (uint32_t r : {1u, 2u, kRecords / 2, kRecords}) {
    wa.go(r);
    const std::string v = wa.get("FNAME").str();
    const std::string old = fname(kRecords + 1 - r);
    EXPECT_TRUE(v == old || v == xbase::upper(old)) << r << ": " << v;
  }
  wa.setOrder(1);
  uint32_t seen = 0;
  std::string prev;
  for (wa.goTop(); !wa.eof(); wa.skip(1)) {
    const std::string v = wa.get("FNAME").str();
    EXPECT_LE(prev, v) << "out of order at " << seen;
    prev = v;
    if (++seen > kRecords) break;
  }
  EXPECT_EQ(seen, kRecords);
}

// FNAME to upper case over all records, in a child killed after `delay`
// seconds (never when negative). The run's seconds.
double replaceInChild(const tltest::TempDir& dir, double delay) {
  return tltest::runInChild(
      [&] {
        auto host = openList(dir, "{Enter}{Enter}{Down}{Enter}{Down}{Down}{Enter}{Enter}yx{Esc}");
        globRep(host->rt());
        host->areas().closeAll();
        return 0;
      },
      delay);
}

TEST(GlobalReplaceKill, RecordsAreOldOrReplacedAndTheIndexIsCurrent) {
  tltest::TempDir dir;
  writeListTable(dir);
  openList(dir, "");  // builds LIST.NTX
  const double whole = replaceInChild(dir, -1);
  checkList(dir);
  for (double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    writeListTable(dir);
    std::remove(dir.file("LIST.NTX").c_str());
    openList(dir, "");
    replaceInChild(dir, whole * at);
    checkList(dir);
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// A run time over the folder whose files go through the fault env, with
// the list table open and F9 keeping a picture of the screen in `shot`.
tltest::SessionOptions overFaults(const tltest::TempDir& dir, const std::string& keys) {
  tltest::SessionOptions o(installShell, keys, dir.path());
  o.faultEnv = true;
  return o;
}

struct FaultSession {
  FaultSession(const tltest::TempDir& dir, const std::string& keys)
      : session(overFaults(dir, keys)) {
    rt().keys->setKey(xbase::key::F9,
                      [this](int, const xbase::WaitPlace&) { shot = rt().screen->text(); });
    rt().areas->use("LIST.DBF");
  }
  xbase::Runtime& rt() { return session.rt(); }
  xbase::FaultEnv& faults() { return session.faults(); }
  tltest::Session session;
  AppState& app = session.app;
  std::string shot;
};

// A full disk or a failing read halfway through: a clear message, the
// table whole with every record old or replaced, the index current after
// it is opened again; an index build that fails leaves no index behind.
TEST(GlobalReplaceFaults, FullDiskAndReadErrorsStopWithAMessage) {
  for (const bool reads : {false, true}) {
    tltest::TempDir dir;
    writeListTable(dir);
    openList(dir, "");
    {
      FaultSession f(dir, "{Enter}{Enter}{Down}{Enter}{Down}{Down}{Enter}{Enter}y{F9}x{Esc}");
      f.rt().areas->current().setIndex({"LIST.NTX"});
      if (reads) f.faults().failReadsAfter(uint64_t(kRecords) * 50);
      else f.faults().failWritesAfter(uint64_t(kRecords) * 6);
      globRep(f.rt());
      EXPECT_NE(f.shot.find("The replacement stopped:"), std::string::npos) << f.shot;
      f.faults().clear();
      f.rt().areas->closeAll();
    }
    checkList(dir);
  }
}

TEST(IndexBuilderFaults, AFullDiskLeavesNoIndexBehind) {
  tltest::TempDir dir;
  writeListTable(dir);
  FaultSession f(dir, "{Enter}{Enter}{Esc}{Down}{Enter}ynew{Enter}n{F9}x{Esc}");
  f.faults().failWritesAfter(100'000);
  EXPECT_EQ(bldNdx(f.rt()), "");
  f.faults().clear();
  EXPECT_NE(f.shot.find("The index was not built"), std::string::npos) << f.shot;
  EXPECT_FALSE(f.rt().env->exists("NEW.NTX"));
  const auto names = f.rt().env->list(dir.path());
  ASSERT_TRUE(names.isOk());
  for (const auto& e : names.value()) EXPECT_TRUE(xbase::upper(e.name) == "LIST.DBF") << e.name;
}

}  // namespace
}  // namespace tl
