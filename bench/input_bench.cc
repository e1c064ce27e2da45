// Widget key costs: the memo editor on a 1 MB text and the browse grid over a
// table of 1,000,000 records. Each run feeds a script of keys through the
// headless terminal; the figure is the time per key.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "xbase/clock.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/input/dbedit.h"
#include "xbase/input/memoedit.h"
#include "xbase/input/memotext.h"
#include "xbase/runtime.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

using namespace xbase;

namespace {

struct Term {
  VirtualClock clock;
  HeadlessBackend backend{clock};
  Screen screen{&backend};
  Keyboard keys{backend, clock, &screen};
  Runtime rt;
  Term() {
    rt.clock = &clock;
    rt.screen = &screen;
    rt.keys = &keys;
  }
};

// About 1 MB: 20,000 paragraphs of 50 characters.
const std::string& bigText() {
  static std::string t = [] {
    std::string s;
    for (int i = 0; s.size() < (1u << 20); ++i)
      s += "paragraph " + std::to_string(i) + " of the memo with some words to wrap\r\n";
    return s;
  }();
  return t;
}

std::string repeat(const std::string& k, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += k;
  return s;
}

// One typed character in the middle of the text and the window's lines read
// back, model only (the character is taken out again, so the paragraph keeps
// its length from one iteration to the next).
void BM_MemoTextTypeIn1MB(benchmark::State& state) {
  MemoText m(bigText(), 60);
  m.moveTo(m.lineCount() / 2, 10);
  for (auto _ : state) {
    m.type('x', true);
    for (int r = 0; r < 20; ++r) benchmark::DoNotOptimize(m.line(m.cursorLine() + r));
    m.backspace();
  }
}
BENCHMARK(BM_MemoTextTypeIn1MB);

// The same in a 1 MB text that is one paragraph without a line end.
void BM_MemoTextTypeIn1MBOneParagraph(benchmark::State& state) {
  std::string one = bigText();
  for (auto& c : one)
    if (c == '\r' || c == '\n') c = ' ';
  MemoText m(one, 60);
  m.moveTo(m.lineCount() / 2, 10);
  for (auto _ : state) {
    m.type('x', true);
    for (int r = 0; r < 20; ++r) benchmark::DoNotOptimize(m.line(m.cursorLine() + r));
    m.backspace();
  }
}
BENCHMARK(BM_MemoTextTypeIn1MBOneParagraph);

// Keys through the whole editor (wait, user-function-free loop, repaint).
void memoKeys(benchmark::State& state, const std::string& key, int moveFirst) {
  const int n = 2000;
  std::string script = repeat("{PgDn}", moveFirst) + repeat(key, n) + "{Esc}";
  for (auto _ : state) {
    Term t;
    t.backend.feed(script);
    MemoEditOptions o;
    o.top = 2;
    o.left = 1;
    o.bottom = 21;
    o.right = 78;
    benchmark::DoNotOptimize(memoEdit(t.rt, bigText(), o));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_MemoEditTypeKey1MB(benchmark::State& s) { memoKeys(s, "x", 500); }
void BM_MemoEditDownKey1MB(benchmark::State& s) { memoKeys(s, "{Down}", 500); }
void BM_MemoEditPgDnKey1MB(benchmark::State& s) { memoKeys(s, "{PgDn}", 0); }
BENCHMARK(BM_MemoEditTypeKey1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoEditDownKey1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoEditPgDnKey1MB)->Unit(benchmark::kMillisecond);

// The editor's start on a 1 MB text (parse and wrap once).
void BM_MemoEditOpen1MB(benchmark::State& state) {
  for (auto _ : state) {
    Term t;
    t.backend.feed("{Esc}");
    MemoEditOptions o;
    benchmark::DoNotOptimize(memoEdit(t.rt, bigText(), o));
  }
}
BENCHMARK(BM_MemoEditOpen1MB)->Unit(benchmark::kMillisecond);

// A table of 1,000,000 records, built once in memory.
struct BigTable {
  MemEnv env;
  Sets sets;
  WorkAreas areas{&env, &sets};
  BigTable() {
    areas.create("BIG", {{"FNAME", 'C', 12, 0}, {"SIZE", 'C', 7, 0}, {"COMMENTS", 'C', 52, 0}});
    areas.use("BIG");
    WorkArea& wa = areas.current();
    char name[16];
    for (int i = 1; i <= 1000000; ++i) {
      wa.appendBlank();
      std::snprintf(name, sizeof name, "FILE%06d.ZIP", i % 1000000);
      wa.put(0, Value::chr(name));
      wa.put(1, Value::chr("  12345"));
      wa.put(2, Value::chr("a description of the file as the listing gave it"));
    }
    wa.flush();
  }
};
BigTable& bigTable() {
  static BigTable t;
  return t;
}

void gridKeys(benchmark::State& state, const std::string& key, int n) {
  BigTable& big = bigTable();
  std::string script = repeat(key, n) + "{Esc}";
  for (auto _ : state) {
    Term t;
    t.rt.areas = &big.areas;
    big.areas.current().go(500000);
    t.backend.feed(script);
    DbEditOptions o;
    o.top = 4;
    o.left = 1;
    o.bottom = 20;
    o.right = 78;
    dbEdit(t.rt, o);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_DbEditDown1M(benchmark::State& s) { gridKeys(s, "{Down}", 2000); }
void BM_DbEditPgDn1M(benchmark::State& s) { gridKeys(s, "{PgDn}", 500); }
void BM_DbEditPgUp1M(benchmark::State& s) { gridKeys(s, "{PgUp}", 500); }
void BM_DbEditEnds1M(benchmark::State& s) { gridKeys(s, "{Ctrl-PgDn}{Ctrl-PgUp}", 50); }
BENCHMARK(BM_DbEditDown1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbEditPgDn1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbEditPgUp1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbEditEnds1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
