// Print Lists to a text file: a report of four columns (name, size, date,
// description) over a list table of 1,000,000 records, written through the
// list builder as the user runs it. Beside it, in the same run and on the
// same records (exported once, not timed): awk printing the same columns
// in the same widths from a tab-separated export, and sqlite3 writing them
// with `.mode column` output from a table loaded from the same export.
//
//   report_bench [records]   (default 1000000, or TL_BENCH_RECORDS)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "bench_common.h"
#include "lists/blddbf.h"
#include "lists/layouts.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/lister.h"
#include "xbase/dbf/workarea.h"
#include "xbase/runtime/host.h"

namespace fs = std::filesystem;
using xbase::Value;

namespace {

using tlbench::seconds;

double shell(const std::string& cmd) {
  int rc = 0;
  const double s = seconds([&] { rc = std::system(cmd.c_str()); });
  return rc == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  long n = tlbench::records(argc, argv, 1000000);
  tltest::Session session(tltest::SessionOptions(tl::installShell));
  xbase::Host* host = &session.host();
  xbase::Runtime& rt = host->rt();
  const fs::path dir = host->workDir();

  // The list table and its export, made once.
  rt.areas->select(1);
  tl::bldDbf(*rt.areas, "LIST.DBF", std::string_view(tl::kLoadFieldList));
  xbase::WorkArea& wa = rt.areas->current();
  {
    std::ofstream tsv(dir / "data.tsv", std::ios::binary);
    char name[32], size[32], desc[80];
    for (long i = 0; i < n; ++i) {
      std::snprintf(name, sizeof name, "F%07ld.ZIP", i);
      std::snprintf(size, sizeof size, "%7ld", (i * 7919) % 9999999);
      std::snprintf(desc, sizeof desc, "Description of file number %ld, version %ld", i, i % 10);
      const int y = 1988 + static_cast<int>(i % 8), m = 1 + static_cast<int>(i % 12),
                d = 1 + static_cast<int>(i % 28);
      wa.appendBlank();
      wa.put(0, Value::chr(name));
      wa.put(1, Value::chr(size));
      wa.put(2, Value::date(xbase::dayFromYmd(y, m, d)));
      wa.put(3, Value::chr(desc));
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%02d", m, d, y % 100);
      tsv << name << '\t' << size << '\t' << date << '\t' << desc << '\n';
    }
  }
  wa.flush();
  wa.goTop();
  const bool haveSqlite = std::system("sqlite3 -version > /dev/null 2>&1") == 0;
  if (haveSqlite) {
    std::ofstream(dir / "load.sql")
        << "create table t(fname text, size text, date text, comments text);\n"
           ".mode tabs\n.import data.tsv t\n";
    std::system(("cd '" + dir.string() + "' && sqlite3 bench.sqlite < load.sql").c_str());
    std::ofstream(dir / "report.sql")
        << ".mode column\n.headers off\n.width 12 7 8 52\n"
           ".output sqlite.txt\nselect fname, size, date, comments from t;\n";
  }

  // Each of the three runs three times, in turn; the best time of each counts.
  double ours = 1e9, awk = 1e9, lite = 1e9;
  for (int round = 0; round < 3; ++round) {
    // Ours: Print Lists > pick the first four fields > Output list > Text
    // File > All Records, the defaults, yes, REPORT.TXT (replaced); then Quit.
    host->feed(
        "P{Enter}{Down}{Enter}{Down}{Enter}{Down}{Enter}{Esc}"
        "OTA{Enter}{Enter}{Enter}YREPORT.TXT{Enter}Q");
    ours = std::min(ours, seconds([&] { tl::lister(rt); }));
    awk = std::min(awk,
                   shell("cd '" + dir.string() +
                         "' && awk -F'\\t' '{ printf \"%-12s %7s %-8s %-52s \\r\\n\", $1, $2, $3, "
                         "$4 }' data.tsv > awk.txt"));
    if (haveSqlite)
      lite =
          std::min(lite, shell("cd '" + dir.string() + "' && sqlite3 bench.sqlite < report.sql"));
  }
  const auto size = [&](const char* f) {
    std::error_code ec;
    return static_cast<double>(fs::file_size(dir / f, ec)) / 1e6;
  };
  std::printf("report of 4 columns over %ld records to a text file\n", n);
  std::printf("  %-10s %8.3f s  %7.1f MB\n", "ours", ours, size("REPORT.TXT"));
  std::printf("  %-10s %8.3f s  %7.1f MB\n", "awk", awk, size("awk.txt"));
  if (haveSqlite) std::printf("  %-10s %8.3f s  %7.1f MB\n", "sqlite3", lite, size("sqlite.txt"));
  return ours > 0 ? 0 : 1;
}
