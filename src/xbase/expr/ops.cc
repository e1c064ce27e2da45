/*
 * Compares values the way the language's operators do and throws the expression errors that go
 * with them. Text goes byte by byte through cmpBytes once the SET EXACT rule has trimmed or cut
 * the operands, and numbers go through compareNumbers, whose tolerance the equality and ordering
 * functions share. Mismatched types end in raiseExpr, which does not return. arrayReaches and
 * checkNoCycle keep arrays from containing themselves, so they have to run before the store they
 * guard.
 */
#include "xbase/expr/ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "xbase/runtime.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xbase {

bool containsText(std::string_view needle, std::string_view hay) {
  const size_t n = needle.size(), h = hay.size();
  if (n == 0 || n > h) return false;
  const char* s = hay.data();
  const char* w = needle.data();
  // A one-byte needle has to leave here, because the full comparisons below take n - 2 bytes,
  // which would wrap around for n = 1.
  if (n == 1) return std::memchr(s, w[0], h) != nullptr;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen places at a time: those where the needle's first and last
  // characters both match are the only ones compared in full.
  const __m128i first = _mm_set1_epi8(w[0]), last = _mm_set1_epi8(w[n - 1]);
  // The second load reads up to s + i + n - 1 + 15, and the bound keeps that inside the text. With
  // n = 3 and h = 20 only i = 0 qualifies, and the plain loop further down tries places 16 and 17.
  for (; i + n - 1 + 16 <= h; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + n - 1));
    unsigned mask = unsigned(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask) {
      const unsigned bit = unsigned(__builtin_ctz(mask));
      if (std::memcmp(s + i + bit + 1, w + 1, n - 2) == 0) return true;
      // Clears the lowest set bit, so the candidates are tried from left to right.
      mask &= mask - 1;
    }
  }
#endif
  for (; i + n <= h; ++i)
    if (s[i] == w[0] && s[i + n - 1] == w[n - 1] && std::memcmp(s + i + 1, w + 1, n - 2) == 0)
      return true;
  return false;
}

void raiseExpr(std::string_view description, std::string_view operation,
               std::initializer_list<Value> operands) {
  throw Error(ErrorClass::Expr, std::string(description), std::string(operation),
              std::vector<Value>(operands));
}

void raiseUndef(std::string_view description, std::string_view operation, std::string_view name) {
  throw Error(ErrorClass::Undef, std::string(description), std::string(operation),
              {Value::chr(std::string(name))});
}

namespace {
int cmpBytes(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
std::string_view rtrimBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

int compareText(std::string_view l, std::string_view r, bool setExact) {
  if (setExact) return cmpBytes(rtrimBlanks(l), rtrimBlanks(r));
  // The cut applies to the left side alone: "ABC" against "AB" gives 0, while "AB" against "ABC"
  // gives -1.
  if (l.size() >= r.size()) return cmpBytes(l.substr(0, r.size()), r);
  return cmpBytes(l, r);
}

bool textEquals(std::string_view l, std::string_view r, bool setExact) {
  if (setExact) return rtrimBlanks(l) == rtrimBlanks(r);
  return l.size() >= r.size() && std::memcmp(l.data(), r.data(), r.size()) == 0;
}

bool arrayReaches(const Value& v, const Array* target) {
  if (!v.isArray() || !target) return false;
  std::vector<const Array*> stack{v.arr().get()};
  // An array reachable by several paths is expanded once, which also ends the walk if a cycle
  // already exists.
  std::unordered_set<const Array*> seen;
  while (!stack.empty()) {
    const Array* a = stack.back();
    stack.pop_back();
    if (a == target) return true;
    if (!seen.insert(a).second) continue;
    for (const Value& e : *a)
      if (e.isArray()) stack.push_back(e.arr().get());
  }
  return false;
}

void checkNoCycle(const Value& v, const Array* target, std::string_view op) {
  if (v.isArray() && arrayReaches(v, target)) raiseExpr("recursive array", op);
}

int compareNumbers(double a, double b) {
  if (a == b) return 0;
  double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  // The tolerance is absolute up to 1 and relative beyond it: 0.1 + 0.2 and 0.3 differ by about
  // 5.6e-17, far below 1e-12, while near 1e6 a gap of up to about 1e-6 counts as equal.
  if (std::fabs(a - b) <= scale * 1e-12) return 0;
  return a < b ? -1 : 1;
}

bool valuesEqual(const Value& l, const Value& r, bool setExact, std::string_view op, bool lenient) {
  // Text is handled before the types are compared, so two kinds of text can meet without a
  // mismatch.
  if (l.isText() && r.isText()) return textEquals(l.str(), r.str(), setExact);
  if (l.type() != r.type()) {
    if (l.isNil() || r.isNil() || lenient) return false;
    typeMismatch(op, {l, r});
  }
  switch (l.type()) {
    case Type::Nil: return true;
    case Type::Num: return compareNumbers(l.num(), r.num()) == 0;
    case Type::Date: return l.day() == r.day();
    case Type::Logic: return l.logic() == r.logic();
    case Type::Array: return l.arr() == r.arr();
    default: return false;
  }
}

bool valuesExactlyEqual(const Value& l, const Value& r) {
  if (l.isText() && r.isText()) return l.str() == r.str();
  if (l.type() != r.type()) return false;
  switch (l.type()) {
    case Type::Nil: return true;
    case Type::Num: return compareNumbers(l.num(), r.num()) == 0;
    case Type::Date: return l.day() == r.day();
    case Type::Logic: return l.logic() == r.logic();
    case Type::Array: return l.arr() == r.arr();
    default: return false;
  }
}

int compareValues(const Value& l, const Value& r, bool setExact, std::string_view op) {
  if (l.isText() && r.isText()) return compareText(l.str(), r.str(), setExact);
  if (l.type() != r.type()) typeMismatch(op, {l, r});
  switch (l.type()) {
    case Type::Num: return compareNumbers(l.num(), r.num());
    case Type::Date: return l.day() < r.day() ? -1 : l.day() > r.day();
    case Type::Logic: return static_cast<int>(l.logic()) - static_cast<int>(r.logic());
    // NIL and arrays have no order, so even two of the same type raise the mismatch.
    default: typeMismatch(op, {l, r});
  }
}

int decimalsOf(const Value& n, const Sets& sets) {
  if (n.decimals() >= 0) return n.decimals();
  // A number without decimals of its own shows none when it is whole: 2 gives 0, 2.5 gives SET
  // DECIMALS.
  return n.num() == std::floor(n.num()) ? 0 : sets.decimals;
}

}  // namespace xbase
