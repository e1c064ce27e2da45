// Operators on values, shared by the evaluator and the function library:
// comparisons under the SET EXACT rules, arithmetic with the decimals rules,
// and the raising of expression errors.
#pragma once

#include <initializer_list>
#include <string_view>

#include "xbase/error.h"
#include "xbase/value.h"

namespace xbase {

struct Sets;

[[noreturn]] void raiseExpr(std::string_view description, std::string_view operation,
                            std::initializer_list<Value> operands = {});
[[noreturn]] void raiseUndef(std::string_view description, std::string_view operation,
                             std::string_view name);
[[noreturn]] inline void typeMismatch(std::string_view op,
                                      std::initializer_list<Value> operands = {}) {
  raiseExpr("type mismatch", op, operands);
}

// Text comparison. `=` semantics (exact false): with SET EXACT off the left
// side is compared over the right side's length and is unequal when shorter
// (so anything "=" the empty text); with SET EXACT on trailing blanks are
// ignored. `==` compares the texts exactly. Returns <0, 0, >0.
int compareText(std::string_view l, std::string_view r, bool setExact);
bool textEquals(std::string_view l, std::string_view r, bool setExact);

// `$`: whether `needle` occurs in `hay` (an empty needle occurs nowhere).
bool containsText(std::string_view needle, std::string_view hay);

// Equality as `=` gives it for any pair of values (NIL equals only NIL;
// different types raise "type mismatch" unless `lenient`, which gives false).
bool valuesEqual(const Value& l, const Value& r, bool setExact, std::string_view op = "=",
                 bool lenient = false);
// `==`: exact texts, equal numbers, the same array.
bool valuesExactlyEqual(const Value& l, const Value& r);
// Ordering of two values of one type (C/M, N, D, L); "type mismatch" otherwise.
int compareValues(const Value& l, const Value& r, bool setExact, std::string_view op);

// True when `v` is `target` or holds it at any depth: storing v into target
// would make an array that contains itself, which nothing could free.
bool arrayReaches(const Value& v, const Array* target);
// Raises "recursive array" when storing v into target would make a cycle.
void checkNoCycle(const Value& v, const Array* target, std::string_view op);

// Numbers compared with a tolerance for the last bits of a double, so that
// 0.1 + 0.2 = 0.3 holds as it does on paper.
int compareNumbers(double a, double b);

// Result decimals of arithmetic: + - keep the larger, * adds them, / and **
// take SET DECIMALS, a literal or field keeps its own.
int decimalsOf(const Value& n, const Sets& sets);

}  // namespace xbase
