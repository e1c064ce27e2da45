/*
 * Measures, fills, empties and compares array values for the widgets. A value that is not an
 * array, or has no storage behind it, is treated as empty: the measuring functions give 0 and the
 * storing ones change nothing. Writes reach the elements through a const Value, so callers see
 * their own array altered. Counting uses the strict equality, matching a candidate list the loose
 * one.
 */
#include "ui/arrays.h"

#include <algorithm>

#include "ui/text.h"
#include "xbase/expr/ops.h"

namespace tl {

using xbase::Value;

int aLeng(const Value& a) {
  if (!a.isArray() || !a.arr()) return 0;
  int n = 0;
  for (const Value& e : *a.arr())
    if (!e.isNil()) ++n;
  return n;
}

int bigElem(const Value& a) {
  if (!a.isArray() || !a.arr()) return 0;
  size_t best = 0;
  for (const Value& e : *a.arr())
    if (e.isChar()) best = std::max(best, e.str().size());
  return static_cast<int>(best);
}

int aLongest(const Value& a, int from, int to) {
  if (!a.isArray() || !a.arr()) return 0;
  const int n = static_cast<int>(a.arr()->size());
  // An end of 0 or less, or past the array, means the last element: with 5 elements, 9 becomes 5.
  if (to <= 0 || to > n) to = n;
  if (from < 1) from = 1;
  size_t best = 0;
  for (int i = from; i <= to; ++i) {
    const Value& e = (*a.arr())[static_cast<size_t>(i - 1)];
    if (e.isText()) best = std::max(best, e.str().size());
  }
  return static_cast<int>(best);
}

bool aStore(const Value& a, const std::vector<Value>& values) {
  if (!a.isArray() || !a.arr()) return true;
  auto& arr = *a.arr();
  if (values.empty()) {
    if (!arr.empty()) arr[0] = Value();
    return true;
  }
  const size_t n = std::min({values.size(), arr.size(), size_t{12}});
  // An array stored into itself (directly or through an element) could never
  // be freed: refuse it before anything is stored.
  for (size_t i = 0; i < n; ++i) xbase::checkNoCycle(values[i], &arr, "ASTORE");
  for (size_t i = 0; i < n; ++i) arr[i] = values[i];
  return true;
}

void delArray(const Value& a) {
  if (!a.isArray() || !a.arr()) return;
  for (Value& e : *a.arr()) e = Value();
}

bool exactEquals(const Value& a, const Value& b) {
  if (a.type() != b.type()) {
    // Character and memo values are both texts.
    if (!(a.isText() && b.isText())) return false;
  }
  switch (a.type()) {
    case xbase::Type::Nil: return true;
    case xbase::Type::Char:
    case xbase::Type::Memo: return a.str() == b.str();
    case xbase::Type::Num: return a.num() == b.num();
    case xbase::Type::Date: return a.day() == b.day();
    case xbase::Type::Logic: return a.logic() == b.logic();
    // Arrays are equal only when they share the same storage; equal contents are not enough.
    case xbase::Type::Array: return a.arr() == b.arr();
  }
  return false;
}

bool looseEquals(const Value& a, const Value& b, bool exact) {
  if (a.isText() && b.isText()) {
    if (exact) return trimRight(a.str()) == trimRight(b.str());
    const std::string& l = a.str();
    const std::string& r = b.str();
    // The order of operands matters: "ABC" equals "AB", but "AB" does not equal "ABC".
    return l.size() >= r.size() && l.compare(0, r.size(), r) == 0;
  }
  return exactEquals(a, b);
}

int aKount(const Value& a, const Value& value) {
  if (!a.isArray() || !a.arr()) return 0;
  // The limit is a number of filled elements, not a position: for NIL, "A", "A" it is 2, so one
  // "A" is counted.
  const int n = std::min<int>(aLeng(a), static_cast<int>(a.arr()->size()));
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const Value& e = (*a.arr())[static_cast<size_t>(i)];
    // The type test keeps a memo from matching a character value, which exactEquals alone would
    // allow.
    if (e.type() == value.type() && exactEquals(e, value)) ++count;
  }
  return count;
}

bool isPart(const Value& test, const std::vector<Value>& candidates, bool exact) {
  for (const Value& c : candidates)
    if (looseEquals(test, c, exact)) return true;
  return false;
}

}  // namespace tl
