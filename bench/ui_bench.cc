// Widget timings: the explode and implode animations in real time (each must
// stay well under a fifth of a second), and the text helpers that run once
// per record inside queries and list displays.
#include <benchmark/benchmark.h>

#include "ui/box.h"
#include "ui/text.h"
#include "xbase/clock.h"
#include "xbase/runtime.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/screen.h"
#include "xbase/screen/terminal.h"

namespace {

struct RealTimeScreen {
  xbase::VirtualClock keysClock;
  xbase::HeadlessBackend backend{keysClock};
  xbase::Screen screen{&backend};
  xbase::RealClock clock;
  xbase::Runtime rt;
  RealTimeScreen() {
    rt.screen = &screen;
    rt.clock = &clock;
  }
};

void BM_ExplodeWholeScreen(benchmark::State& state) {
  RealTimeScreen s;
  for (auto _ : state) tl::xbxx(s.rt, tl::Rect{0, 0, 24, 79}, 0x1F, 3, 7, {}, 50);
}
BENCHMARK(BM_ExplodeWholeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExplodeTitleBox(benchmark::State& state) {
  RealTimeScreen s;
  for (auto _ : state) tl::xbxx(s.rt, tl::Rect{9, 17, 13, 64}, 0x1F, 3, 7, {}, 50);
}
BENCHMARK(BM_ExplodeTitleBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImplodeWholeScreen(benchmark::State& state) {
  RealTimeScreen s;
  const std::string image = s.screen.save();
  for (auto _ : state) tl::imbox(s.rt, tl::Rect{0, 0, 24, 79}, image, 20);
}
BENCHMARK(BM_ImplodeWholeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same animations drawn on a real terminal (run the benchmark in one,
// for example inside tmux, with --benchmark_out to keep the figures); skipped
// when standard input and output are no terminal.
void BM_TerminalExplodeThenImplode(benchmark::State& state) {
  std::string error;
  auto backend = xbase::TerminalBackend::open(&error);
  if (!backend) {
    state.SkipWithError(("no terminal: " + error).c_str());
    return;
  }
  xbase::Screen screen{backend.get()};
  xbase::RealClock clock;
  xbase::Runtime rt;
  rt.screen = &screen;
  rt.clock = &clock;
  screen.fill(0, 0, 24, 79, xbase::Cell{178, 0x1F});
  screen.flush();
  const tl::Rect box{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                     static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
  const std::string image = screen.save(box.top, box.left, box.bottom, box.right);
  for (auto _ : state) {
    tl::xbxx(rt, box, 0x1F, 0, 7, {}, 50);
    screen.flush();
    tl::imbox(rt, box, image, 20);
    screen.flush();
  }
}
BENCHMARK(BM_TerminalExplodeThenImplode)
    ->Args({0, 0, 24, 79})
    ->Args({9, 17, 13, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Wildcard(benchmark::State& state) {
  const std::string text = "PKZ204G.EXE  ";
  for (auto _ : state) {
    benchmark::DoNotOptimize(tl::wildcard("*.EXE*", text));
    benchmark::DoNotOptimize(tl::wildcard("P?Z*G*", text));
  }
}
BENCHMARK(BM_Wildcard);

void BM_TakeOut(benchmark::State& state) {
  const std::string text = "31:28:31:30:31:30:31:31:30:31:30:31";
  for (auto _ : state) benchmark::DoNotOptimize(tl::takeOut(text, ":", 9));
}
BENCHMARK(BM_TakeOut);

}  // namespace

BENCHMARK_MAIN();
