// New Index and Global Update on the list table, each beside sqlite3 doing
// the same work on the same rows in the same run (the sqlite3 command-line
// program as its experts run it: one transaction, mmap and a large cache):
//
//   index     New Index on the two-part key FNAME+dtos(DATE), built through
//             the key text as the index builder builds it
//             (sqlite3: CREATE INDEX on the two columns);
//   replace   Global Update of COMMENTS to upper case on the records that
//             match a query, with the FNAME index open, driven through the
//             tool's own keys (sqlite3: UPDATE ... WHERE with its index).
//
// Each step runs three times; min and median are reported.
//
//   ndxrep_bench [records]   (default 1000000, or TL_BENCH_RECORDS;
//                             TL_BENCH_DIR picks the directory)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench_common.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/globrep.h"
#include "ui/term.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"

namespace fs = std::filesystem;

namespace {

using tlbench::seconds;

constexpr const char* kPragmas =
    "PRAGMA mmap_size=4294967296;\nPRAGMA cache_size=-2000000;\nPRAGMA threads=4;\n";

double sqlite(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "step.sql") << kPragmas << script;
  const std::string cmd =
      "cd '" + dir.string() + "' && sqlite3 bench.sqlite < step.sql > /dev/null";
  int rc = 0;
  const double s = seconds([&] { rc = std::system(cmd.c_str()); });
  return rc == 0 ? s : -1;
}

struct Figures {
  double min = 0, median = 0;
};
Figures runs(const std::function<double()>& once) {
  std::vector<double> t;
  for (int i = 0; i < 3; ++i) t.push_back(once());
  std::sort(t.begin(), t.end());
  return {t.front(), t[1]};
}

std::string fname(long r) {
  char b[16];
  std::snprintf(b, sizeof b, "F%07ld.%s", (r * 7919) % 10000000, r % 2 ? "ZIP" : "ARC");
  return b;
}
std::string date(long r) {
  char b[16];
  std::snprintf(b, sizeof b, "19%02ld%02ld%02ld", 80 + r % 15, 1 + r % 12, 1 + r % 28);
  return b;
}

void writeList(const fs::path& dir, long n) {
  xbase::DbfHeader h;
  h.fields = {{"FNAME", 'C', 12, 0},    {"SIZE", 'C', 7, 0}, {"DATE", 'D', 8, 0},
              {"COMMENTS", 'C', 52, 0}, {"DT", 'C', 5, 0},   {"BBS", 'C', 2, 0},
              {"CATALOG", 'C', 15, 0}};
  h.version = 0x03;
  h.year = 2026, h.month = 1, h.day = 2;
  h.recordCount = uint32_t(n);
  h.headerLength = uint16_t(32 + 32 * h.fields.size() + 1);
  h.recordLength = 102;
  std::ofstream out(dir / "LIST.DBF", std::ios::binary);
  std::ofstream csv(dir / "list.csv");
  out << xbase::dbf::encodeHeader(h);
  std::string chunk;
  const char* comment = "a file of the listing, its description as loaded";
  for (long r = 1; r <= n; ++r) {
    std::string rec(102, ' ');
    const std::string f = fname(r), d = date(r);
    std::memcpy(&rec[1], f.data(), f.size());
    std::memcpy(&rec[20], d.data(), 8);
    std::memcpy(&rec[28], comment, std::strlen(comment));
    chunk += rec;
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
    csv << f << ",," << d << ",\"" << comment << "\",,,\n";
  }
  out << chunk << char(0x1A);
}

void line(const char* what, const Figures& ours, const Figures& lite) {
  std::printf("%-44s min %7.3f s  median %7.3f s", what, ours.min, ours.median);
  if (lite.min > 0)
    std::printf("   sqlite3 min %7.3f s  median %7.3f s   ratio %.2f", lite.min, lite.median,
                ours.min / lite.min);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  long n = tlbench::records(argc, argv, 1000000);
  const char* d = std::getenv("TL_BENCH_DIR");
  const fs::path dir =
      d ? fs::path(d) : fs::temp_directory_path() / ("tl_ndxrep_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  writeList(dir, n);
  const bool haveSqlite = std::system("sqlite3 -version > /dev/null 2>&1") == 0;
  if (haveSqlite) {
    sqlite(dir,
           "CREATE TABLE list(fname TEXT, size TEXT, date TEXT, comments TEXT, dt TEXT, bbs TEXT,"
           " catalog TEXT);\n.mode csv\n.import list.csv list\n"
           "CREATE INDEX byname ON list(fname);\n");
  }
  std::printf("%ld records in %s\n", n, dir.string().c_str());

  tltest::Session session(tltest::SessionOptions(tl::installShell, {}, dir.string()));
  xbase::Host* host = &session.host();
  xbase::Runtime& rt = host->rt();
  rt.areas->select(1);
  rt.areas->use("LIST.DBF");
  xbase::WorkArea& wa = rt.areas->current();

  // New Index on FNAME+dtos(DATE).
  const std::string key = "FNAME+dtos(DATE)";
  const xbase::Expr e = rt.eval->compile(key);
  const Figures index = runs([&] {
    return seconds([&] {
      wa.indexOn(
          key, [&] { return rt.eval->eval(e); }, "BYBOTH.NTX");
    });
  });
  const Figures liteIndex = haveSqlite ? runs([&] {
    return sqlite(dir,
                  "BEGIN;\nDROP INDEX IF EXISTS byboth;\nCREATE INDEX byboth ON "
                  "list(fname, date);\nCOMMIT;\n");
  })
                                       : Figures{};
  line("New Index FNAME+dtos(DATE)", index, liteIndex);

  // Global Update: COMMENTS to upper case on the .ZIP files, FNAME index open.
  wa.indexOn(
      "FNAME", [&] { return wa.get("FNAME"); }, "LIST.NTX");
  tl::ensureColourScheme(rt);  // as at start-up: making the scheme clears the query
  rt.vars->declarePublic("QUERY_EXP") = xbase::Value::chr("(RIGHT(TRIM(FNAME),3)==\"ZIP\")");
  const Figures replace = runs([&] {
    host->feed(
        "{Enter}{Down}{Down}{Down}{Enter}{Down}{Enter}{Down}{Down}{Enter}{Down}{Enter}nyx{Esc}");
    return seconds([&] { tl::globRep(rt); });
  });
  const Figures liteReplace = haveSqlite ? runs([&] {
    return sqlite(dir,
                  "BEGIN;\nUPDATE list SET comments=upper(comments) WHERE fname LIKE "
                  "'%.ZIP';\nCOMMIT;\n");
  })
                                         : Figures{};
  line("Global Update COMMENTS upper, query matches", replace, liteReplace);
  rt.areas->closeAll();
  if (!d) fs::remove_all(dir);
  return 0;
}
