// The file viewer on a 2 GB file: opening it, End, PgUp after End and Home
// after End, each a whole run of the viewer (window drawn, keys read, window
// closed). The file is made sparse on every run: a megabyte of listing lines
// at its start and at its end, a hole between (the file system stores no
// data for it), so nothing of that size is ever written or kept.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/viewer.h"
#include "xbase/runtime/host.h"

namespace {

constexpr uint64_t kSize = 2ull << 30;

std::string lines(int from, int count) {
  std::string s;
  char buf[128];
  for (int i = from; i < from + count; ++i) {
    std::snprintf(buf, sizeof buf, "F%07d.ZIP  %6d 01-02-93  Description of file number %d\r\n", i,
                  (i * 7919) % 999999, i);
    s += buf;
  }
  return s;
}

struct Setup {
  tltest::Session session{tltest::SessionOptions(tl::installShell)};
  xbase::Host* host = &session.host();
  bool ok = false;
  Setup() {
    const std::string path = host->workDir() + "/BIG.TXT";
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return;
    const std::string head = lines(0, 16000);
    const std::string tail = "\r\n" + lines(1000000, 16000);
    ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
         ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(kSize - tail.size())) ==
             static_cast<ssize_t>(tail.size());
    ::close(fd);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// One run of FILEREAD(1, 1, 23, 79) on the big file with these keys.
void viewerRun(benchmark::State& state, const char* keys) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("cannot make the sparse file");
    return;
  }
  double worst = 0;
  for (auto _ : state) {
    s.host->feed(keys);
    const auto t0 = std::chrono::steady_clock::now();
    tl::fileRead(s.host->rt(), 1, 1, 23, 79, "BIG.TXT");
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, ms);
  }
  state.counters["worst_ms"] = worst;
  state.counters["file_GB"] = static_cast<double>(kSize) / (1ull << 30);
}

void BM_ViewerOpen(benchmark::State& state) { viewerRun(state, "{Esc}"); }
void BM_ViewerOpenEnd(benchmark::State& state) { viewerRun(state, "{End}{Esc}"); }
void BM_ViewerOpenEndPgUp(benchmark::State& state) { viewerRun(state, "{End}{PgUp}{Esc}"); }
void BM_ViewerOpenEndHome(benchmark::State& state) { viewerRun(state, "{End}{Home}{Esc}"); }
BENCHMARK(BM_ViewerOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenEndPgUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenEndHome)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
