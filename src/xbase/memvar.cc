/*
 * Keeps one slot per normalized name, each with a stack of bindings whose last entry is the
 * visible value. Declarations and assignments add bindings tagged with the frame depth; popFrame
 * drops those of the ending frame, so outer values show again. frames_ lists the slots each open
 * frame bound, which spares popFrame a search of the whole map. Releasing removes bindings but
 * keeps the slots, because callers may hold Slot pointers. A reference to a value is
 * shorter-lived, since adding or dropping a binding can invalidate it.
 */
#include "xbase/memvar.h"

#include <algorithm>
#include <cctype>

namespace xbase {

namespace {
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
}  // namespace

bool likeMatch(std::string_view pattern, std::string_view name) {
  // Iterative matcher with backtracking to the last star.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching resumes after it. For "A*C" against
      // "ABCC" the star takes nothing, then B, then BC, and only then does the final C end both
      // strings.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

MemVars::MemVars() {
  static uint64_t made = 0;
  id_ = ++made;
}
MemVars::~MemVars() = default;

std::string MemVars::normalize(std::string_view name) {
  std::string r;
  size_t n = std::min<size_t>(name.size(), 10);
  r.reserve(n);
  for (size_t i = 0; i < n; ++i) r.push_back(up(name[i]));
  return r;
}

MemVars::Slot* MemVars::lookup(std::string_view name) const {
  auto it = slots_.find(normalize(name));
  return it == slots_.end() ? nullptr : it->second.get();
}

MemVars::Slot* MemVars::slot(std::string_view name, bool create) {
  std::string key = normalize(name);
  auto it = slots_.find(key);
  if (it != slots_.end()) return it->second.get();
  if (!create) return nullptr;
  auto s = std::make_unique<Slot>();
  s->name = key;
  Slot* raw = s.get();
  slots_.emplace(std::move(key), std::move(s));
  return raw;
}

Value* MemVars::find(std::string_view name) {
  Slot* s = lookup(name);
  return s ? s->visible() : nullptr;
}

const Value* MemVars::find(std::string_view name) const {
  Slot* s = lookup(name);
  return s ? s->visible() : nullptr;
}

Value& MemVars::assign(std::string_view name, Value v) {
  Slot* s = slot(name, true);
  if (Value* cur = s->visible()) {
    *cur = std::move(v);
    return *cur;
  }
  s->bindings.push_back({depth_, std::move(v)});
  // A binding made at depth 0 needs no record, since popFrame does nothing at that level.
  if (depth_ > 0) frames_.back().push_back(s);
  return s->bindings.back().value;
}

Value& MemVars::declarePublic(std::string_view name) {
  Slot* s = slot(name, true);
  if (Value* cur = s->visible()) return *cur;
  // A public sits below any private binding of the name.
  s->bindings.insert(s->bindings.begin(), Binding{0, Value::logic(false)});
  return s->bindings.back().value;
}

Value& MemVars::declarePrivate(std::string_view name) {
  Slot* s = slot(name, true);
  if (depth_ == 0) {
    // Outside any activation a private lives as long as a public.
    if (Value* cur = s->visible()) return *cur;
    s->bindings.push_back({0, Value()});
    return s->bindings.back().value;
  }
  // Only a binding of this very frame is reused; one from a caller gets hidden by the push below.
  if (!s->bindings.empty() && s->bindings.back().frame == depth_) return s->bindings.back().value;
  s->bindings.push_back({depth_, Value()});
  frames_.back().push_back(s);
  return s->bindings.back().value;
}

// Recurses over the dimensions: {2, 3} gives two elements, each a separate array of three. No
// dimensions give one element, and a size of 0 becomes 1.
Value MemVars::makeArray(std::span<const int> dims) {
  if (dims.empty()) return Value::newArray(1);
  int n = std::clamp(dims[0], 1, 4096);
  Value a = Value::newArray(static_cast<size_t>(n));
  if (dims.size() > 1)
    for (Value& e : *a.arr()) e = makeArray(dims.subspan(1));
  return a;
}

Value& MemVars::declareArray(std::string_view name, std::span<const int> dims, bool isPublic) {
  Value& v = isPublic ? declarePublic(name) : declarePrivate(name);
  v = makeArray(dims);
  return v;
}

void MemVars::release(std::string_view name) {
  Slot* s = lookup(name);
  if (!s || s->bindings.empty()) return;
  s->bindings.pop_back();
  // A frame's record of the slot stays; popFrame only unbinds what is still
  // its own.
}

void MemVars::releaseAll(std::string_view pattern, bool except) {
  for (auto& [key, s] : slots_) {
    if (s->bindings.empty()) continue;
    bool m = likeMatch(pattern, key);
    if (m == except) continue;
    if (depth_ == 0) {
      s->bindings.clear();
    } else if (s->bindings.back().frame == depth_) {
      s->bindings.pop_back();
    }
  }
}

void MemVars::clear() {
  // Slots and open frames stay, so held pointers remain valid and each pending popFrame still
  // finds its frame.
  for (auto& [key, s] : slots_) s->bindings.clear();
  for (auto& f : frames_) f.clear();
}

void MemVars::pushFrame() {
  ++depth_;
  frames_.emplace_back();
}

void MemVars::popFrame() {
  if (depth_ == 0) return;
  // A slot can be listed twice, after a release and a new binding in one frame; the second pass
  // then finds nothing of this depth to drop.
  for (Slot* s : frames_.back()) {
    while (!s->bindings.empty() && s->bindings.back().frame >= depth_) s->bindings.pop_back();
  }
  frames_.pop_back();
  --depth_;
}

void MemVars::forEachVisible(const std::function<void(const std::string&, Value&, bool)>& f) {
  // Collecting first allows sorting the unordered map, and lets f add names without disturbing the
  // walk over slots_.
  std::vector<Slot*> order;
  for (auto& [key, s] : slots_)
    if (!s->bindings.empty()) order.push_back(s.get());
  std::sort(order.begin(), order.end(), [](Slot* a, Slot* b) { return a->name < b->name; });
  for (Slot* s : order) f(s->name, s->bindings.back().value, s->isPublic());
}

}  // namespace xbase
