/*
 * Makes the state of the input and printer code available to expressions by registering small
 * functions that read or set it through the Runtime. The READ switches share toggle(), and the
 * printer functions go through rt.out, which may be null.
 */
#include "xbase/input/functions.h"

#include "xbase/expr/registry.h"
#include "xbase/input/read.h"
#include "xbase/output/output.h"
#include "xbase/runtime.h"

namespace xbase {
namespace {

// A switch that returns its setting and takes a new one when a logical is passed.
Value toggle(bool& flag, std::span<Value> args) {
  // The old setting is saved before the change, so a caller can restore it later. An argument that
  // is not logical changes nothing.
  bool old = flag;
  if (!args.empty() && args[0].isLogic()) flag = args[0].logic();
  return Value::logic(old);
}

}  // namespace

void registerInputFunctions(Registry& r) {
  r.addBuiltin("READVAR", 0, 0, [](Runtime&, std::span<Value>) { return Value::chr(readVar()); });
  r.addBuiltin("READINSERT", 0, 1,
               [](Runtime& rt, std::span<Value> a) { return toggle(rt.sets.readInsert, a); });
  r.addBuiltin("READEXIT", 0, 1,
               [](Runtime& rt, std::span<Value> a) { return toggle(rt.sets.readExit, a); });
  r.addBuiltin("PROW", 0, 0, [](Runtime& rt, std::span<Value>) {
    // Without an output object the position reads as 0.
    return Value::num(rt.out ? rt.out->prow() : 0, 3, 0);
  });
  r.addBuiltin("PCOL", 0, 0, [](Runtime& rt, std::span<Value>) {
    return Value::num(rt.out ? rt.out->pcol() : 0, 3, 0);
  });
  r.addBuiltin("SETPRC", 2, 2, [](Runtime& rt, std::span<Value> a) {
    // Both arguments must be numbers, or the position stays as it is; the result is an empty Value
    // either way.
    if (rt.out && a[0].isNum() && a[1].isNum())
      rt.out->setPrc(static_cast<int>(a[0].num()), static_cast<int>(a[1].num()));
    return Value();
  });
}

}  // namespace xbase
