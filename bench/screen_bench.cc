// Costs of the screen layer per key press: the choice list's repaint, the
// light-bar menu, the headless present (the same diff the terminal makes)
// and decoding terminal input.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xbase/input/achoice.h"
#include "xbase/input/menuto.h"
#include "xbase/runtime.h"
#include "xbase/screen/decoder.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace {

// Members are built in declaration order, and each takes references or pointers to earlier ones,
// so clock, backend, screen and keys must keep this order. The runtime is then pointed at the
// rig's own members, so it must not outlive the rig.
struct Rig {
  xbase::VirtualClock clock;
  xbase::HeadlessBackend backend{clock};
  xbase::Screen screen{&backend};
  xbase::Keyboard keys{backend, clock, &screen};
  xbase::Runtime rt;
  Rig() {
    rt.clock = &clock;
    rt.screen = &screen;
    rt.keys = &keys;
  }
};

// One ACHOICE run over a long list: `presses` Down keys, then Enter.
void BM_AchoiceDownKey(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  std::vector<std::string> items;
  for (int i = 0; i < entries; ++i) items.push_back("Entry number " + std::to_string(i));
  // With 100 entries there are more presses than rows to move through; with 100000 the presses
  // cover only a small part of the list.
  const int presses = 1000;
  Rig rig;
  for (auto _ : state) {
    // The keys are queued before the call, inside the timed loop, so queueing counts in the
    // result. Enter comes last to end the choice.
    for (int i = 0; i < presses; ++i) rig.keys.push(xbase::key::Down);
    rig.keys.push(xbase::key::Enter);
    benchmark::DoNotOptimize(xbase::achoice(rig.rt, 3, 10, 20, 60, items));
  }
  // The extra one is the Enter key.
  state.SetItemsProcessed(state.iterations() * (presses + 1));
  state.SetLabel("items = key presses");
}
BENCHMARK(BM_AchoiceDownKey)->Arg(100)->Arg(100000);

void BM_MenuToKey(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    // A new menu each pass keeps prompts from piling up, so setting up six prompts is timed too.
    xbase::Menu m;
    for (int i = 0; i < 6; ++i) m.prompt(rig.rt, 5 + i, 10, " Prompt " + std::to_string(i) + " ");
    for (int i = 0; i < 100; ++i) rig.keys.push(xbase::key::Down);
    rig.keys.push(xbase::key::Enter);
    benchmark::DoNotOptimize(m.menuTo(rig.rt, 1));
  }
  state.SetItemsProcessed(state.iterations() * 101);
}
BENCHMARK(BM_MenuToKey);

void BM_DecodeInput(benchmark::State& state) {
  std::string bytes;
  // Each repeat is 20 bytes mixing escape sequences, plain letters and a two-byte UTF-8 character,
  // so a pass decodes 2000 bytes.
  for (int i = 0; i < 100; ++i) bytes += "\x1b[A\x1b[6~\x1b[1;5Hab\xc3\xa9\x1bOP";
  for (auto _ : state) {
    xbase::KeyDecoder d;
    d.feed(bytes);
    int n = 0;
    while (d.hasKey()) n += d.next();
    // Using the sum of the key codes keeps the compiler from dropping the decoding.
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(BM_DecodeInput);

}  // namespace

BENCHMARK_MAIN();
