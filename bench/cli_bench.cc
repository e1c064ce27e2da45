// The command line's bulk jobs beside the usual tools, in one run:
//   - load: LISTINGS generated listings of LINES lines each (FILES.BBS lines
//     with continuation lines) into one database with --layout auto, beside
//     awk splitting the same lines into fields; peak memory at a tenth of
//     the listings and at all of them, to show it does not grow with them,
//     split into heap (anonymous pages) and mapped file pages; and beside
//     the time the disk takes to write and sync as many bytes as the load
//     writes, the part of the load no reading of the listings can save;
//   - export of a 1,000,000-record list table to CSV beside `sqlite3 -csv`
//     selecting the same rows from an SQLite copy, and to SQLite beside
//     sqlite3's own `.import` of that CSV.
// Every step runs RUNS times (TL_CLI_BENCH_RUNS, default 3), ours and the
// peer's in turn, and shows the least and the median time; the ratios are
// of those. The figures swing with the machine's load: compare ratios from
// one run only.
// The program under test is the `tollery` beside this benchmark's folder.
// TL_CLI_BENCH_LISTINGS and TL_CLI_BENCH_LINES change the size (default
// 10 x 200,000; `make bench-cli-full` runs the full 100 x 200,000, about
// 5 GB of scratch files); TL_CLI_BENCH_DIR the scratch folder (default /tmp).
#include <fcntl.h>
#include <signal.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

long envNumber(const char* name, long dflt) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : dflt;
}

// One listing: FILES.BBS lines, every fourth entry with two continuation lines.
void writeListing(const fs::path& p, long lines, long seed) {
  std::ofstream out(p, std::ios::binary);
  std::string buf;
  char line[160];
  long n = 0, k = seed * 1000003;
  while (n < lines) {
    ++k;
    std::snprintf(
        line, sizeof line,
        "F%07ld.ZIP  %7ld %02ld-%02ld-%02ld Program number %ld of the bench, a packer\r\n",
        k % 10000000, 1000 + (k * 7919) % 900000, 1 + k % 12, 1 + k % 28, 80 + k % 15, k);
    buf += line;
    ++n;
    if (k % 4 == 0 && n + 2 <= lines) {
      buf += "                              | continued: needs 640K and a hard disk\r\n";
      buf += "                              | shareware, register for the manual\r\n";
      n += 2;
    }
    if (buf.size() > (1 << 20)) {
      out << buf;
      buf.clear();
    }
  }
  out << buf;
}

// One run of a child program: its time, its largest resident set, and the
// largest heap (RssAnon) and mapped file pages (RssFile) seen while it ran.
struct Run {
  double seconds = -1;
  long peakKb = 0, anonKb = 0, fileKb = 0;
};

// The kB figures of /proc/PID/status for `anon` and `file`.
void sampleStatus(pid_t pid, long* anon, long* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    long v = 0;
    if (std::sscanf(line.c_str(), "RssAnon: %ld", &v) == 1) *anon = std::max(*anon, v);
    if (std::sscanf(line.c_str(), "RssFile: %ld", &v) == 1) *file = std::max(*file, v);
  }
}

// Runs argv in `dir` (stdin from `input` when given, stdout to `output`),
// sampling its memory every few milliseconds.
Run runSampled(const fs::path& dir, const std::vector<std::string>& argv,
               const std::string& input = "", const std::string& output = "/dev/null") {
  // What earlier steps wrote goes to the disk first, so that its writing
  // is not billed to this step.
  ::sync();
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = tlbench::startChild(dir, argv, input, output);
  Run r;
  int status = 0;
  struct rusage ru {};
  for (;;) {
    sampleStatus(pid, &r.anonKb, &r.fileKb);
    const pid_t done = wait4(pid, &status, WNOHANG, &ru);
    if (done == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (!tlbench::childSucceeded(status, argv[0])) return r;
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.peakKb = ru.ru_maxrss;
  return r;
}

// The runs of one step: least and median time, the largest memory figures.
struct Step {
  std::string name;
  std::vector<Run> runs;
  bool failed() const {
    for (const Run& r : runs)
      if (r.seconds < 0) return true;
    return runs.empty();
  }
  double least() const {
    double m = 1e30;
    for (const Run& r : runs) m = std::min(m, r.seconds);
    return m;
  }
  double median() const {
    std::vector<double> t;
    for (const Run& r : runs) t.push_back(r.seconds);
    std::sort(t.begin(), t.end());
    return t.empty()      ? 0
           : t.size() % 2 ? t[t.size() / 2]
                          : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  }
  long most(long Run::*f) const {
    long m = 0;
    for (const Run& r : runs) m = std::max(m, r.*f);
    return m;
  }
};

void printHeader(const char* title) {
  std::printf("\n");
  if (*title) std::printf("%s\n", title);
  std::printf("%-34s %8s %8s %9s %9s %9s\n", "", "least s", "median s", "peak MB", "heap MB",
              "file MB");
}

void print(const Step& s) {
  if (s.failed()) {
    std::printf("%-34s   failed\n", s.name.c_str());
    return;
  }
  std::printf("%-34s %8.2f %8.2f %9.1f %9.1f %9.1f\n", s.name.c_str(), s.least(), s.median(),
              s.most(&Run::peakKb) / 1024.0, s.most(&Run::anonKb) / 1024.0,
              s.most(&Run::fileKb) / 1024.0);
}

void ratio(const char* name, const Step& ours, const Step& peer) {
  if (ours.failed() || peer.failed()) return;
  std::printf("%-34s %7.2fx %7.2fx\n", name, ours.least() / peer.least(),
              ours.median() / peer.median());
}

}  // namespace

int main(int, char** argv) {
  const fs::path tollery = fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "tollery";
  if (!fs::exists(tollery)) {
    std::fprintf(stderr, "no %s\n", tollery.c_str());
    return 1;
  }
  const long listings = envNumber("TL_CLI_BENCH_LISTINGS", 10);
  const long lines = envNumber("TL_CLI_BENCH_LINES", 200000);
  const long runs = std::max(1L, envNumber("TL_CLI_BENCH_RUNS", 3));
  const fs::path base = std::getenv("TL_CLI_BENCH_DIR") ? std::getenv("TL_CLI_BENCH_DIR") : "/tmp";
  const fs::path dir = base / ("tollery-cli-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::string> names;
  for (long i = 0; i < listings; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "L%03ld.TXT", i);
    writeListing(dir / n, lines, i);
    names.push_back(n);
  }
  const bool haveSqlite = std::system("sqlite3 -version > /dev/null 2>&1") == 0;
  auto removeDb = [&](const std::string& db) {
    for (const char* ext : {".dbf", ".dbt", ".NTX"}) fs::remove(dir / (db + ext));
  };

  // Each load writes a new database, removed again before the next.
  uint64_t loadBytes = 0;  // what the last load wrote
  auto load = [&](size_t count) {
    std::vector<std::string> a = {tollery.string(), "load"};
    a.insert(a.end(), names.begin(), names.begin() + static_cast<long>(count));
    for (const char* s : {"--db", "RUN", "--rate", "9600", "--layout", "auto"}) a.push_back(s);
    const Run r = runSampled(dir, a);
    uint64_t bytes = 0;
    for (const char* ext : {".dbf", ".dbt", ".NTX"}) {
      std::error_code ec;
      const auto n = fs::file_size(dir / ("RUN" + std::string(ext)), ec);
      if (!ec) bytes += n;
    }
    loadBytes = bytes;
    removeDb("RUN");
    return r;
  };
  // The disk's part: writing as many bytes as the whole load writes, in
  // 1 MB writes, and syncing them, as the load must before it renames its
  // files into place.
  auto diskFloor = [&] {
    Run r;
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    const fs::path p = dir / "FLOOR.BIN";
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return r;
    std::string block(1 << 20, 'x');
    bool ok = true;
    for (uint64_t done = 0; ok && done < loadBytes; done += block.size())
      ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    ok = ok && ::fdatasync(fd) == 0;
    close(fd);
    fs::remove(p);
    if (ok)
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
  };
  auto awk = [&](size_t count) {
    std::vector<std::string> a = {"awk",
                                  "{ name = $1; size = $2; date = $3; n++ } END { print n }"};
    a.insert(a.end(), names.begin(), names.begin() + static_cast<long>(count));
    return runSampled(dir, a);
  };
  const size_t tenth = std::max<size_t>(1, names.size() / 10);
  Step small{"tollery load, " + std::to_string(tenth) + " listings", {}};
  Step whole{"tollery load, " + std::to_string(names.size()) + " listings", {}};
  Step awkWhole{"awk splitting the same lines", {}};
  Step floor{"writing and syncing as many bytes", {}};
  for (long i = 0; i < runs; ++i) {
    small.runs.push_back(load(tenth));
    whole.runs.push_back(load(names.size()));
    awkWhole.runs.push_back(awk(names.size()));
    floor.runs.push_back(diskFloor());
  }
  printHeader(("load --layout auto, " + std::to_string(listings) + " listings x " +
               std::to_string(lines) + " lines, " + std::to_string(runs) + " runs")
                  .c_str());
  print(small);
  print(whole);
  print(awkWhole);
  print(floor);
  std::printf("%-34s %8s %8s\n", "", "least", "median");
  ratio("tollery / awk", whole, awkWhole);
  ratio("tollery / writing its bytes", whole, floor);

  // The 1,000,000-record table, loaded from one listing of that many entries.
  const long exportRecords = envNumber("TL_CLI_BENCH_RECORDS", 1000000);
  {
    std::ofstream out(dir / "EXPORT.TXT", std::ios::binary);
    char line[160];
    for (long k = 0; k < exportRecords; ++k) {
      std::snprintf(
          line, sizeof line,
          "E%07ld.ZIP  %7ld %02ld-%02ld-%02ld Exported program %ld, \"quoted\", and more\r\n", k,
          1000 + (k * 7919) % 900000, 1 + k % 12, 1 + k % 28, 80 + k % 15, k);
      out << line;
    }
  }
  if (runSampled(dir, {tollery.string(), "load", "EXPORT.TXT", "--db", "MILLION", "--rate", "9600"})
          .seconds < 0)
    return 1;
  Step csv{"tollery export --format csv", {}}, sq{"tollery export --format sqlite", {}};
  Step selectCsv{"sqlite3 -csv SELECT * (copy)", {}}, import{"sqlite3 .import of the CSV", {}};
  if (haveSqlite) {
    // The SQLite copy the CSV peer reads from (not timed), from our CSV.
    runSampled(dir,
               {tollery.string(), "export", "MILLION", "--format", "csv", "--out", "ours.csv"});
    { std::ofstream(dir / "copy.sql") << ".import --csv ours.csv MILLION\n"; }
    runSampled(dir, {"sqlite3", "copy.db"}, (dir / "copy.sql").string());
  }
  for (long i = 0; i < runs; ++i) {
    fs::remove(dir / "ours.csv");
    fs::remove(dir / "ours.db");
    csv.runs.push_back(runSampled(dir, {tollery.string(), "export", "MILLION", "--format", "csv",
                                        "--out", "ours.csv"}));
    sq.runs.push_back(runSampled(dir, {tollery.string(), "export", "MILLION", "--format", "sqlite",
                                       "--out", "ours.db"}));
    if (!haveSqlite) continue;
    selectCsv.runs.push_back(
        runSampled(dir, {"sqlite3", "-csv", "-header", "copy.db", "SELECT * FROM MILLION"}, "",
                   (dir / "peer.csv").string()));
    fs::remove(dir / "imported.db");
    import.runs.push_back(runSampled(dir, {"sqlite3", "imported.db"}, (dir / "copy.sql").string()));
  }
  printHeader(("export of " + std::to_string(exportRecords) + " records").c_str());
  print(csv);
  print(sq);
  if (haveSqlite) {
    print(selectCsv);
    print(import);
    std::printf("%-34s %8s %8s\n", "", "least", "median");
    ratio("csv: tollery / sqlite3 -csv", csv, selectCsv);
    ratio("sqlite: tollery / sqlite3 .import", sq, import);
  } else {
    std::printf("(sqlite3 not found: its rows stay empty)\n");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
