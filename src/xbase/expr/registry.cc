#include "xbase/expr/registry.h"

#include <cctype>

namespace xbase {

std::string Registry::normalize(std::string_view name) {
  std::string r;
  size_t n = std::min<size_t>(name.size(), 10);
  r.reserve(n);
  for (size_t i = 0; i < n; ++i)
    r.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))));
  return r;
}

void Registry::define(std::string_view name, int minArgs, int maxArgs, Function fn, bool builtin,
                      bool pure) {
  std::string key = normalize(name);
  FunctionDef& d = fns_[key];
  d.name = key;
  d.minArgs = minArgs;
  d.maxArgs = maxArgs;
  d.fn = std::move(fn);
  d.builtin = builtin;
  d.pure = pure;
  d.dateSettings = false;
  d.fast = nullptr;
}

void Registry::add(std::string_view name, int minArgs, int maxArgs, Function fn) {
  define(name, minArgs, maxArgs, std::move(fn), false, false);
}

void Registry::addFast(std::string_view name, int minArgs, int maxArgs, FastFunction fast,
                       bool pure) {
  addBuiltin(
      name, minArgs, maxArgs,
      [fast](Runtime& rt, std::span<Value> args) {
        Value out;
        fast(rt, args, out);
        return out;
      },
      pure);
  fns_[normalize(name)].fast = fast;
}

void Registry::addBuiltin(std::string_view name, int minArgs, int maxArgs, Function fn, bool pure) {
  define(name, minArgs, maxArgs, std::move(fn), true, pure);
}

void Registry::markDateSettings(std::string_view name) {
  auto it = fns_.find(normalize(name));
  if (it != fns_.end()) it->second.dateSettings = true;
}

void Registry::markPure(std::string_view name) {
  auto it = fns_.find(normalize(name));
  if (it != fns_.end()) it->second.pure = true;
}

const FunctionDef* Registry::find(std::string_view name) const {
  std::string key = normalize(name);
  auto it = fns_.find(key);
  if (it != fns_.end()) return &it->second;
  if (key.size() < 4) return nullptr;
  // A cut name: the first built-in whose name begins with it, else the first
  // function of the program. Built-ins come first so that a function the
  // program adds never takes over a cut name that meant a built-in
  // (ISLO stays ISLOWER next to a program's ISLOADED).
  const FunctionDef* program = nullptr;
  for (it = fns_.lower_bound(key); it != fns_.end() && it->first.compare(0, key.size(), key) == 0;
       ++it) {
    if (it->second.builtin) return &it->second;
    if (!program) program = &it->second;
  }
  return program;
}

}  // namespace xbase
