// Remove Duplicates and the view port on the 1,000,000-record list table:
//   DupCk: DUPCK over the table in FNAME index order, 10% of the records
//   repeating an earlier name, then the pack (which rebuilds the index),
//   beside sqlite3 deleting the same duplicates in a transaction
//   (DELETE ... WHERE rowid NOT IN (SELECT max(rowid) ... GROUP BY fname))
//   in the same run;
//   NextPrev: "Next Record" and "Prev Record" in the view port over the
//   indexed table, per key (the menu, the move, the reload and redraw).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "maint/duplicates.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/viewport.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/runtime/host.h"

namespace {

namespace fs = std::filesystem;
using xbase::Value;

constexpr size_t kRecords = 1000000;
// One record in ten is surplus, so 900,000 names are distinct. Both duplicate benchmarks take that
// difference as the number of records that must be left.
constexpr size_t kDuplicates = kRecords / 10;

// 900,000 distinct names, then 100,000 records repeating one of them.
const std::vector<std::string>& names() {
  // Built on the first call and kept, so later callers share one list. The fixed seed keeps the
  // draws below the same from run to run.
  static std::vector<std::string> n = [] {
    std::vector<std::string> out;
    out.reserve(kRecords);
    std::mt19937 g(11);
    for (size_t i = 0; i < kRecords - kDuplicates; ++i) {
      char b[16];
      // 7919 shares no factor with 900,000, so the products modulo 900,000 visit each number once
      // and the names are distinct without a lookup: i = 1 gives F0007919.ZIP, i = 114 gives
      // F0002766.ZIP. Each is 12 characters, the width of FNAME.
      std::snprintf(b, sizeof b, "F%07zu.ZIP", (i * 7919) % (kRecords - kDuplicates));
      out.push_back(b);
    }
    // Draws only from the first 900,000 entries. A name may be drawn twice and then occurs three
    // times, but each draw still adds exactly one surplus record.
    for (size_t i = 0; i < kDuplicates; ++i) out.push_back(out[g() % (kRecords - kDuplicates)]);
    std::shuffle(out.begin(), out.end(), g);
    return out;
  }();
  return n;
}

// The list table and its index, built once and shared by the benchmarks. Members are initialised
// in declaration order before the constructor body runs, so session must stay above host, which
// points into it. An early return leaves ok false, and the benchmarks then skip.
struct World {
  World() {
    dir = host->workDir();
    std::vector<xbase::FieldDesc> fields = {{"FNAME", 'C', 12, 0},  {"SIZE", 'C', 7, 0},
                                            {"DATE", 'D', 8, 0},    {"COMMENTS", 'C', 52, 0},
                                            {"DT", 'C', 5, 0},      {"BBS", 'C', 2, 0},
                                            {"CATALOG", 'C', 15, 0}};
    auto t = xbase::Table::create(rt().env, dir + "/LIST.DBF", fields);
    if (!t.isOk()) return;
    std::unique_ptr<xbase::Table> table = t.take();
    table->setBatch(true);
    std::ofstream csv(dir + "/list.csv");
    for (const std::string& n : names()) {
      std::string name = n;
      name.resize(12, ' ');
      // The bytes must follow the field list exactly: one blank as the mark of a record not
      // deleted, then 12 + 7 + 8 + 52 + 5 + 2 + 15, 102 in all.
      const std::string rec = " " + name + "  12345" + "19930101" + std::string(52, 'c') + "01:23" +
                              "AA" + std::string(15, '?');
      if (!table->appendBlank().isOk() || !table->setRecordBytes(rec).isOk()) return;
      // Same names in the same order as the table, so both engines get equal work.
      csv << n << '\n';
    }
    if (!table->close().isOk()) return;
    rt().areas->use("LIST.DBF");
    xbase::WorkArea& wa = rt().areas->current();
    wa.indexOn(
        "FNAME", [&wa] { return wa.get(0); }, "LIST.NTX");
    rt().areas->closeAll();
    ok = true;
  }
  xbase::Runtime& rt() { return host->rt(); }
  tltest::Session session{tltest::SessionOptions(tl::installShell)};
  xbase::Host* host = &session.host();
  std::string dir;
  bool ok = false;
};

World& world() {
  static World w;
  return w;
}

void BM_DupCkTenPercentThenPack(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("the list table could not be written");
    return;
  }
  long left = 0;
  for (auto _ : state) {
    // The run changes its table, so each iteration gets a fresh copy, made off the clock. The
    // previous copy is closed before it is overwritten.
    state.PauseTiming();
    w.rt().areas->closeAll();
    fs::copy_file(w.dir + "/LIST.DBF", w.dir + "/DUP.DBF", fs::copy_options::overwrite_existing);
    fs::copy_file(w.dir + "/LIST.NTX", w.dir + "/DUP.NTX", fs::copy_options::overwrite_existing);
    w.rt().areas->use("DUP.DBF");
    w.rt().areas->current().setIndex({"DUP.NTX"});
    w.rt().areas->current().goTop();
    state.ResumeTiming();
    tl::dupCk(w.rt());
    state.PauseTiming();
    left = static_cast<long>(w.rt().areas->current().lastrec());
    state.ResumeTiming();
  }
  w.rt().areas->closeAll();
  fs::remove(w.dir + "/DUP.DBF");
  fs::remove(w.dir + "/DUP.NTX");
  // Checks the copy from the last iteration: 1,000,000 less 100,000 must leave 900,000.
  if (left != static_cast<long>(kRecords - kDuplicates))
    state.SkipWithError("another number of records left");
  state.counters["left"] = static_cast<double>(left);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.SetLabel("DUPCK in index order, 100,000 duplicates marked, then the pack");
}
BENCHMARK(BM_DupCkTenPercentThenPack)->Unit(benchmark::kMillisecond)->Iterations(3);

// Adds up the real times that the sqlite3 shell prints, one per timed statement, so starting the
// process is not counted. Lines of 0.001, 2.500 and 0.100 give 2.601. Returns -1 if the command
// cannot be started or prints no time.
double sqliteSeconds(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512];
  double sum = 0;
  bool any = false;
  while (std::fgets(line, sizeof line, p)) {
    double real = 0;
    if (std::sscanf(line, "Run Time: real %lf", &real) == 1) {
      sum += real;
      any = true;
    }
  }
  pclose(p);
  return any ? sum : -1;
}

void BM_DupDeleteSqlite3(benchmark::State& state) {
  World& w = world();
  if (!w.ok || std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    state.SkipWithError("sqlite3 is not installed or the data could not be written");
    return;
  }
  // The temporary stream is closed at the end of the statement, so the script is complete on disk
  // before the shell reads it.
  std::ofstream(w.dir + "/load.sql") << "CREATE TABLE list(fname TEXT);\n.import '" << w.dir
                                     << "/list.csv' list\nCREATE INDEX ix ON list(fname);\n";
  // An older database is removed first, as CREATE TABLE would fail on an existing list.
  if (std::system(
          ("cd '" + w.dir + "' && rm -f list.sqlite && sqlite3 list.sqlite < load.sql").c_str()) !=
      0) {
    state.SkipWithError("sqlite3 could not load the data");
    return;
  }
  // Keeps the highest rowid of each name: with copies at 5, 9 and 12, only 12 stays. BEGIN and
  // COMMIT are timed too, so the cost of the commit is in the sum.
  std::ofstream(w.dir + "/dup.sql") << ".timer on\nBEGIN;\nDELETE FROM list WHERE rowid NOT IN "
                                       "(SELECT max(rowid) FROM list GROUP BY fname);\nCOMMIT;\n";
  long left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(w.dir + "/list.sqlite", w.dir + "/dup.sqlite",
                  fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    const double s = sqliteSeconds("cd '" + w.dir + "' && sqlite3 dup.sqlite < dup.sql");
    if (s < 0) {
      state.SkipWithError("sqlite3 gave no time");
      break;
    }
    // This is the time reported, because the benchmark is registered with UseManualTime.
    state.SetIterationTime(s);
  }
  FILE* p =
      popen(("cd '" + w.dir + "' && sqlite3 dup.sqlite 'SELECT count(*) FROM list'").c_str(), "r");
  if (p) {
    // An unreadable count becomes -1, which can't match the expected number below.
    if (std::fscanf(p, "%ld", &left) != 1) left = -1;
    pclose(p);
  }
  fs::remove(w.dir + "/dup.sqlite");
  if (left != static_cast<long>(kRecords - kDuplicates))
    state.SkipWithError("sqlite3 left another number");
  state.counters["left"] = static_cast<double>(left);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.SetLabel(
      "sqlite3: DELETE ... rowid NOT IN (SELECT max(rowid) GROUP BY fname), in a transaction");
}
BENCHMARK(BM_DupDeleteSqlite3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Next and Prev in the view port: 1,000 of each per iteration, per key.
void BM_ViewPortNextPrev(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("the list table could not be written");
    return;
  }
  w.rt().areas->closeAll();
  w.rt().areas->use("LIST.DBF");
  w.rt().areas->current().setIndex({"LIST.NTX"});
  // Goes by record number, not by place in the index; the names were shuffled, so the two are
  // unrelated.
  w.rt().areas->current().go(kRecords / 2);
  constexpr int kKeys = 1000;
  // As many steps back as forward, so a run that meets neither end of the index finishes on the
  // record it started from. The last two keys leave the view port.
  const std::string keys = std::string(kKeys, 'N') + std::string(kKeys, 'P') + "QY";
  for (auto _ : state) {
    w.host->feed(keys);
    tl::viewPort(w.rt());
  }
  w.rt().areas->closeAll();
  // Counts only the 2,000 moves of an iteration; opening and leaving the view port are in the time
  // but not in the count.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2 * kKeys));
  state.SetLabel("Next/Prev Record in the view port; time per key = 1/items_per_second");
}
BENCHMARK(BM_ViewPortNextPrev)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
