// Table, index and record-loop timings on a table of the list layout, each
// beside the same work done by the sqlite3 command-line program on the same
// data, and the time to copy the table file (the I/O floor).
//
//   dbf_bench [records]      (default 1000000, or TL_BENCH_RECORDS; TL_BENCH_DIR
//                             picks the directory; --flags are ignored)
//
// Peak memory is the growth of the resident set during the step (the high
// water mark is reset before it through /proc/self/clear_refs).
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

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
  std::string fname, size, comments, dt, bbs, catalog, notes;
  DayNumber date;
};

Row makeRow(Rng& r) {
  static const char* exts[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO", "COM"};
  static const char* cats[] = {"UTILITIES", "GAMES", "GRAPHICS", "COMMUNICATIONS", "TEXT", "BUSINESS", "PROGRAMMING"};
  static const char* words[] = {"the", "best", "utility", "for", "your", "modem", "version", "shareware", "game",
                                "with", "docs", "new", "fast", "archive", "viewer", "editor", "BBS", "door"};
  Row row;
  int len = 3 + r.below(6);
  for (int i = 0; i < len; ++i) row.fname += char('A' + r.below(26));
  row.fname += ".";
  row.fname += exts[r.below(8)];
  row.size = std::to_string(100 + r.below(2000000));
  row.size.insert(0, 7 - row.size.size(), ' ');
  row.date = dayFromYmd(1988 + r.below(8), 1 + r.below(12), 1 + r.below(28));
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
  if (r.below(10) == 0) row.notes = "Downloaded and checked; " + row.comments;
  return row;
}

long rssKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

struct Measure {
  double seconds;
  long peakKb;  // growth of the resident set during the step
};

Measure measure(const std::function<void()>& f) {
  malloc_trim(0);
  long base = rssKb("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  auto t0 = std::chrono::steady_clock::now();
  f();
  auto t1 = std::chrono::steady_clock::now();
  long peak = rssKb("VmHWM:");
  return {std::chrono::duration<double>(t1 - t0).count(), peak - base};
}

double sqlite(const fs::path& dir, const std::string& script) {
  fs::path sql = dir / "step.sql";
  std::ofstream(sql) << script;
  std::string cmd = "cd '" + dir.string() + "' && sqlite3 bench.sqlite < step.sql > /dev/null";
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

double copyFile(const fs::path& from, const fs::path& to) {
  auto t0 = std::chrono::steady_clock::now();
  {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in) {
      in.read(buf.data(), std::streamsize(buf.size()));
      out.write(buf.data(), in.gcount());
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  fs::remove(to);
  return std::chrono::duration<double>(t1 - t0).count();
}

std::string csvField(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void line(const char* what, const Measure& ours, double lite, double copy) {
  std::printf("%-28s %9.3f s %9.3f s", what, ours.seconds, lite);
  if (copy > 0) std::printf(" %8.2fx copy", ours.seconds / copy);
  else std::printf("            ");
  std::printf("  peak +%ld MB\n", ours.peakKb / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  long n = 1000000;
  if (const char* e = std::getenv("TL_BENCH_RECORDS")) n = std::atol(e);
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') n = std::atol(argv[i]);
  if (n < 1) n = 1;
  const char* d = std::getenv("TL_BENCH_DIR");
  fs::path dir = d ? fs::path(d) : fs::temp_directory_path() / ("tl_dbf_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  bool haveSqlite = std::system("sqlite3 -version > /dev/null 2>&1") == 0;

  // The data, and the same data as CSV for sqlite3.
  std::vector<Row> rows;
  rows.reserve(size_t(n));
  Rng rng;
  for (long i = 0; i < n; ++i) rows.push_back(makeRow(rng));
  std::vector<std::string> keys;
  keys.reserve(size_t(n));
  for (long i = 0; i < n; ++i) keys.push_back(rows[size_t(rng.below(int(n)))].fname);
  {
    std::ofstream csv(dir / "data.csv");
    for (const Row& r : rows) {
      int y, m, dd;
      ymdFromDay(r.date, y, m, dd);
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", y, m, dd);
      csv << csvField(r.fname) << ',' << csvField(r.size) << ',' << date << ',' << csvField(r.comments) << ','
          << csvField(r.dt) << ',' << r.bbs << ',' << csvField(r.catalog) << ',' << csvField(r.notes) << '\n';
    }
    std::ofstream k(dir / "keys.csv");
    for (const auto& key : keys) k << key << '\n';
  }

  auto env = newPosixEnv();
  WorkAreas areas(env.get());
  std::string table = (dir / "LIST").string();
  areas.setKeyCompiler([&areas](const std::string& text) -> KeyFn {
    return [&areas, text]() { return areas.current().get(text); };
  });
  KeyFn fnameKey = [&areas]() { return areas.current().get(0); };

  std::printf("%ld records of the list layout in %s\n", n, dir.string().c_str());
  std::printf("%-28s %11s %11s %13s  %s\n", "step", "tollery", "sqlite3", "vs copy", "memory");

  // 1. Append every record.
  areas.create(table, {{"FNAME", 'C', 12, 0}, {"SIZE", 'C', 7, 0}, {"DATE", 'D', 8, 0}, {"COMMENTS", 'C', 52, 0},
                       {"DT", 'C', 5, 0}, {"BBS", 'C', 2, 0}, {"CATALOG", 'C', 15, 0}, {"NOTES", 'M', 10, 0}});
  Measure append = measure([&] {
    areas.use(table);
    WorkArea& w = areas.current();
    for (const Row& r : rows) {
      w.appendBlank();
      w.put(0, Value::chr(r.fname));
      w.put(1, Value::chr(r.size));
      w.put(2, Value::date(r.date));
      w.put(3, Value::chr(r.comments));
      w.put(4, Value::chr(r.dt));
      w.put(5, Value::chr(r.bbs));
      w.put(6, Value::chr(r.catalog));
      if (!r.notes.empty()) w.put(7, Value::memo(r.notes));
    }
    areas.closeAll();
  });
  rows.clear();
  rows.shrink_to_fit();
  double copiedMb = double(fs::file_size(dir / "LIST.DBF")) / 1e6;
  double copy = copyFile(dir / "LIST.DBF", dir / "COPY.DBF");
  fs::remove(dir / "bench.sqlite");
  double liteAppend = haveSqlite ? sqlite(dir,
      "CREATE TABLE t(fname TEXT, size TEXT, date TEXT, comments TEXT, dt TEXT, bbs TEXT, catalog TEXT, notes TEXT);\n"
      ".mode csv\n.import data.csv t\n") : -1;
  line("append all records", append, liteAppend, copy);

  // 2. INDEX ON FNAME.
  areas.use(table);
  Measure index = measure([&] { areas.current().indexOn("FNAME", fnameKey, (dir / "LIST").string()); });
  double liteIndex = haveSqlite ? sqlite(dir, "CREATE INDEX ix ON t(fname);\n") : -1;
  line("INDEX ON FNAME", index, liteIndex, 0);

  // 3. Random SEEKs.
  long found = 0;
  Measure seeks = measure([&] {
    WorkArea& w = areas.current();
    for (const auto& k : keys) found += w.seek(Value::chr(k), false);
  });
  if (haveSqlite) sqlite(dir, "CREATE TABLE k(key TEXT);\n.mode csv\n.import keys.csv k\n");
  double liteSeeks = haveSqlite ? sqlite(dir, "SELECT count(*) FROM k WHERE EXISTS (SELECT 1 FROM t WHERE fname = k.key);\n") : -1;
  line("random SEEKs", seeks, liteSeeks, 0);
  if (found != n) std::printf("  (found %ld of %ld)\n", found, n);

  // 4. A full scan in index order, every field read.
  size_t bytes = 0;
  Measure scan = measure([&] {
    WorkArea& w = areas.current();
    for (w.goTop(); !w.eof(); w.skip(1))
      for (int i = 0; i < 7; ++i) bytes += w.get(i).str().size() + 1;
  });
  double liteScan = haveSqlite ? sqlite(dir,
      "SELECT sum(length(fname)+length(size)+length(date)+length(comments)+length(dt)+length(bbs)+length(catalog)) "
      "FROM (SELECT * FROM t ORDER BY fname LIMIT -1);\n") : -1;
  line("full scan in index order", scan, liteScan, copy);

  // The same scan in the order of the file, for comparison with the copy.
  WorkArea& nat = areas.current();
  nat.setOrder(0);
  Measure natural = measure([&] {
    for (nat.goTop(); !nat.eof(); nat.skip(1))
      for (int i = 0; i < 7; ++i) bytes += nat.get(i).str().size() + 1;
  });
  double liteNatural = haveSqlite ? sqlite(dir,
      "SELECT sum(length(fname)+length(size)+length(date)+length(comments)+length(dt)+length(bbs)+length(catalog)) "
      "FROM t;\n") : -1;
  line("full scan in natural order", natural, liteNatural, copy);
  // The same walk reading only each record's deletion flag: the I/O part.
  long marked = 0;
  Measure walk = measure([&] {
    for (nat.goTop(); !nat.eof(); nat.skip(1)) marked += nat.deleted();
  });
  // (count(*) alone would not read the rows; one column makes it read each.)
  double liteWalk = haveSqlite ? sqlite(dir, "SELECT count(*) FROM t WHERE fname IS NOT NULL;\n") : -1;
  line("  same, records only", walk, liteWalk, copy);
  nat.setOrder(1);

  // 5. PACK with 10% marked: once with no index open (the table rewrite
  // alone), once with the FNAME index open, which PACK rebuilds.
  WorkArea& w = areas.current();
  auto mark = [&w] {
    w.setOrder(0);
    w.deleteAll([&w]() { return w.recno() % 10 == 0; });
  };
  w.closeIndexes();
  mark();
  Measure packPlain = measure([&] { w.pack(); });
  if (haveSqlite) sqlite(dir, "DROP INDEX ix;\nALTER TABLE t ADD COLUMN del INT;\nUPDATE t SET del = 1 WHERE rowid % 10 = 0;\n");
  double litePlain = haveSqlite ? sqlite(dir, "DELETE FROM t WHERE del = 1;\nVACUUM;\n") : -1;
  line("PACK, 10% marked, no index", packPlain, litePlain, copy);

  w.indexOn("FNAME", fnameKey, (dir / "LIST").string());
  mark();
  w.setOrder(1);
  Measure pack = measure([&] { w.pack(); });
  if (haveSqlite) sqlite(dir, "CREATE INDEX ix ON t(fname);\nUPDATE t SET del = 1 WHERE rowid % 10 = 0;\n");
  double litePack = haveSqlite ? sqlite(dir, "DELETE FROM t WHERE del = 1;\nVACUUM;\n") : -1;
  line("PACK, 10% marked, index", pack, litePack, copy);
  std::printf("table %.0f MB after the packs (%u records); copying the first table (%.0f MB) took %.3f s\n",
              double(fs::file_size(dir / "LIST.DBF")) / 1e6, w.lastrec(), copiedMb, copy);
  areas.closeAll();
  if (!d) fs::remove_all(dir);
  return 0;
}
