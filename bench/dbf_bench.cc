// The table engine beside fair peers and the floors, in one run on the same
// rows of the list layout:
//   - sqlite3 as its experts run it: the load in one transaction (journal and
//     sync off), the index made after the load, a 2 GB page cache, mmap and
//     worker threads for every step; a text load beside a text load (the
//     same rows as CSV for .import, as fixed-width text for APPEND FROM SDF);
//   - DuckDB from the npm package @duckdb/node-api (installed by `make bench`),
//     single-threaded and with all cores, each step timed inside a process
//     of its own on a database file (after an untimed warm-up run);
//   - the floors: read() of the table file, a memory copy of the same bytes,
//     a plain C++ sort of the keys, the records copied in index order from
//     memory.
// COUNT FOR runs on one thread and then on every core (the condition scan
// split by record ranges), both beside the same peer runs.
// Every step runs several times (the scans at least five), each run timing
// every engine in turn, and the floors of the scans and COUNT FOR beside
// them in the same runs; the table gives the minimum and the median, and
// each peer's figure as a ratio to ours (ours / theirs: below 1 we are
// faster).
//
//   dbf_bench [records] [--runs=N]   (default 1000000 and 3; TL_BENCH_RECORDS,
//                                      TL_BENCH_RUNS, TL_BENCH_DIR picks the
//                                      directory, TL_BENCH_PEERS the folder
//                                      with node_modules/@duckdb/node-api,
//                                      TL_BENCH_SAMPLES=1 prints every run's
//                                      time of each step)
//
// Peak memory is the growth of our resident set during the step (the high
// water mark is reset before it through /proc/self/clear_refs), less the
// page-cache pages of mapped files; for sqlite3 and DuckDB it is the largest
// resident set of their process.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/parallel.h"
#include "xbase/expr/tables.h"
#include "xbase/runtime.h"
#include "xbase/runtime/host.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

struct Rng {
  uint64_t s = 88172645463325252ull;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  int below(int n) { return int(next() % uint64_t(n)); }
};

struct Row {
  std::string fname, size, comments, dt, bbs, catalog;
  int y, m, d;
};

Row makeRow(Rng& r) {
  static const char* exts[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO", "COM"};
  static const char* cats[] = {"UTILITIES", "GAMES",    "GRAPHICS",   "COMMUNICATIONS",
                               "TEXT",      "BUSINESS", "PROGRAMMING"};
  static const char* words[] = {"the",     "best",      "utility", "for",    "your", "modem",
                                "version", "shareware", "game",    "with",   "docs", "new",
                                "fast",    "archive",   "viewer",  "editor", "BBS",  "door"};
  Row row;
  int len = 3 + r.below(6);
  for (int i = 0; i < len; ++i) row.fname += char('A' + r.below(26));
  row.fname += ".";
  row.fname += exts[r.below(8)];
  row.size = std::to_string(100 + r.below(2000000));
  row.size.insert(0, 7 - row.size.size(), ' ');
  row.y = 1988 + r.below(8);
  row.m = 1 + r.below(12);
  row.d = 1 + r.below(28);
  while (row.comments.size() < 30 + size_t(r.below(22))) {
    if (!row.comments.empty()) row.comments += ' ';
    row.comments += words[r.below(18)];
  }
  if (row.comments.size() > 52) row.comments.resize(52);
  char dt[8];
  std::snprintf(dt, sizeof dt, "%02d:%02d", r.below(60), r.below(60));
  row.dt = dt;
  row.bbs = std::string(1, char('A' + r.below(26))) + char('A' + r.below(26));
  row.catalog = cats[r.below(7)];
  return row;
}

// The condition counted by every engine: a word in the description and a
// date bound.
constexpr const char* kCountFor = "\"modem\" $ COMMENTS .AND. DATE >= CTOD(\"01/01/92\")";
constexpr const char* kSqliteWhere = "instr(comments, 'modem') > 0 AND date >= '19920101'";

long rssKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

using tlbench::Sample;

// The file pages of the tables' mapped views count in the resident set as
// well; they belong to the page cache, shared and dropped under pressure, so
// the peak given is the growth less what the views added (still mapped at
// the end of the step).
Sample measure(const std::function<void()>& f) {
  malloc_trim(0);
  long base = rssKb("VmRSS:"), fileBase = rssKb("RssFile:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  auto t0 = std::chrono::steady_clock::now();
  f();
  auto t1 = std::chrono::steady_clock::now();
  long peak = rssKb("VmHWM:"), mapped = std::max(0L, rssKb("RssFile:") - fileBase);
  return {std::chrono::duration<double>(t1 - t0).count(), std::max(0L, peak - base - mapped)};
}

// A peer program in `dir`, its stdout kept in peer.out there.
Sample runPeer(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& input) {
  return tlbench::runChild(dir, argv, input.string(), "peer.out");
}

// The number on the last line a peer printed (its query's result).
long lastNumber(const std::string& out) {
  size_t end = out.find_last_not_of("\n");
  if (end == std::string::npos) return -1;
  size_t start = out.rfind('\n', end);
  return std::atol(out.c_str() + (start == std::string::npos ? 0 : start + 1));
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A step's runs: minimum, median, largest peak.
struct Runs {
  std::vector<Sample> s;
  bool empty() const { return s.empty() || s[0].seconds < 0; }
  double min() const {
    double m = 1e300;
    for (auto& x : s) m = std::min(m, x.seconds);
    return m;
  }
  double median() const {
    std::vector<double> v;
    for (auto& x : s) v.push_back(x.seconds);
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
  }
  long peakKb() const {
    long p = 0;
    for (auto& x : s) p = std::max(p, x.peakKb);
    return p;
  }
};

std::string csvField(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string pad(std::string s, size_t w) {
  s.resize(std::max(s.size(), w), ' ');
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  long n = 1000000;
  int runs = 3;
  if (const char* e = std::getenv("TL_BENCH_RECORDS")) n = std::atol(e);
  if (const char* e = std::getenv("TL_BENCH_RUNS")) runs = std::atoi(e);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
    else if (argv[i][0] != '-') n = std::atol(argv[i]);
  }
  if (n < 1) n = 1;
  if (runs < 1) runs = 1;
  const char* d = std::getenv("TL_BENCH_DIR");
  fs::path dir = fs::absolute(
      d ? fs::path(d) : fs::temp_directory_path() / ("tl_dbf_bench_" + std::to_string(getpid())));
  fs::create_directories(dir);
  // TL_BENCH_NO_PEERS=1: our figures and the floors only (quick looks while profiling).
  const bool noPeers = std::getenv("TL_BENCH_NO_PEERS") != nullptr;
  const bool haveSqlite = !noPeers && std::system("sqlite3 -version > /dev/null 2>&1") == 0;
  fs::path peers;
  if (const char* p = std::getenv("TL_BENCH_PEERS")) peers = fs::absolute(p);
  const bool haveDuck =
      !noPeers && !peers.empty() && fs::exists(peers / "node_modules/@duckdb/node-api") &&
      fs::exists(peers / "duckdb_steps.mjs") && std::system("node --version > /dev/null 2>&1") == 0;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  // The rows: as fixed-width text for APPEND FROM SDF, as CSV for the peers.
  std::vector<std::string> names;
  names.reserve(size_t(n));
  {
    Rng rng;
    std::ofstream sdf(dir / "DATA.TXT", std::ios::binary);
    std::ofstream csv(dir / "data.csv", std::ios::binary);
    std::string line;
    for (long i = 0; i < n; ++i) {
      Row r = makeRow(rng);
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", r.y, r.m, r.d);
      line = pad(r.fname, 12) + pad(r.size, 7) + date + pad(r.comments, 52) + pad(r.dt, 5) +
             pad(r.bbs, 2) + pad(r.catalog, 15) + "\r\n";
      sdf << line;
      csv << csvField(r.fname) << ',' << csvField(r.size) << ',' << date << ','
          << csvField(r.comments) << ',' << csvField(r.dt) << ',' << r.bbs << ','
          << csvField(r.catalog) << '\n';
      names.push_back(r.fname);
    }
    // A million SEEKs (fewer on a smaller table) of names picked at random.
    Rng pick;
    std::ofstream k(dir / "keys.csv");
    for (long i = 0; i < std::min(n, 1000000L); ++i) k << names[size_t(pick.below(int(n)))] << '\n';
  }
  std::vector<std::string> keys;
  {
    std::ifstream k(dir / "keys.csv");
    std::string s;
    while (std::getline(k, s)) keys.push_back(s);
  }

  HeadlessOptions opt;
  opt.workDir = dir.string();
  auto host = Host::headless(opt);
  Runtime& rt = host->rt();
  WorkAreas& areas = *rt.areas;
  Evaluator& ev = *rt.eval;
  const std::string table = "LIST";
  const std::vector<FieldDesc> layout = {{"FNAME", 'C', 12, 0},   {"SIZE", 'C', 7, 0},
                                         {"DATE", 'D', 8, 0},     {"COMMENTS", 'C', 52, 0},
                                         {"DT", 'C', 5, 0},       {"BBS", 'C', 2, 0},
                                         {"CATALOG", 'C', 15, 0}, {"NOTES", 'M', 10, 0}};
  KeyFn fnameKey = [&areas]() { return areas.current().get(0); };
  TableAccess* tables = ev.tables();

  std::map<std::string, Runs> ours, lite, duck1, duckN, floor;
  // Steps 8 and 9 split the index-order scan (shown below it): the walk
  // alone, then with the records' bytes; 10 is the natural scan with a
  // call for each field, 11 the peers' scan query as an expression.
  std::vector<std::string> steps = {
      "load (text)",          "INDEX ON FNAME / sort",  "SEEK, 1M random names",
      "scan, index order",    "scan, natural order",    "COUNT FOR",
      "COUNT FOR, all cores", "PACK, 10% marked",       "  index order, walk",
      "  index order, bytes", "  natural, field calls", "scan, sum of lengths"};
  const size_t shown[] = {0, 1, 2, 3, 8, 9, 4, 10, 11, 5, 6, 7};
  auto add = [](std::map<std::string, Runs>& m, const std::string& k, Sample s) {
    m[k].s.push_back(s);
  };

  // --- the engines, run by run: every run of a step times each engine in
  // turn, so that a change in the machine's load between steps touches
  // every column alike.
  const std::string pragmas =
      "PRAGMA cache_size=-2000000;\nPRAGMA mmap_size=8589934592;\nPRAGMA threads=" +
      std::to_string(cores) + ";\nPRAGMA temp_store=MEMORY;\n";
  auto sqlite = [&](const std::string& script) {
    std::ofstream(dir / "step.sql") << pragmas << script;
    return runPeer(dir, {"sqlite3", "bench.sqlite"}, dir / "step.sql");
  };
  long duckCount = -1;
  // One DuckDB step in a process of its own (opening the database is not
  // timed; the step is timed inside).
  auto duck = [&](std::map<std::string, Runs>& into, const std::string& ours, const char* step,
                  unsigned threads) {
    if (!haveDuck) return;
    Sample whole =
        runPeer(dir,
                {"node", (peers / "duckdb_steps.mjs").string(), (dir / "bench.duckdb").string(),
                 (dir / "data.csv").string(), std::to_string(threads), step},
                {});
    if (whole.seconds < 0) return;
    std::istringstream out(slurp(dir / "peer.out"));
    std::string name;
    double secs;
    while (out >> name >> secs) {
      if (name == "matches") duckCount = long(secs);
      else add(into, ours, Sample{secs, whole.peakKb});
    }
  };
  long loaded = 0, found = 0, counted = 0, liteCount = -1, liteFound = -1;
  size_t bytes = 0;
  for (int run = 0; run < runs; ++run) {
    areas.closeAll();
    areas.create(table, layout);
    areas.use(table);
    add(ours, steps[0], measure([&] {
          loaded = areas.current().appendFromSdf("DATA.TXT");
          areas.current().flush();
        }));
    if (haveSqlite) {
      fs::remove(dir / "bench.sqlite");
      add(lite, steps[0],
          sqlite(
              "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\nBEGIN;\n"
              "CREATE TABLE t(fname TEXT, size TEXT, date TEXT, comments TEXT, dt TEXT, bbs TEXT, "
              "catalog TEXT);\n.mode csv\n.import data.csv t\nCOMMIT;\n"));
    }
    duck(duck1, steps[0], "load", 1);
    duck(duckN, steps[0], "load", cores);
  }
  WorkArea& w = areas.current();
  if (haveSqlite) sqlite("CREATE TABLE k(key TEXT);\n.mode csv\n.import keys.csv k\n");
  for (int run = 0; run < runs; ++run) {
    add(ours, steps[1], measure([&] { w.indexOn("FNAME", fnameKey, "LIST"); }));
    if (haveSqlite)
      add(lite, steps[1], sqlite("DROP INDEX IF EXISTS ix;\nCREATE INDEX ix ON t(fname);\n"));
    duck(duck1, steps[1], "sort", 1);
    duck(duckN, steps[1], "sort", cores);
  }
  for (int run = 0; run < runs; ++run) {
    add(ours, steps[2], measure([&] {
          found = 0;
          for (const auto& k : keys) found += w.seek(Value::chr(k), false);
        }));
    if (haveSqlite) {
      add(lite, steps[2],
          sqlite("SELECT count(*) FROM k WHERE EXISTS (SELECT 1 FROM t WHERE fname = k.key);\n"));
      liteFound = lastNumber(slurp(dir / "peer.out"));
    }
  }
  // Every field of every record read as the evaluator reads a field: the
  // record's bytes asked of the tables once a record, each field decoded
  // from them into a value of its own, reused from record to record (the
  // evaluator keeps one for each field it reads, and the field's place in
  // the record).
  Value v[7];
  struct FieldAt {  // what the evaluator keeps in a field's node
    char type;
    int8_t decimals;
    uint16_t width;
    uint32_t offset;
  } fieldAt[7];
  for (int i = 0; i < 7; ++i)
    fieldAt[i] = {tables->fieldType(1, i), int8_t(tables->fieldDecimals(1, i)),
                  uint16_t(tables->fieldWidth(1, i)), uint32_t(tables->fieldOffset(1, i))};
  auto readAll = [&] {
    for (w.goTop(); !w.eof(); w.skip(1)) {
      const char* rec = tables->place(1).record;
      if (!rec) rec = tables->record(1);
      for (int i = 0; i < 7; ++i) {
        const FieldAt& f = fieldAt[i];
        dbf::decodeAt(f.type, f.width, f.decimals, rec + f.offset, v[i]);
        bytes += v[i].isText() ? v[i].str().size() : 8;
      }
    }
  };
  // The same through a call of the tables for each field (the way taken
  // where an area gives no record bytes).
  auto readEach = [&] {
    for (w.goTop(); !w.eof(); w.skip(1))
      for (int i = 0; i < 7; ++i) {
        tables->readField(1, i, v[i]);
        bytes += v[i].isText() ? v[i].str().size() : 8;
      }
  };
  // The peers' scan as an expression: the sum of the fields' lengths,
  // evaluated record by record.
  Expr lengths = ev.compile("LEN(FNAME)+LEN(SIZE)+8+LEN(COMMENTS)+LEN(DT)+LEN(BBS)+LEN(CATALOG)");
  double lengthSum = 0;
  auto sumLengths = [&] {
    for (w.goTop(); !w.eof(); w.skip(1)) lengthSum += ev.eval(lengths).num();
  };
  const std::string liteSum =
      "SELECT sum(length(fname)+length(size)+length(date)+length(comments)+length(dt)+length(bbs)+length(catalog)) ";
  // The floors of the two scans are timed in the same runs as ours and the
  // peers', each beside them: a read() of the table's file into memory, and
  // the records copied from that memory in index order.
  areas.flushAll();
  const fs::path dbf = dir / "LIST.DBF";
  const uint64_t dbfBytes = fs::file_size(dbf);
  std::string image(dbfBytes, '\0'), copyOut(dbfBytes, '\0');
  auto readFloor = [&] {
    int fd = open(dbf.c_str(), O_RDONLY);
    size_t at = 0;
    ssize_t got;
    while ((got = read(fd, image.data() + at, std::min<size_t>(1 << 20, image.size() - at))) > 0)
      at += size_t(got);
    close(fd);
  };
  readFloor();
  std::vector<uint32_t> indexOrder;
  indexOrder.reserve(size_t(n));
  w.setOrder(1);
  for (w.goTop(); !w.eof(); w.skip(1)) indexOrder.push_back(w.recno());
  const size_t rl = size_t(w.recSize()), hl = size_t(w.headerSize());
  auto orderFloor = [&] {
    char* out = copyOut.data();
    for (uint32_t r : indexOrder) {
      std::memcpy(out, image.data() + hl + size_t(r - 1) * rl, rl);
      out += rl;
    }
  };
  // The scans are cheap beside the rest, so they take more runs.
  const int scanRuns = std::max(runs, 5);
  // Ours and its floor, one after the other, the floor first in every
  // other run: a peer's run may leave the machine slower for a while after
  // it, and that weighs on whichever comes first.
  auto besideFloor = [&](int run, const std::string& step, const std::function<void()>& f,
                         const std::function<void()>& fl) {
    if (run % 2) add(floor, step, measure(fl));
    add(ours, step, measure(f));
    if (run % 2 == 0) add(floor, step, measure(fl));
  };
  for (int run = 0; run < scanRuns; ++run) {
    w.setOrder(1);
    besideFloor(run, steps[3], readAll, orderFloor);
    if (haveSqlite)
      add(lite, steps[3], sqlite(liteSum + "FROM (SELECT * FROM t ORDER BY fname LIMIT -1);\n"));
  }
  // Its cost split: the skip loop alone (the index walked, the records
  // asked for ahead), and with every record's bytes read but no field
  // decoded.
  uint64_t sink = 0;
  for (int run = 0; run < scanRuns; ++run) {
    w.setOrder(1);
    add(ours, steps[8], measure([&] {
          for (w.goTop(); !w.eof(); w.skip(1)) sink += w.recno();
        }));
    add(ours, steps[9], measure([&] {
          for (w.goTop(); !w.eof(); w.skip(1)) {
            const char* rec = tables->record(1);
            for (size_t at = 0; at < size_t(w.recSize()); at += 32) sink += uint8_t(rec[at]);
          }
        }));
  }
  benchmark::DoNotOptimize(sink);
  // How much of the table's mapped view, every record of it read by the
  // scans above, the system maps with large pages.
  const tlbench::LargePages large = tlbench::largePagesOf(table + ".DBF");
  w.setOrder(0);
  for (int run = 0; run < scanRuns; ++run) {
    besideFloor(run, steps[4], readAll, readFloor);
    add(ours, steps[10], measure(readEach));
    add(ours, steps[11], measure(sumLengths));
    if (haveSqlite) add(lite, steps[4], sqlite(liteSum + "FROM t;\n"));
    duck(duck1, steps[4], "scan", 1);
    duck(duckN, steps[4], "scan", cores);
  }
  Expr cond = ev.compile(kCountFor);
  for (int run = 0; run < scanRuns; ++run) {
    // One thread, then every core (the same condition on several threads).
    areas.setScanThreads(1);
    besideFloor(
        run, steps[5],
        [&] { counted = w.count([&] { return ev.test(cond); }, parallelTests(rt, cond)); },
        readFloor);
    areas.setScanThreads(0);
    long all = -1;
    add(ours, steps[6],
        measure([&] { all = w.count([&] { return ev.test(cond); }, parallelTests(rt, cond)); }));
    if (all != counted)
      std::fprintf(stderr, "COUNT FOR on all cores gave %ld, on one %ld\n", all, counted);
    if (haveSqlite) {
      add(lite, steps[5],
          sqlite(std::string("SELECT count(*) FROM t WHERE ") + kSqliteWhere + ";\n"));
      liteCount = lastNumber(slurp(dir / "peer.out"));
    }
    duck(duck1, steps[5], "count", 1);
    duck(duckN, steps[5], "count", cores);
  }
  // --- the other floors
  // The scans' floors again, timed back to back here, away from the peers'
  // runs (a quieter machine than beside them): shown below the table.
  Runs readApart, orderApart;
  for (int run = 0; run < scanRuns; ++run) {
    readApart.s.push_back(measure(readFloor));
    orderApart.s.push_back(measure(orderFloor));
  }
  Runs memcopy;
  for (int run = 0; run < runs; ++run)
    memcopy.s.push_back(measure([&] { std::memcpy(copyOut.data(), image.data(), image.size()); }));
  for (int run = 0; run < runs; ++run) {
    std::vector<std::string> k = names;
    add(floor, steps[1], measure([&] { std::sort(k.begin(), k.end()); }));
  }
  // The same copy with the table's bytes in large pages of memory, as the
  // table's mapped view now mostly is: shown beside the floor, which stays
  // the plain copy from the allocator's memory (small pages, unless the
  // system gives large ones to every allocation).
  Runs floorLarge;
  long floorLargeKb = 0;
  {
    const size_t page = size_t(2) << 20, len = (image.size() + page - 1) / page * page;
    void* m = mmap(nullptr, len + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) {
      char* big =
          reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m) + page - 1) & ~(page - 1));
      (void)madvise(big, len, MADV_HUGEPAGE);
      std::memcpy(big, image.data(), image.size());
      for (int run = 0; run < runs; ++run)
        floorLarge.s.push_back(measure([&] {
          char* out = copyOut.data();
          for (uint32_t r : indexOrder) {
            std::memcpy(out, big + hl + size_t(r - 1) * rl, rl);
            out += rl;
          }
        }));
      floorLargeKb = tlbench::rollupKb("AnonHugePages:");
      munmap(m, len + page);
    }
  }
  // The all-core floor of a condition scan: every core sums the 8-byte
  // words of its share of the table's bytes, mapped and read once before
  // (as our scan's view is), threads started inside the timing as ours are.
  {
    const int fd = open(dbf.c_str(), O_RDONLY);
    void* m = fd >= 0 ? mmap(nullptr, dbfBytes, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (fd >= 0) close(fd);
    if (m != MAP_FAILED) {
      const uint64_t* words = static_cast<const uint64_t*>(m);
      const size_t nw = dbfBytes / 8;
      volatile uint64_t sink = 0;
      auto sumAll = [&] {
        std::vector<uint64_t> part(cores);
        std::vector<std::thread> pool;
        for (unsigned k = 0; k < cores; ++k)
          pool.emplace_back([&, k] {
            uint64_t sum = 0;
            for (size_t i = nw * k / cores, e = nw * (k + 1) / cores; i < e; ++i) sum += words[i];
            part[k] = sum;
          });
        for (auto& t : pool) t.join();
        for (uint64_t x : part) sink = sink + x;
      };
      sumAll();
      for (int run = 0; run < runs; ++run) add(floor, steps[6], measure(sumAll));
      munmap(m, dbfBytes);
    }
  }
  if (floor[steps[6]].empty()) floor[steps[6]] = floor[steps[4]];
  floor[steps[8]] = floor[steps[9]] = floor[steps[3]];
  floor[steps[10]] = floor[steps[11]] = floor[steps[4]];
  // The peers' scan is their sum of lengths.
  lite[steps[11]] = lite[steps[4]];
  duck1[steps[11]] = duck1[steps[4]];
  duckN[steps[11]] = duckN[steps[4]];
  // The peers' counts stand beside both of ours.
  lite[steps[6]] = lite[steps[5]];
  duck1[steps[6]] = duck1[steps[5]];
  duckN[steps[6]] = duckN[steps[5]];

  // --- PACK last: it changes the table.
  for (int run = 0; run < runs; ++run) {
    w.setOrder(0);
    w.deleteAll([&w]() { return w.recno() % 10 == 0; });
    w.setOrder(1);
    add(ours, steps[7], measure([&] { w.pack(); }));
    if (haveSqlite) {
      sqlite("UPDATE t SET size = 'x' WHERE rowid % 10 = 0;\n");
      add(lite, steps[7], sqlite("DELETE FROM t WHERE size = 'x';\nVACUUM;\n"));
    }
  }

  // --- the table
  std::printf(
      "%ld records of the list layout (table %.0f MB) in %s, %d runs, %u cores, load average %s\n",
      n, double(dbfBytes) / 1e6, dir.string().c_str(), runs, cores,
      slurp("/proc/loadavg").substr(0, 14).c_str());
  std::printf("ratios are ours / theirs, by the medians; times in seconds, min / median\n");
  std::printf("%-24s %17s %8s | %-22s | %-22s | %-22s | %-22s\n", "step", "tollery", "peak MB",
              "sqlite3", "DuckDB 1 thread",
              ("DuckDB " + std::to_string(cores) + " threads").c_str(), "floor");
  auto cell = [&](const std::string& step, std::map<std::string, Runs>& m) {
    char buf[64];
    if (!m.count(step) || m[step].empty()) return std::string("-");
    double ratio = ours[step].median() / m[step].median();
    std::snprintf(buf, sizeof buf, "%.3f/%.3f %5.2fx", m[step].min(), m[step].median(), ratio);
    return std::string(buf);
  };
  for (size_t i : shown) {
    const std::string& step = steps[i];
    Runs& o = ours[step];
    std::printf("%-24s %8.3f/%8.3f %8.0f | %-22s | %-22s | %-22s | %-22s\n", step.c_str(), o.min(),
                o.median(), double(o.peakKb()) / 1024, cell(step, lite).c_str(),
                cell(step, duck1).c_str(), cell(step, duckN).c_str(), cell(step, floor).c_str());
  }
  std::printf(
      "floors: read() of the table for the natural scan and COUNT FOR, all cores summing the "
      "mapped table's words for COUNT FOR on all cores, a memory copy of the table %.3f s, "
      "std::sort of the names, the records copied in index order from memory\n",
      memcopy.median());
  std::printf("table mapped in large pages: %.0f MB of %.0f MB (after the index-order scans)\n",
              double(large.pmdKb) / 1024, double(large.sizeKb) / 1024);
  if (!floorLarge.empty() && !floor[steps[3]].empty())
    std::printf(
        "the index-order floor from a copy in large pages (%.0f MB of them): %.3f/%.3f s, "
        "scan, index order %.2fx that\n",
        double(floorLargeKb) / 1024, floorLarge.min(), floorLarge.median(),
        ours[steps[3]].median() / floorLarge.median());
  std::printf(
      "the scans' floors timed apart, back to back after the scans: read() %.3f/%.3f s "
      "(natural order %.2fx that, COUNT FOR %.2fx), index-order copy %.3f/%.3f s "
      "(index order %.2fx that)\n",
      readApart.min(), readApart.median(), ours[steps[4]].median() / readApart.median(),
      ours[steps[5]].median() / readApart.median(), orderApart.min(), orderApart.median(),
      ours[steps[3]].median() / orderApart.median());
  if (std::getenv("TL_BENCH_SAMPLES")) {
    // Every run's time, in the order of the runs (ours, then the floor's).
    for (size_t i : shown) {
      std::printf("samples %-22s", steps[i].c_str());
      for (const Sample& x : ours[steps[i]].s) std::printf(" %.3f", x.seconds);
      if (floor.count(steps[i])) {
        std::printf(" | floor");
        for (const Sample& x : floor[steps[i]].s) std::printf(" %.3f", x.seconds);
      }
      std::printf("\n");
    }
  }
  if (!duckN[steps[6]].empty() && !floor[steps[6]].empty())
    std::printf("the all-core floor is %.2fx DuckDB's all-core COUNT FOR\n",
                floor[steps[6]].median() / duckN[steps[6]].median());
  std::printf(
      "INDEX ON: %.1f bytes of peak memory a key; peer peaks (MB): sqlite3 %.0f, DuckDB %.0f / %.0f\n",
      double(ours[steps[1]].peakKb()) * 1024 / double(n), double(lite[steps[0]].peakKb()) / 1024,
      double(duck1[steps[0]].peakKb()) / 1024, double(duckN[steps[0]].peakKb()) / 1024);
  std::printf(
      "checks: loaded %ld, SEEK found %ld of %zu (sqlite3 %ld), COUNT FOR %ld (sqlite3 %ld, DuckDB %ld), %zu bytes read, lengths %.0f\n",
      loaded, found, keys.size(), liteFound, counted, liteCount, duckCount, bytes, lengthSum);
  if (!haveSqlite) std::printf("(sqlite3 not found: its column is empty)\n");
  if (!haveDuck)
    std::printf(
        "(DuckDB not installed in TL_BENCH_PEERS: its columns are empty; `make bench` installs it)\n");
  areas.closeAll();
  host.reset();
  if (!d) fs::remove_all(dir);
  return 0;
}
