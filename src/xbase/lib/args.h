// Argument helpers of the built-in functions: typed access that raises
// "type mismatch" naming the function, and the text length limit.
#pragma once

#include <span>
#include <string>

#include "xbase/expr/evaluator.h"
#include "xbase/expr/ops.h"
#include "xbase/runtime.h"
#include "xbase/value.h"

namespace xbase::lib {

using Args = std::span<Value>;

inline bool given(Args a, size_t i) { return i < a.size() && !a[i].isNil(); }

inline const std::string& text(Args a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isText()) typeMismatch(fn, {i < a.size() ? a[i] : Value()});
  return a[i].str();
}
inline double number(Args a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isNum()) typeMismatch(fn, {i < a.size() ? a[i] : Value()});
  return a[i].num();
}
inline double numberOr(Args a, size_t i, double def, const char* fn) {
  return given(a, i) ? number(a, i, fn) : def;
}
// A count argument: the number cut toward zero, limited to the int range.
inline long long count(Args a, size_t i, const char* fn) {
  double d = number(a, i, fn);
  if (!(d == d)) return 0;
  if (d > 9e15) return 9000000000000000LL;
  if (d < -9e15) return -9000000000000000LL;
  return static_cast<long long>(d);
}
inline long long countOr(Args a, size_t i, long long def, const char* fn) {
  return given(a, i) ? count(a, i, fn) : def;
}
inline DayNumber date(Args a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isDate()) typeMismatch(fn, {i < a.size() ? a[i] : Value()});
  return a[i].day();
}

// The longest text a function may build.
inline size_t maxText(Runtime& rt) {
  return rt.eval ? rt.eval->limits().maxTextLength : (16u << 20);
}
inline void checkLength(Runtime& rt, long double len, const char* fn) {
  if (len > static_cast<long double>(maxText(rt))) raiseExpr("string overflow", fn);
}

inline Value whole(double d) { return Value::num(d, -1, 0); }

}  // namespace xbase::lib
