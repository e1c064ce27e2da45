// Type queries, EMPTY, TRANSFORM and the array functions.
#include <algorithm>

#include "xbase/expr/registry.h"
#include "xbase/lib/args.h"
#include "xbase/lib/library.h"
#include "xbase/lib/picture.h"

namespace xbase {

namespace {
using namespace lib;

constexpr size_t kMaxArray = 4096;

// The reference reaches the array held by the argument, so what a caller writes through it changes
// that array in place.
Array& arrayArg(Args a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isArray()) typeMismatch(fn, {i < a.size() ? a[i] : Value()});
  return *a[i].arr();
}

// The first index (from 0) and the number of elements of an optional
// start/count pair over an array of n elements.
void range(Args a, size_t i, size_t n, const char* fn, size_t& first, size_t& cnt) {
  long long st = countOr(a, i, 1, fn);
  if (st < 1) st = 1;
  first = static_cast<size_t>(st - 1);
  // Tested before the subtraction below, because n - first on unsigned sizes would wrap to a huge
  // count once first passes n.
  if (first >= n) {
    cnt = 0;
    return;
  }
  long long c = countOr(a, i + 1, static_cast<long long>(n - first), fn);
  if (c < 0) c = 0;
  // Over 5 elements, a start of 4 gives first 3, and a count of 10 is cut to the 2 that remain.
  cnt = std::min(static_cast<size_t>(c), n - first);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool emptyValue(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return true;
    case Type::Char:
    // Text of length zero counts as empty too, since all_of holds over no characters.
    case Type::Memo: return std::all_of(v.str().begin(), v.str().end(), isBlank);
    case Type::Num: return v.num() == 0;
    case Type::Date: return v.day() <= 0;
    case Type::Logic: return !v.logic();
    case Type::Array: return v.arr()->empty();
  }
  return true;
}

// The true after a function marks it pure. Those that change an array in place, and TYPE, which
// calls the evaluator, are registered without it.
void registerMiscFunctions(Registry& r) {
  r.addFast(
      "EMPTY", 1, 1, [](Runtime&, Args a, Value& out) { out.setLogic(emptyValue(a[0])); }, true);
  r.addBuiltin(
      "VALTYPE", 1, 1,
      [](Runtime&, Args a) { return Value::chr(std::string(1, a[0].typeLetter())); }, true);
  r.addBuiltin("TYPE", 1, 1, [](Runtime& rt, Args a) {
    const std::string& s = text(a, 0, "TYPE");
    if (!rt.eval) return Value::chr("U");
    return Value::chr(rt.eval->typeOf(s));
  });
  r.addBuiltin("TRANSFORM", 2, 2, [](Runtime& rt, Args a) {
    const std::string& pic = text(a, 1, "TRANSFORM");
    const Value& v = a[0];
    if (v.isArray() || v.isNil()) typeMismatch("TRANSFORM", {v});
    return Value::chr(transform(v, pic, rt.sets));
  });
  r.addBuiltin("ALEN", 1, 1, [](Runtime&, Args a) {
    return whole(a[0].isArray() ? static_cast<double>(a[0].arr()->size()) : 0);
  });
  r.addBuiltin("ASCAN", 2, 4, [](Runtime& rt, Args a) {
    Array& arr = arrayArg(a, 0, "ASCAN");
    size_t first, cnt;
    range(a, 2, arr.size(), "ASCAN", first, cnt);
    for (size_t i = first; i < first + cnt; ++i)
      if (valuesEqual(arr[i], a[1], rt.sets.exact, "ASCAN", true))
        return whole(static_cast<double>(i + 1));
    return whole(0);
  });
  r.addBuiltin("ADEL", 2, 2, [](Runtime&, Args a) {
    Array& arr = arrayArg(a, 0, "ADEL");
    long long n = count(a, 1, "ADEL");
    if (n >= 1 && static_cast<size_t>(n) <= arr.size()) {
      // Removing and then appending keeps the length: deleting element 2 of {1, 2, 3} leaves 1, 3
      // and a default Value at the end. A position outside the array changes nothing.
      arr.erase(arr.begin() + (n - 1));
      arr.emplace_back();
    }
    return a[0];
  });
  r.addBuiltin("AINS", 2, 2, [](Runtime&, Args a) {
    Array& arr = arrayArg(a, 0, "AINS");
    long long n = count(a, 1, "AINS");
    if (n >= 1 && static_cast<size_t>(n) <= arr.size()) {
      // The last element drops out to keep the length: inserting at 2 in {1, 2, 3} gives 1, a
      // default Value, 2.
      arr.insert(arr.begin() + (n - 1), Value());
      arr.pop_back();
    }
    return a[0];
  });
  r.addBuiltin("AFILL", 2, 4, [](Runtime&, Args a) {
    Array& arr = arrayArg(a, 0, "AFILL");
    size_t first, cnt;
    range(a, 2, arr.size(), "AFILL", first, cnt);
    // Runs before the first write, so the array is still untouched if the check ends the call.
    checkNoCycle(a[1], &arr, "AFILL");
    for (size_t i = first; i < first + cnt; ++i) arr[i] = a[1];
    return a[0];
  });
  r.addBuiltin("ACOPY", 2, 5, [](Runtime&, Args a) {
    Array& src = arrayArg(a, 0, "ACOPY");
    Array& dst = arrayArg(a, 1, "ACOPY");
    size_t first, cnt;
    range(a, 2, src.size(), "ACOPY", first, cnt);
    long long at = countOr(a, 4, 1, "ACOPY");
    if (at < 1) at = 1;
    // Source and target may be the same array, so the range is copied out first: copying 2
    // elements of {1, 2, 3} from 1 to position 2 gives {1, 1, 2}, where a direct loop would give
    // {1, 1, 1}.
    std::vector<Value> tmp(src.begin() + static_cast<long>(first),
                           src.begin() + static_cast<long>(first + cnt));
    for (const Value& v : tmp) checkNoCycle(v, &dst, "ACOPY");
    for (size_t k = 0; k < tmp.size() && static_cast<size_t>(at - 1) + k < dst.size(); ++k)
      dst[static_cast<size_t>(at - 1) + k] = tmp[k];
    return a[1];
  });
  r.addBuiltin("AADD", 2, 2, [](Runtime&, Args a) {
    Array& arr = arrayArg(a, 0, "AADD");
    if (arr.size() >= kMaxArray) raiseExpr("array too large", "AADD");
    checkNoCycle(a[1], &arr, "AADD");
    arr.push_back(a[1]);
    return a[1];
  });
  r.addBuiltin("ASIZE", 2, 2, [](Runtime&, Args a) {
    Array& arr = arrayArg(a, 0, "ASIZE");
    // A request of 0 gives one element and 5000 gives 4096.
    long long n = std::clamp<long long>(count(a, 1, "ASIZE"), 1, static_cast<long long>(kMaxArray));
    arr.resize(static_cast<size_t>(n));
    return a[0];
  });
  r.addBuiltin("ASORT", 1, 3, [](Runtime& rt, Args a) {
    Array& arr = arrayArg(a, 0, "ASORT");
    size_t first, cnt;
    range(a, 1, arr.size(), "ASORT", first, cnt);
    bool exact = rt.sets.exact;
    std::stable_sort(arr.begin() + static_cast<long>(first),
                     arr.begin() + static_cast<long>(first + cnt),
                     [exact](const Value& x, const Value& y) {
                       // Two texts, Char or Memo, are compared by content; other unlike types go
                       // by type letter, so compareValues is never handed a pair such as a number
                       // and a date.
                       bool xt = x.isText(), yt = y.isText();
                       if (x.type() != y.type() && !(xt && yt))
                         return x.typeLetter() < y.typeLetter();
                       // Arrays and NIL have no order among themselves, and the stable sort leaves
                       // such equals as they stood.
                       if (!(xt || x.isNum() || x.isDate() || x.isLogic())) return false;
                       return compareValues(x, y, exact, "ASORT") < 0;
                     });
    return a[0];
  });
}

}  // namespace xbase
