// Moving records between tables, each step beside the same work done by the
// sqlite3 command-line program on the same data in the same run:
//
//   append   Add Records from a table of other types: two fields converted
//            (a number into text, a logical into text), the rest copied
//            (sqlite3: INSERT ... SELECT with the two conversions);
//   modify   the structure editor adding a field to the list table, which
//            rewrites the table (sqlite3: CREATE TABLE ... AS SELECT);
//   copy     Copy Records, all records in index order with their memos,
//            beside copying the table and memo files (the I/O floor; the
//            aim is within 3x of it). The copy puts its files on the disk
//            (sync) before renaming them into place; the floor does not.
//
//   transfer_bench [records]   (default 1000000, or TL_BENCH_RECORDS;
//                               TL_BENCH_DIR picks the directory)
#include <fcntl.h>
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

#include "bench_common.h"
#include "support/session.h"
#include "tools/append.h"
#include "tools/exprbuilder.h"
#include "tools/locate.h"
#include "tools/query.h"
#include "tools/structure.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/memo_format.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/runtime/host.h"

namespace fs = std::filesystem;
using xbase::FieldDesc;

namespace {

using tlbench::seconds;

double sqlite(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "step.sql") << script;
  const std::string cmd =
      "cd '" + dir.string() + "' && sqlite3 bench.sqlite < step.sql > /dev/null";
  double s = 0;
  int rc = 0;
  s = seconds([&] { rc = std::system(cmd.c_str()); });
  return rc == 0 ? s : -1;
}

// Copies the files; with `sync`, puts each copy on the disk as well (what
// a copy that must survive a crash before it is renamed into place costs).
double copyFiles(const fs::path& dir, const std::vector<std::string>& names, bool sync = false) {
  return seconds([&] {
    for (const std::string& n : names) {
      const std::string to = (dir / ("COPY_" + n)).string();
      {
        std::ifstream in(dir / n, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        std::vector<char> buf(1 << 20);
        while (in) {
          in.read(buf.data(), std::streamsize(buf.size()));
          out.write(buf.data(), in.gcount());
        }
      }
      if (sync) {
        const int fd = ::open(to.c_str(), O_RDONLY);
        if (fd >= 0) {
          ::fsync(fd);
          ::close(fd);
        }
      }
    }
  });
}

// Writes a table's bytes straight into its file; row(r, rec) fills record r.
void writeTable(const fs::path& file, const std::vector<FieldDesc>& fields, long n,
                const std::function<void(long, char*)>& row) {
  xbase::DbfHeader h;
  h.fields = fields;
  bool memo = false;
  int len = 1;
  for (const FieldDesc& f : fields) {
    len += f.width;
    memo |= f.type == 'M';
  }
  h.version = memo ? xbase::dbf::kVersionMemo : xbase::dbf::kVersionPlain;
  h.year = 2026, h.month = 1, h.day = 2;
  h.recordCount = uint32_t(n);
  h.headerLength = uint16_t(32 + 32 * fields.size() + 1);
  h.recordLength = uint16_t(len);
  std::ofstream out(file, std::ios::binary);
  out << xbase::dbf::encodeHeader(h);
  std::string chunk;
  std::string rec(size_t(len), ' ');
  for (long r = 1; r <= n; ++r) {
    std::memset(rec.data(), ' ', rec.size());
    row(r, rec.data());
    chunk += rec;
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << char(0x1A);
  if (memo) {
    fs::path dbt = file;
    dbt.replace_extension(".DBT");
    std::ofstream(dbt, std::ios::binary) << xbase::dbt::encodeHeader(1);
  }
}

void put(char* rec, int at, const std::string& s) { std::memcpy(rec + at, s.data(), s.size()); }

std::vector<FieldDesc> listLayout() {
  return {{"FNAME", 'C', 12, 0},    {"SIZE", 'C', 7, 0},  {"DATE", 'D', 8, 0},
          {"COMMENTS", 'C', 52, 0}, {"DT", 'C', 5, 0},    {"BBS", 'C', 2, 0},
          {"CATALOG", 'C', 15, 0},  {"NOTES", 'M', 10, 0}};
}

void line(const char* what, double ours, double lite, const char* floorName = nullptr,
          double floor = 0) {
  std::printf("%-40s %9.3f s  sqlite3 %9.3f s", what, ours, lite);
  if (floor > 0) std::printf("  %5.2fx %s", ours / floor, floorName);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  long n = tlbench::records(argc, argv, 1000000);
  const char* d = std::getenv("TL_BENCH_DIR");
  const fs::path dir =
      d ? fs::path(d)
        : fs::temp_directory_path() / ("tl_transfer_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const bool haveSqlite = std::system("sqlite3 -version > /dev/null 2>&1") == 0;

  // The source of the append: the list fields, SIZE a number and BBS a
  // logical. The same rows as CSV for sqlite3.
  auto fname = [](long r) {
    char b[16];
    std::snprintf(b, sizeof b, "F%07ld.ZIP", r % 10000000);
    return std::string(b);
  };
  writeTable(dir / "SOURCE.DBF",
             {{"FNAME", 'C', 12, 0},
              {"SIZE", 'N', 7, 0},
              {"DATE", 'D', 8, 0},
              {"COMMENTS", 'C', 52, 0},
              {"DT", 'C', 5, 0},
              {"BBS", 'L', 1, 0},
              {"CATALOG", 'C', 15, 0}},
             n, [&](long r, char* rec) {
               put(rec, 1, fname(r));
               char size[16];
               std::snprintf(size, sizeof size, "%7ld", (r * 7919) % 2000000);
               put(rec, 13, size);
               put(rec, 20, "19940517");
               put(rec, 28, "A file of the listing, its description as loaded");
               put(rec, 80, "03:12");
               put(rec, 85, r % 3 ? "T" : "F");
               put(rec, 86, "UTILITIES");
             });
  writeTable(dir / "LIST.DBF", listLayout(), 0, [](long, char*) {});
  if (haveSqlite) {
    {
      std::ofstream csv(dir / "source.csv");
      for (long r = 1; r <= n; ++r)
        csv << fname(r) << ',' << (r * 7919) % 2000000 << ",19940517,"
            << "\"A file of the listing, its description as loaded\",03:12," << (r % 3 ? 1 : 0)
            << ",UTILITIES\n";
    }
    sqlite(
        dir,
        "CREATE TABLE source(fname TEXT, size INT, date TEXT, comments TEXT, dt TEXT, bbs INT, catalog TEXT);\n"
        "CREATE TABLE list(fname TEXT, size TEXT, date TEXT, comments TEXT, dt TEXT, bbs TEXT, catalog TEXT, notes TEXT);\n"
        ".mode csv\n.import source.csv source\n");
  }
  std::printf("%ld records in %s\n", n, dir.string().c_str());

  auto session =
      std::make_unique<tltest::Session>(tltest::SessionOptions(nullptr, {}, dir.string()));
  xbase::Host* host = &session->host();
  xbase::Runtime& rt = host->rt();
  tl::registerLocateFunctions(*rt.functions);
  tl::registerQueryFunctions(*rt.functions);
  tl::registerExprBuilder(*rt.functions);

  // 1. Add Records: SOURCE picked, all records; SIZE (N 7 into C 7) becomes
  // STR(SIZE) at once, BBS (L into C 2) asks for its two texts; F10, yes.
  rt.areas->select(1);
  rt.areas->use("LIST.DBF");
  host->feed("{Down}{Enter}{Esc}Y{Enter}N{Enter}{F10}{Enter}");
  const double append = seconds([&] { tl::appendIt(rt); });
  const uint32_t appended = rt.areas->current().lastrec();
  rt.areas->closeAll();
  const double liteAppend =
      haveSqlite ? sqlite(dir,
                          "INSERT INTO list SELECT fname, printf('%7d', size), date, comments, dt, "
                          "CASE WHEN bbs THEN 'Y' ELSE 'N' END, catalog, NULL FROM source;\n")
                 : -1;
  line("append, two fields converted", append, liteAppend);
  if (appended != uint32_t(n)) std::printf("  (appended %u of %ld)\n", appended, n);

  // 2. Modify: one field added to the list table, every record kept.
  std::vector<FieldDesc> wider = listLayout();
  wider.push_back({"ADDED", 'C', 10, 0});
  std::vector<std::string> failure;
  const double modify = seconds([&] { failure = tl::writeStructure(rt, "LIST.DBF", wider, true); });
  const double liteModify =
      haveSqlite ? sqlite(dir, "CREATE TABLE list2 AS SELECT *, NULL AS added FROM list;\n") : -1;
  line("modify, a field added", modify, liteModify);
  if (!failure.empty()) std::printf("  (%s)\n", failure.front().c_str());

  // 3. Copy Records: all records in the order of the default index.
  rt.areas->use("LIST.DBF");
  xbase::WorkArea& wa = rt.areas->current();
  wa.indexOn(
      "FNAME", [&wa] { return wa.get(0); }, "LIST.NTX");
  // The machine may be shared: the best of three runs of each copy.
  auto best = [](const std::function<double()>& f) {
    double b = f();
    for (int i = 0; i < 2; ++i) b = std::min(b, f());
    return b;
  };
  const double floor = best([&] { return copyFiles(dir, {"LIST.DBF", "LIST.DBT"}); });
  const double synced = best([&] { return copyFiles(dir, {"LIST.DBF", "LIST.DBT"}, true); });
  rt.sets.deleted = true;
  long copied = 0;
  const double copy = best([&] { return seconds([&] { copied = wa.copyTo("OUT.DBF"); }); });
  const double liteCopy = haveSqlite
                              ? sqlite(dir,
                                       "CREATE INDEX ix ON list2(fname);\n"
                                       "CREATE TABLE out AS SELECT * FROM list2 ORDER BY fname;\n")
                              : -1;
  line("copy all records, index order", copy, liteCopy, "copying the files", floor);
  std::printf("%-40s %9.3f s  %5.2fx copying and syncing the files (%.3f s)\n", "", copy,
              copy / synced, synced);
  wa.setOrder(0);
  const double natural = best([&] { return seconds([&] { wa.copyTo("OUT2.DBF"); }); });
  line("copy all records, natural order", natural, -1, "copying the files", floor);
  std::printf("%-40s %9.3f s  %5.2fx copying and syncing the files\n", "", natural,
              natural / synced);
  if (copied != n) std::printf("  (copied %ld of %ld)\n", copied, n);
  rt.areas->closeAll();
  session.reset();
  if (!d) fs::remove_all(dir);
  return 0;
}
