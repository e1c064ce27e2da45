// The browse's keys on the 1,000,000-record list table in index order:
// Down, PgDn, Ctrl-PgDn (with Ctrl-PgUp back) and End, each through the
// whole browse (its user function after every key, the grid's re-reads) and
// the headless terminal's present, which compares every cell with what it
// showed before (the screen diff). The figure is the time per key.
//
//   browse_bench            (the table is written once to a temporary folder)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "support/session.h"
#include "tools/browse.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/value.h"

using namespace xbase;

namespace {

constexpr long kRecords = 1000000;

// LIST.DBF with the list layout and an index on FNAME. The names are a
// permutation of the record numbers, so the index order jumps about the file.
struct ListWorld {
  ListWorld() {
    namespace fs = std::filesystem;
    dir = fs::temp_directory_path() / ("browse-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    session = std::make_unique<tltest::Session>(tltest::SessionOptions(nullptr, {}, dir.string()));
    host = &session->host();
    Runtime& rt = host->rt();
    const std::string file = (dir / "LIST.DBF").string();
    std::vector<FieldDesc> fields = {{"FNAME", 'C', 12, 0},   {"SIZE", 'C', 7, 0},
                                     {"DATE", 'D', 8, 0},     {"COMMENTS", 'C', 52, 0},
                                     {"DT", 'C', 5, 0},       {"BBS", 'C', 2, 0},
                                     {"CATALOG", 'C', 15, 0}, {"NOTES", 'M', 10, 0}};
    auto t = Table::create(rt.env, file, fields);
    if (!t.isOk()) return;
    std::unique_ptr<Table> table = t.take();
    table->setBatch(true);
    const std::string comments = "A description of the file as the listing gave it   ";
    for (long i = 0; i < kRecords; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%07ld.ZIP", (i * 7919) % kRecords);
      std::string rec = std::string(" ") + name + "  12345" + "19940315" + comments + "01:23" +
                        "AB" + "UTILITIES      " + std::string(10, ' ');
      if (!table->appendBlank().isOk() || !table->setRecordBytes(rec).isOk()) return;
    }
    if (!table->close().isOk()) return;
    table.reset();
    rt.areas->use(file);
    WorkArea& wa = rt.areas->current();
    Expr key = rt.eval->compile("FNAME");
    wa.indexOn(
        "FNAME", [&rt, key] { return rt.eval->eval(key); }, (dir / "LISTFN").string());
    ok = wa.lastrec() == kRecords && wa.indexCount() == 1;
  }
  ~ListWorld() {
    session.reset();
    std::filesystem::remove_all(dir);
  }
  bool ok = false;
  std::filesystem::path dir;
  std::unique_ptr<tltest::Session> session;
  Host* host = nullptr;
};

ListWorld& world() {
  static ListWorld w;
  return w;
}

std::string repeat(const std::string& k, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += k;
  return s;
}

// One browse per iteration, started in the middle of the index order, fed
// n times the keys, then quit.
void browseKeys(benchmark::State& state, const std::string& keys, int n, int keysPerStep) {
  ListWorld& w = world();
  if (!w.ok) {
    state.SkipWithError("the list table could not be written");
    return;
  }
  Runtime& rt = w.host->rt();
  WorkArea& wa = rt.areas->current();
  const std::string script = repeat(keys, n) + "Q{Enter}";
  const int startPresents = w.host->headlessBackend()->presents();
  for (auto _ : state) {
    state.PauseTiming();
    wa.goTop();
    wa.skip(kRecords / 2);
    w.host->feed(script);
    state.ResumeTiming();
    tl::editDb(rt, Value::logic(true), {}, {}, {}, Value::logic(true));
  }
  state.SetItemsProcessed(state.iterations() * n * keysPerStep);
  state.counters["presents"] =
      benchmark::Counter(static_cast<double>(w.host->headlessBackend()->presents() - startPresents),
                         benchmark::Counter::kAvgIterations);
  state.SetLabel("per key: 1 / items_per_second; 1,000,000 records in FNAME order");
}

void BM_BrowseDown(benchmark::State& s) { browseKeys(s, "{Down}", 2000, 1); }
void BM_BrowsePgDn(benchmark::State& s) { browseKeys(s, "{PgDn}", 500, 1); }
void BM_BrowseCtrlPgDnAndBack(benchmark::State& s) {
  browseKeys(s, "{Ctrl-PgDn}{Ctrl-PgUp}", 100, 2);
}
void BM_BrowseEnd(benchmark::State& s) { browseKeys(s, "{End}{Home}", 500, 2); }
BENCHMARK(BM_BrowseDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowsePgDn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseCtrlPgDnAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseEnd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
