// The listing load end to end: a 200,000-line listing (about 80% program
// lines, the rest continuations and headings) through menu item 6 to the
// finished list database, then opened through item 1, which builds the
// default index. Beside it, on the same lines: awk cutting them into the
// same fields and writing them out, and cat of the listing (the I/O floor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "lists/blddbf.h"
#include "lists/layouts.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "support/session.h"
#include "xbase/dbf/workarea.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"

namespace {

constexpr int kLines = 200000;

// The listing, written once into the benchmark's directory.
std::string makeListing() {
  std::string s;
  s.reserve(kLines * 64);
  const char* exts[] = {"ZIP", "EXE", "DOC", "ARC"};
  char buf[160];
  for (int i = 0; i < kLines; ++i) {
    const int kind = i % 20;
    if (kind < 16) {
      std::snprintf(buf, sizeof buf,
                    "F%07d.%s  %6d %02d-%02d-9%d  Description of file number %d, version %d.%d\r\n",
                    i, exts[i % 4], (i * 7919) % 999999, 1 + i % 12, 1 + i % 28, i % 10, i, i % 7,
                    i % 10);
    } else if (kind < 19) {
      std::snprintf(buf, sizeof buf,
                    "                               | continued description of %d\r\n", i);
    } else {
      std::snprintf(buf, sizeof buf, "Area %d - Programs and utilities of the month\r\n", i);
    }
    s += buf;
  }
  return s;
}

struct Setup {
  tltest::Session session{tltest::SessionOptions(tl::installShell)};
  xbase::Host* host = &session.host();
  tl::AppState& app = session.app;
  std::string dir, listing;
  Setup() {
    xbase::Runtime& rt = host->rt();
    dir = host->workDir();
    listing = dir + "/LISTING.TXT";
    std::ofstream(listing, std::ios::binary) << makeListing();
    rt.vars->declarePublic("C_EXT") = xbase::Value::chr(" ZIP .ZIP EXE .EXE DOC .DOC ");
    rt.vars->declarePublic("C_RATE") = xbase::Value::chr("2400");
    // Empty auxiliary tables: the load's picks give "??" without a box.
    rt.areas->select(tl::kAuxArea);
    tl::bldDbf(*rt.areas, tl::kBbsTable, std::string_view(tl::kBbsFieldList));
    rt.areas->closeCurrent();
    tl::bldDbf(*rt.areas, tl::kCategoryTable, std::string_view(tl::kCategoryFieldList));
    rt.areas->closeAll();
  }
  void removeDatabase() {
    for (const char* f : {"/BENCH.dbf", "/BENCH.dbt", "/BENCH.NTX"}) std::remove((dir + f).c_str());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_LoadAndOpen(benchmark::State& state) {
  Setup& s = setup();
  xbase::Runtime& rt = s.host->rt();
  uint64_t records = 0;
  double loadSeconds = 0, openSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rt.areas->closeAll();
    s.removeDatabase();
    state.ResumeTiming();
    // Item 6: pick the listing (the only .TXT), name the table; the picks
    // of BBS and category find empty tables. Item 1: open it.
    s.host->feed("{Enter}BENCH{Enter}{Enter}");
    const auto t0 = std::chrono::steady_clock::now();
    tl::dispatch(rt, 6);
    const auto t1 = std::chrono::steady_clock::now();
    tl::dispatch(rt, 1);
    const auto t2 = std::chrono::steady_clock::now();
    loadSeconds += std::chrono::duration<double>(t1 - t0).count();
    openSeconds += std::chrono::duration<double>(t2 - t1).count();
    records = rt.areas->current().lastrec();
    if (!s.app.isFOpen || rt.areas->current().indexCount() != 1) state.SkipWithError("not opened");
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["load_ms"] = 1000 * loadSeconds / static_cast<double>(state.iterations());
  state.counters["open_ms"] = 1000 * openSeconds / static_cast<double>(state.iterations());
  state.counters["lines/s"] =
      benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadAndOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AwkSplit(benchmark::State& state) {
  Setup& s = setup();
  const std::string cmd =
      "awk 'substr($0,1,13) !~ /^[ \\t]*$/ && substr($0,1,12) ~ /\\.(ZIP|EXE|DOC)/ {"
      " name=substr($0,1,12); rest=substr($0,13); split(rest, f, \" \");"
      " sub(/^ *[^ ]+ +[^ ]+ +/, \"\", rest);"
      " printf \"%-12s%7s%-8s%-52.52s\\n\", name, f[1], f[2], rest }' " +
      s.listing + " > " + s.dir + "/awk.out";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("awk failed");
}
BENCHMARK(BM_AwkSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Cat(benchmark::State& state) {
  Setup& s = setup();
  const std::string cmd = "cat " + s.listing + " > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
}
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
