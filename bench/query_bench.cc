// The query builder on the 1,000,000-record list table, beside the same work
// done by the sqlite3 program and by DuckDB (the npm package @duckdb/node-api
// that `make bench` installs, run by bench/peers/query_steps.mjs) on the
// same data in the same run:
//   Count: "Count matching records" of a built query with a begins-with, a
//   contains on COMMENTS through SFQ_CNTAIN, a wildcard through _WILDCARD
//   and a date range, run through the builder's menu;
//   Mark-delete: Global Mark-Delete of the 10% of the records of one BBS,
//   then "Delete Now" (marks and pack), against DELETE ... WHERE in a
//   transaction.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "maint/markdelete.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/query.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"

namespace {

namespace fs = std::filesystem;
using xbase::Value;

constexpr size_t kRecords = 1000000;

// The query as the builder writes it: B on FNAME, "$" with two items on
// COMMENTS, "?*" on FNAME, ">=" and "<=" on DATE.
constexpr const char* kQuery =
    "(left(FNAME,3)==\"PKZ\").OR.SFQ_CNTAIN(COMMENTS,\"ZIP;ARC\").AND.(_WILDCARD(\"*.EXE*\",FNAME))"
    ".AND.(DATE>=CTOD(\"01/01/1992\")).AND.(DATE<=CTOD(\"12/31/1994\"))";
constexpr const char* kSqlWhere =
    "substr(fname,1,3)=='PKZ' OR ((instr(comments,'ZIP')>0 OR instr(comments,'ARC')>0) AND "
    "fname GLOB '*.EXE*' AND date>=19920101 AND date<=19941231)";
constexpr const char* kMarkQuery = "(BBS==\"AA\")";

struct Row {
  std::string fname, comments, bbs;
  int y, m, d;
};

const std::vector<Row>& rows() {
  static std::vector<Row> r = [] {
    std::vector<Row> out;
    out.reserve(kRecords);
    std::mt19937 g(7);
    const char* words[] = {"utility", "game",     "text",  "viewer",    "editor", "BBS",   "door",
                           "archive", "graphics", "sound", "shareware", "update", "patch", "demo"};
    const char* exts[] = {".EXE", ".ZIP", ".ARC", ".DOC", ".LZH"};
    for (size_t i = 0; i < kRecords; ++i) {
      Row row;
      if (g() % 50 == 0) row.fname = "PKZ";
      while (row.fname.size() < 8) row.fname.push_back(static_cast<char>('A' + g() % 26));
      row.fname += exts[g() % 5];
      while (row.comments.size() < 40) {
        row.comments += words[g() % 14];
        row.comments += ' ';
      }
      if (g() % 20 == 0) row.comments.insert(g() % 30, "ZIP ");
      if (g() % 30 == 0) row.comments.insert(g() % 30, "ARC ");
      row.comments.resize(52, ' ');
      row.bbs = i % 10 == 0 ? "AA" : std::string(1, static_cast<char>('B' + g() % 20)) + "X";
      row.y = 1985 + static_cast<int>(g() % 11);
      row.m = 1 + static_cast<int>(g() % 12);
      row.d = 1 + static_cast<int>(g() % 28);
      out.push_back(std::move(row));
    }
    return out;
  }();
  return r;
}

long expectedCount() {
  long n = 0;
  for (const Row& r : rows()) {
    const int date = r.y * 10000 + r.m * 100 + r.d;
    const bool a = r.fname.compare(0, 3, "PKZ") == 0;
    const bool b =
        r.comments.find("ZIP") != std::string::npos || r.comments.find("ARC") != std::string::npos;
    const bool c = r.fname.find(".EXE") != std::string::npos;
    n += a || (b && c && date >= 19920101 && date <= 19941231);
  }
  return n;
}

// The program headless over a directory holding LIST.DBF (and the CSV for
// the other programs).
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
    for (const Row& r : rows()) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", r.y, r.m, r.d);
      std::string name = r.fname;
      name.resize(12, ' ');
      const std::string rec =
          " " + name + "  12345" + date + r.comments + "01:23" + r.bbs + std::string(15, '?');
      if (!table->appendBlank().isOk() || !table->setRecordBytes(rec).isOk()) return;
      csv << r.fname << '|' << date << '|' << r.comments << '|' << r.bbs << '\n';
    }
    if (!table->close().isOk()) return;
    ok = true;
  }
  xbase::Runtime& rt() { return host->rt(); }
  void open() {
    rt().areas->closeAll();
    rt().areas->use("LIST.DBF");
    app.dbfName = "LIST";
    app.isFOpen = true;
  }
  tltest::Session session{tltest::SessionOptions(tl::installShell)};
  xbase::Host* host = &session.host();
  tl::AppState& app = session.app;
  std::string dir;
  bool ok = false;
};

World& world() {
  static World w;
  return w;
}

// The builder's Count: "C" counts, a key after the count, "Q" quits.
void BM_CountBuiltQuery(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("the list table could not be written");
    return;
  }
  w.open();
  xbase::WorkArea& wa = w.rt().areas->current();
  long matches = 0;
  for (auto _ : state) {
    w.rt().vars->declarePublic("QUERY_EXP") = Value::chr(kQuery);
    w.host->feed("C{Enter}Q");
    tl::query(w.rt());
    state.PauseTiming();
    matches = 0;
    tl::scanMatches(w.rt(), wa, kQuery, [&] { ++matches; });
    state.ResumeTiming();
  }
  if (matches != expectedCount()) state.SkipWithError("count differs from the expected count");
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.SetLabel("Count of the built query through the builder's menu");
}
BENCHMARK(BM_CountBuiltQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs a program that prints ".timer on" lines; the sum of their real times,
// and the first number it printed (the count), or -1.
struct Timed {
  double seconds = -1;
  long count = -1;
};
Timed runTimed(const std::string& cmd) {
  Timed t;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return t;
  char line[512];
  double sum = 0;
  bool any = false;
  while (std::fgets(line, sizeof line, p)) {
    double real = 0;
    if (std::sscanf(line, "Run Time: real %lf", &real) == 1 ||
        std::sscanf(line, "Run Time (s): real %lf", &real) == 1) {
      sum += real;
      any = true;
      continue;
    }
    if (t.count < 0) {
      char* end = nullptr;
      long v = std::strtol(line, &end, 10);
      if (end != line) t.count = v;
    }
  }
  pclose(p);
  if (any) t.seconds = sum;
  return t;
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The sqlite3 database file, loaded once.
bool loadedSqlite() {
  World& w = world();
  static bool done = false;
  if (done) return true;
  const std::string csv = w.dir + "/list.csv";
  write(w.dir + "/load.sql",
        "CREATE TABLE list(fname TEXT, date INTEGER, comments TEXT, bbs TEXT);\n"
        ".mode list\n.separator |\n.import '" +
            csv + "' list\n");
  done =
      std::system(
          ("cd '" + w.dir + "' && rm -f list.sqlite && sqlite3 list.sqlite < load.sql").c_str()) ==
      0;
  return done;
}

// DuckDB's helper script and its package, when `make bench` installed them.
// The folder is taken as the program starts: the headless program changes
// the current directory.
const fs::path gPeersDir = [] {
  const char* p = std::getenv("TL_BENCH_PEERS");
  return p ? fs::absolute(p) : fs::path();
}();
std::string duckPeers() {
  if (gPeersDir.empty()) return {};
  const fs::path& dir = gPeersDir;
  if (!fs::exists(dir / "node_modules/@duckdb/node-api") || !fs::exists(dir / "query_steps.mjs"))
    return {};
  if (std::system("node --version > /dev/null 2>&1") != 0) return {};
  return dir.string();
}

// Runs one step of the DuckDB helper; its seconds and matches (-1 when missing).
Timed duckStep(const std::string& peers, int threads, const std::string& step) {
  World& w = world();
  std::string cmd = "node '" + peers + "/query_steps.mjs' '" + w.dir + "/list.duckdb' '" + w.dir +
                    "/list.csv' " + std::to_string(threads) + " " + step;
  if (step == "count") cmd += std::string(" \"") + kSqlWhere + "\"";
  Timed t;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return t;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    double sec = 0;
    long n = 0;
    char name[32];
    if (std::sscanf(line, "matches %ld", &n) == 1) t.count = n;
    else if (std::sscanf(line, "%31s %lf", name, &sec) == 2) t.seconds = sec;
  }
  pclose(p);
  return t;
}

void BM_CountSqlite3(benchmark::State& state) {
  World& w = world();
  if (!w.ok || !have("sqlite3") || !loadedSqlite()) {
    state.SkipWithError("sqlite3 is not installed or could not load the data");
    return;
  }
  write(w.dir + "/count.sql",
        std::string(".timer on\nSELECT count(*) FROM list WHERE ") + kSqlWhere + ";\n");
  const std::string cmd = "cd '" + w.dir + "' && sqlite3 list.sqlite < count.sql";
  for (auto _ : state) {
    Timed t = runTimed(cmd);
    if (t.seconds < 0 || t.count != expectedCount()) {
      state.SkipWithError("sqlite3 gave no time or another count");
      break;
    }
    state.SetIterationTime(t.seconds);
    state.counters["matches"] = static_cast<double>(t.count);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.SetLabel("sqlite3: the same WHERE with instr and GLOB, query time as it reports it");
}
BENCHMARK(BM_CountSqlite3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// DuckDB with one thread (as the builder counts) and with all of them.
void BM_CountDuckDB(benchmark::State& state) {
  World& w = world();
  const std::string peers = duckPeers();
  if (!w.ok || peers.empty()) {
    state.SkipWithError("DuckDB is not installed (make bench installs it)");
    return;
  }
  static bool loaded = false;
  if (!loaded)
    loaded =
        duckStep(peers, static_cast<int>(std::thread::hardware_concurrency()), "load").seconds >= 0;
  if (!loaded) {
    state.SkipWithError("DuckDB could not load the data");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Timed t =
        duckStep(peers, threads ? threads : static_cast<int>(std::thread::hardware_concurrency()),
                 "count");
    if (t.seconds < 0 || t.count != expectedCount()) {
      state.SkipWithError("DuckDB gave no time or another count");
      break;
    }
    state.SetIterationTime(t.seconds);
    state.counters["matches"] = static_cast<double>(t.count);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.SetLabel(threads ? "DuckDB, one thread: the same WHERE, query time inside the process"
                         : "DuckDB, all threads: the same WHERE, query time inside the process");
}
BENCHMARK(BM_CountDuckDB)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Global Mark-Delete of 10% of the records with "Delete Now": the marks, the
// question and the pack, on a fresh copy of the table each time.
void BM_MarkDeleteTenPercent(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("the list table could not be written");
    return;
  }
  long left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.rt().areas->closeAll();
    fs::copy_file(w.dir + "/LIST.DBF", w.dir + "/MARK.DBF", fs::copy_options::overwrite_existing);
    w.rt().areas->use("MARK.DBF");
    w.app.dbfName = "MARK";
    w.rt().vars->declarePublic("QUERY_EXP") = Value::chr(kMarkQuery);
    w.host->feed("Q{Enter}");  // the builder keeps the query; "Delete Now"
    state.ResumeTiming();
    tl::markDelete(w.rt());
    state.PauseTiming();
    left = static_cast<long>(w.rt().areas->current().lastrec());
    state.ResumeTiming();
  }
  w.rt().areas->closeAll();
  fs::remove(w.dir + "/MARK.DBF");
  if (left != static_cast<long>(kRecords - kRecords / 10))
    state.SkipWithError("another number of records left");
  state.counters["left"] = static_cast<double>(left);
  state.SetLabel("Global Mark-Delete of 100,000 records, Delete Now (pack)");
}
BENCHMARK(BM_MarkDeleteTenPercent)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteSqlite3(benchmark::State& state) {
  World& w = world();
  if (!w.ok || !have("sqlite3") || !loadedSqlite()) {
    state.SkipWithError("sqlite3 is not installed or could not load the data");
    return;
  }
  write(w.dir + "/delete.sql", ".timer on\nBEGIN;\nDELETE FROM list WHERE bbs='AA';\nCOMMIT;\n");
  const std::string cmd = "cd '" + w.dir + "' && sqlite3 mark.sqlite < delete.sql";
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(w.dir + "/list.sqlite", w.dir + "/mark.sqlite",
                  fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    Timed t = runTimed(cmd);
    if (t.seconds < 0) {
      state.SkipWithError("sqlite3 gave no time");
      break;
    }
    state.SetIterationTime(t.seconds);
  }
  fs::remove(w.dir + "/mark.sqlite");
  state.SetLabel("sqlite3: DELETE ... WHERE bbs='AA' in a transaction");
}
BENCHMARK(BM_DeleteSqlite3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
