// The record tools on a list table of 1,000,000 records, run as the user
// runs them (the headless terminal types the keys): a locate that finds
// nothing and so reads the whole table, a "Sum all records" tally, and a
// want list of 200 tagged records. The locate and the tally stand beside
// sqlite3 doing the same work on the same data in the same run.
//
//   tools_bench [records]    (default 1000000, or TL_BENCH_RECORDS; TL_BENCH_DIR
//                             picks the directory; --flags are ignored)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "bench_common.h"
#include "maint/tally.h"
#include "maint/wantlist.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/locate.h"
#include "xbase/dbf/workarea.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"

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

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double sqlite(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "step.sql") << script;
  std::string cmd = "cd '" + dir.string() + "' && sqlite3 bench.sqlite < step.sql > /dev/null";
  double t = seconds([&] {
    if (std::system(cmd.c_str()) != 0) t = -1;
  });
  return t;
}

// Every step must use up its keys: a key left over means the dialog took
// another way than the one timed.
void checkKeys(Host& host, const char* step) {
  if (host.headlessBackend()->remaining() != 0)
    std::printf("  (%s left %zu keys unused)\n", step, host.headlessBackend()->remaining());
}

void line(const char* what, double ours, double lite) {
  if (lite >= 0) std::printf("%-34s %9.3f s %9.3f s %7.2fx\n", what, ours, lite, ours / lite);
  else std::printf("%-34s %9.3f s %11s\n", what, ours, "-");
}

}  // namespace

int main(int argc, char** argv) {
  long n = tlbench::records(argc, argv, 1000000);
  const char* d = std::getenv("TL_BENCH_DIR");
  fs::path dir =
      d ? fs::path(d) : fs::temp_directory_path() / ("tl_tools_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const bool haveSqlite = std::system("sqlite3 -version > /dev/null 2>&1") == 0;

  auto session =
      std::make_unique<tltest::Session>(tltest::SessionOptions(tl::installShell, {}, dir.string()));
  Host* host = &session->host();
  Runtime& rt = host->rt();
  WorkAreas& areas = *rt.areas;

  // The table, and the same data as CSV for sqlite3.
  {
    static const char* words[] = {"the",   "best",    "utility",   "for",    "your",
                                  "modem", "version", "shareware", "game",   "with",
                                  "docs",  "new",     "fast",      "archive"};
    Rng r;
    std::ofstream csv(dir / "data.csv");
    areas.create("LIST", {{"FNAME", 'C', 12, 0},
                          {"SIZE", 'C', 7, 0},
                          {"DATE", 'D', 8, 0},
                          {"COMMENTS", 'C', 52, 0},
                          {"DT", 'C', 5, 0},
                          {"BBS", 'C', 2, 0},
                          {"CATALOG", 'C', 15, 0},
                          {"NOTES", 'M', 10, 0}});
    areas.use("LIST");
    WorkArea& w = areas.current();
    for (long i = 0; i < n; ++i) {
      std::string fname;
      for (int k = 3 + r.below(6); k > 0; --k) fname += char('A' + r.below(26));
      fname += ".ZIP";
      std::string comments;
      while (comments.size() < 30)
        comments += std::string(comments.empty() ? "" : " ") + words[r.below(14)];
      char dt[8];
      std::snprintf(dt, sizeof dt, "%02d:%02d", r.below(60), r.below(60));
      w.appendBlank();
      w.put(0, Value::chr(fname));
      w.put(3, Value::chr(comments));
      w.put(4, Value::chr(dt));
      csv << '"' << fname << "\",\"" << comments << "\",\"" << dt << "\"\n";
    }
    w.indexOn(
        "FNAME", [&w] { return w.get(0); }, "LIST");
    areas.flushAll();
  }
  if (haveSqlite) {
    fs::remove(dir / "bench.sqlite");
    sqlite(dir,
           "CREATE TABLE t(fname TEXT, comments TEXT, dt TEXT);\n.mode csv\n.import data.csv t\n");
  }
  std::printf("%ld records of the list layout in %s\n", n, dir.string().c_str());
  std::printf("%-34s %11s %11s %8s\n", "step", "tollery", "sqlite3", "ratio");

  WorkArea& w = areas.current();
  w.setOrder(0);
  w.goTop();

  // The floor: the same walk over the table reading nothing but the records.
  long walked = 0;
  double walk = seconds([&] {
    for (w.goTop(); !w.eof(); w.skip(1)) ++walked;
  });
  w.goTop();
  line("walk of every record (the floor)", walk, -1);

  // 1. Locate: Field Contents Match, COMMENTS, "$ contains", a text no record
  // holds; the dialog reads every record and says "No match found...".
  host->feed(
      "{Enter}{Down}{Down}{Down}{Enter}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}"
      "NOWHERE{Enter}{Pause 1}{Enter}");
  double locate = seconds([&] { tl::searchMe(rt); });
  double liteInstr =
      haveSqlite ? sqlite(dir, "SELECT count(*) FROM t WHERE instr(comments, 'NOWHERE') > 0;\n")
                 : -1;
  double liteLike =
      haveSqlite ? sqlite(dir, "SELECT count(*) FROM t WHERE comments LIKE '%NOWHERE%';\n") : -1;
  checkKeys(*host, "locate");
  if (w.recno() != 1) std::printf("  (locate moved to record %u)\n", w.recno());
  line("locate, no match (vs instr)", locate, liteInstr);
  line("locate, no match (vs LIKE)", locate, liteLike);

  // 2. Tally: "Sum all records", the result box, EXIT.
  host->feed("{Down}{Enter}{Pause 1}{Enter}{Down}{Down}{Enter}");
  double tally = seconds([&] { tl::sumDt(rt); });
  double liteSum =
      haveSqlite ? sqlite(dir,
                          "SELECT sum(CAST(substr(dt, 1, instr(dt, ':') - 1) AS INTEGER) * 60 + "
                          "CAST(substr(dt, instr(dt, ':') + 1) AS INTEGER)) FROM t;\n")
                 : -1;
  checkKeys(*host, "tally");
  line("tally, Sum all records", tally, liteSum);

  // 3. Want list of 200 tags in index order (tagging included).
  w.setOrder(1);
  w.goTop();
  std::string keys = "WANT{Enter}";
  for (int i = 0; i < 200; ++i) keys += " {Down}{Down}";
  host->feed(keys + "{Esc}");
  double want = seconds([&] { tl::fList(rt); });
  checkKeys(*host, "want list");
  if (fs::file_size(dir / "WANT.txt") != 200 * 14)
    std::printf("  (the want list is not 200 lines)\n");
  line("want list, 200 tags (goal < 0.050 s)", want, -1);

  areas.closeAll();
  session.reset();
  if (!d) fs::remove_all(dir);
  return 0;
}
