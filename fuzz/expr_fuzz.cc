// Expression texts through the parser and the evaluator, against a small
// list table and a few memory variables (one holding a macro text). Any
// input must end in a value or an xbase::Error: no crash, no hang, no
// unbounded memory. TYPE() and macro expansion of command text run too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/clock.h"
#include "xbase/error.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/memory_tables.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"

namespace {

struct World {
  World() : ev(rt) {
    rt.vars = &vars;
    rt.functions = &reg;
    rt.eval = &ev;
    rt.clock = &clock;
    registerBuiltins(reg);
    ev.setTables(&tables);
    // Small limits keep every input quick while still reaching the checks.
    ev.limits().maxTextLength = 1 << 16;
    tables.open(1, "LIST",
                {{"FNAME", 'C', 12, 0},
                 {"SIZE", 'N', 7, 0},
                 {"DATE", 'D', 8, 0},
                 {"COMMENTS", 'C', 52, 0},
                 {"NOTES", 'M', 10, 0}});
    tables.append(1, {xbase::Value::chr("PKZ204G.EXE"), xbase::Value::num(202574),
                      xbase::Value::date(2448654), xbase::Value::chr("PKZIP utility"),
                      xbase::Value::memo("memo")});
  }
  void reset() {
    vars.clear();
    vars.declarePublic("N") = xbase::Value::num(3);
    vars.declarePublic("S") = xbase::Value::chr("FNAME");
    vars.declarePublic("Q") = xbase::Value::chr("SIZE > 10 .AND. \"ZIP\" $ COMMENTS");
    vars.declarePublic("A") = xbase::Value::newArray(4);
    rt.sets = xbase::Sets{};
    tables.go(1, 1);
    tables.select(1);
  }
  xbase::Runtime rt;
  xbase::MemVars vars;
  xbase::Registry reg;
  xbase::Evaluator ev;
  xbase::MemoryTables tables;
  xbase::VirtualClock clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  w.reset();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    w.ev.eval(text);
  } catch (const xbase::Error&) {
  }
  try {
    (void)w.ev.typeOf(text);
    (void)w.ev.expandMacros(text);
  } catch (const xbase::Error&) {
  }
  // The cache must not grow without bound over a long run.
  if (w.ev.limits().cacheEntries < 64) w.ev.clearCache();
  return 0;
}
