// The command line's bulk jobs beside the usual tools, in one run:
//   - load: LISTINGS generated listings of LINES lines each (FILES.BBS lines
//     with continuation lines) into one database with --layout auto, beside
//     awk splitting the same lines into fields; peak memory at a tenth of
//     the listings and at all of them, to show it does not grow with them;
//   - export of a 1,000,000-record list table to CSV beside `sqlite3 -csv`
//     selecting the same rows from an SQLite copy, and to SQLite beside
//     sqlite3's own `.import` of that CSV.
// The program under test is the `tollery` beside this benchmark's folder.
// TL_CLI_BENCH_LISTINGS and TL_CLI_BENCH_LINES change the size (default
// 10 x 200,000; `make bench-cli-full` runs the full 100 x 200,000, about
// 5 GB of scratch files); TL_CLI_BENCH_DIR the scratch folder (default /tmp).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

using tlbench::runChild;
using tlbench::Sample;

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

}  // namespace

int main(int, char** argv) {
  const fs::path tollery = fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "tollery";
  if (!fs::exists(tollery)) {
    std::fprintf(stderr, "no %s\n", tollery.c_str());
    return 1;
  }
  const long listings = envNumber("TL_CLI_BENCH_LISTINGS", 10);
  const long lines = envNumber("TL_CLI_BENCH_LINES", 200000);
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

  auto load = [&](size_t count, const char* db) {
    std::vector<std::string> a = {tollery.string(), "load"};
    a.insert(a.end(), names.begin(), names.begin() + static_cast<long>(count));
    for (const char* s : {"--db", db, "--rate", "9600", "--layout", "auto"}) a.push_back(s);
    return runChild(dir, a);
  };
  auto awk = [&](size_t count) {
    std::vector<std::string> a = {"awk",
                                  "{ name = $1; size = $2; date = $3; n++ } END { print n }"};
    a.insert(a.end(), names.begin(), names.begin() + static_cast<long>(count));
    return runChild(dir, a);
  };
  const size_t tenth = std::max<size_t>(1, names.size() / 10);
  std::printf("load --layout auto, %ld listings x %ld lines\n", listings, lines);
  std::printf("%-34s %10s %10s\n", "", "seconds", "peak MB");
  const Sample small = load(tenth, "SMALL");
  const Sample whole = load(names.size(), "WHOLE");
  const Sample awkWhole = awk(names.size());
  std::printf("%-34s %10.2f %10.1f\n",
              ("tollery load, " + std::to_string(tenth) + " listings").c_str(), small.seconds,
              small.peakKb / 1024.0);
  std::printf("%-34s %10.2f %10.1f\n",
              ("tollery load, " + std::to_string(names.size()) + " listings").c_str(),
              whole.seconds, whole.peakKb / 1024.0);
  std::printf("%-34s %10.2f %10.1f\n", "awk splitting the same lines", awkWhole.seconds,
              awkWhole.peakKb / 1024.0);
  if (awkWhole.seconds > 0)
    std::printf("%-34s %10.2fx\n", "tollery / awk", whole.seconds / awkWhole.seconds);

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
  if (runChild(dir, {tollery.string(), "load", "EXPORT.TXT", "--db", "MILLION", "--rate", "9600"})
          .seconds < 0)
    return 1;
  std::printf("\nexport of %ld records\n", exportRecords);
  std::printf("%-34s %10s %10s\n", "", "seconds", "peak MB");
  const Sample csv = runChild(dir, {tollery.string(), "export", "MILLION", "--format", "csv",
                                    "--out", "ours.csv"});
  const Sample sq = runChild(dir, {tollery.string(), "export", "MILLION", "--format", "sqlite",
                                   "--out", "ours.db"});
  std::printf("%-34s %10.2f %10.1f\n", "tollery export --format csv", csv.seconds,
              csv.peakKb / 1024.0);
  std::printf("%-34s %10.2f %10.1f\n", "tollery export --format sqlite", sq.seconds,
              sq.peakKb / 1024.0);
  if (haveSqlite) {
    // The SQLite copy the CSV peer reads from (not timed).
    { std::ofstream(dir / "copy.sql") << ".import --csv ours.csv MILLION\n"; }
    runChild(dir, {"sqlite3", "copy.db"}, (dir / "copy.sql").string());
    const Sample selectCsv =
        runChild(dir, {"sqlite3", "-csv", "-header", "copy.db", "SELECT * FROM MILLION"}, "",
                 (dir / "peer.csv").string());
    { std::ofstream(dir / "import.sql") << ".import --csv ours.csv MILLION\n"; }
    const Sample import = runChild(dir, {"sqlite3", "imported.db"}, (dir / "import.sql").string());
    std::printf("%-34s %10.2f %10.1f\n", "sqlite3 -csv SELECT * (copy)", selectCsv.seconds,
                selectCsv.peakKb / 1024.0);
    std::printf("%-34s %10.2f %10.1f\n", "sqlite3 .import of the CSV", import.seconds,
                import.peakKb / 1024.0);
    if (selectCsv.seconds > 0 && import.seconds > 0) {
      std::printf("%-34s %10.2fx\n", "csv: tollery / sqlite3 -csv",
                  csv.seconds / selectCsv.seconds);
      std::printf("%-34s %10.2fx\n", "sqlite: tollery / sqlite3 .import",
                  sq.seconds / import.seconds);
    }
  } else {
    std::printf("(sqlite3 not found: its rows stay empty)\n");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
