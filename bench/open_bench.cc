// Opening a list database of 1,000,000 records with its index: what the
// check that the index agrees with its table (the change mark, the ends of
// the index, the entries of a few dozen sampled records) adds to the open.
//
//   open table        USE of the table alone;
//   + index, no check USE, then the index file opened as it is (its header
//                     read and checked, nothing looked up);
//   + SET INDEX       USE, then SET INDEX TO, which opens the index, runs the
//                     check and goes to the top;
//   check             the difference of the last two.
//
// Each step runs warm (the files in the page cache) and cold (their pages
// dropped from the cache first, as after a reboot, with posix_fadvise on the
// two files only); the table gives the median and the minimum of the runs
// and what the cold step read from the storage (/proc/self/io).
//
//   open_bench [records] [--runs=N]   (default 1000000 and 15; TL_BENCH_RECORDS,
//                                      TL_BENCH_DIR picks the directory)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/index.h"
#include "xbase/dbf/memo_format.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/runtime/host.h"

namespace fs = std::filesystem;
using xbase::FieldDesc;

namespace {

using tlbench::seconds;

std::vector<FieldDesc> listLayout() {
  return {{"FNAME", 'C', 12, 0},    {"SIZE", 'C', 7, 0},  {"DATE", 'D', 8, 0},
          {"COMMENTS", 'C', 52, 0}, {"DT", 'C', 5, 0},    {"BBS", 'C', 2, 0},
          {"CATALOG", 'C', 15, 0},  {"NOTES", 'M', 10, 0}};
}

// The table's bytes written straight into its file, with an empty memo file.
void writeList(const fs::path& file, long n) {
  xbase::DbfHeader h;
  h.fields = listLayout();
  int len = 1;
  for (const FieldDesc& f : h.fields) len += f.width;
  h.version = xbase::dbf::kVersionMemo;
  h.year = 2026, h.month = 1, h.day = 2;
  h.recordCount = uint32_t(n);
  h.headerLength = uint16_t(32 + 32 * h.fields.size() + 1);
  h.recordLength = uint16_t(len);
  std::ofstream out(file, std::ios::binary);
  out << xbase::dbf::encodeHeader(h);
  std::string chunk, rec(size_t(len), ' ');
  uint64_t s = 88172645463325252ull;
  for (long r = 1; r <= n; ++r) {
    std::memset(rec.data(), ' ', rec.size());
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    char name[16];
    std::snprintf(name, sizeof name, "%08llX.ZIP",
                  static_cast<unsigned long long>(s % 0xFFFFFFFFull));
    std::memcpy(rec.data() + 1, name, 12);
    std::memcpy(rec.data() + 13, "  12345", 7);
    std::memcpy(rec.data() + 20, "19940517", 8);
    std::memcpy(rec.data() + 28, "A file of the listing, its description", 38);
    chunk += rec;
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << char(0x1A);
  fs::path dbt = file;
  dbt.replace_extension(".DBT");
  std::ofstream(dbt, std::ios::binary) << xbase::dbt::encodeHeader(1);
}

// Drops the file's pages from the page cache (only this file's).
void dropCache(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return;
  (void)::fdatasync(fd);
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Bytes this process had read from the storage so far.
long long storageRead() {
  std::ifstream in("/proc/self/io");
  std::string k;
  long long v = 0;
  while (in >> k >> v)
    if (k == "read_bytes:") return v;
  return -1;
}

struct Figures {
  double median = 0, min = 0;
};

Figures runs(int n, const std::function<double()>& f) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(f());
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front()};
}

void line(const char* what, const Figures& warm, const Figures& cold, long long coldKb) {
  std::printf("%-22s warm %8.3f ms (min %8.3f)   cold %8.3f ms (min %8.3f), %lld KB read\n", what,
              warm.median * 1e3, warm.min * 1e3, cold.median * 1e3, cold.min * 1e3, coldKb);
}

}  // namespace

int main(int argc, char** argv) {
  const long n = tlbench::records(argc, argv, 1000000);
  int runCount = 15;
  if (const char* e = std::getenv("TL_BENCH_RUNS")) runCount = std::max(1, std::atoi(e));
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runCount = std::max(1, std::atoi(argv[i] + 7));
  const char* d = std::getenv("TL_BENCH_DIR");
  const fs::path dir =
      d ? fs::path(d) : fs::temp_directory_path() / ("tl_open_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  writeList(dir / "LIST.DBF", n);

  xbase::HeadlessOptions o;
  o.workDir = dir.string();
  auto host = xbase::Host::headless(o);
  xbase::WorkAreas& areas = *host->rt().areas;
  areas.select(1);
  areas.use("LIST.DBF");
  xbase::WorkArea& wa = areas.current();
  const double build = seconds([&] {
    wa.indexOn(
        "FNAME", [&wa] { return wa.get(0); }, "LIST.NTX");
  });
  areas.closeAll();
  const std::string table = (dir / "LIST.DBF").string(), index = (dir / "LIST.NTX").string();
  std::printf("%ld records in %s (index built in %.2f s, %ld KB), %d runs\n", n,
              dir.string().c_str(), build, long(fs::file_size(index) / 1024), runCount);

  auto step = [&](bool cold, const std::function<void()>& open) {
    return runs(runCount, [&] {
      if (cold) {
        dropCache(table);
        dropCache(index);
      }
      const double s = seconds(open);
      areas.closeAll();
      return s;
    });
  };
  auto useOnly = [&] { areas.use("LIST.DBF"); };
  auto rawIndex = [&] {
    areas.use("LIST.DBF");
    auto ix = xbase::Index::open(host->rt().env, index);
    if (!ix.isOk()) std::fprintf(stderr, "index: %s\n", ix.status().toString().c_str());
  };
  auto setIndex = [&] {
    areas.use("LIST.DBF");
    areas.current().setIndex({"LIST.NTX"});
  };
  // Every step once first, so that the first timed run is no different.
  useOnly();
  areas.closeAll();
  setIndex();
  const bool checked = areas.current().indexCount() == 1;
  areas.closeAll();
  const auto built = fs::last_write_time(index);
  Figures w[3], c[3];
  const std::function<void()> steps[3] = {useOnly, rawIndex, setIndex};
  for (int i = 0; i < 3; ++i) {
    w[i] = step(false, steps[i]);
    c[i] = step(true, steps[i]);
  }
  // What each step reads from the storage when cold.
  long long readKb[3];
  for (int i = 0; i < 3; ++i) {
    dropCache(table);
    dropCache(index);
    const long long before = storageRead();
    steps[i]();
    areas.closeAll();
    readKb[i] = (storageRead() - before) / 1024;
  }
  line("open table", w[0], c[0], readKb[0]);
  line("+ index, no check", w[1], c[1], readKb[1]);
  line("+ SET INDEX (checked)", w[2], c[2], readKb[2]);
  line("check", {w[2].median - w[1].median, w[2].min - w[1].min},
       {c[2].median - c[1].median, c[2].min - c[1].min}, readKb[2] - readKb[1]);
  if (!checked) std::printf("  (SET INDEX did not keep the index open)\n");
  // The index is still the one built above: every check found it sound.
  if (fs::last_write_time(index) != built)
    std::printf("  (the index was built again at an open)\n");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
