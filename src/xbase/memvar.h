// Memory variables: public ones live for the whole run; private ones belong
// to a procedure activation (a PrivateScope) and are visible to the routines
// it calls until it returns.
//
// Names are upper case with ten significant characters ("UNDEF_ERROR" and
// "UNDEF_ERRO" are one variable). A name may be bound several times: a
// PRIVATE declaration hides the outer binding until its scope ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/value.h"

namespace xbase {

class MemVars {
 public:
  // Every binding of one name, innermost last. A Slot stays at the same
  // address for the life of the MemVars, so the evaluator may keep a pointer
  // to it and read the visible value without a lookup.
  struct Binding {
    int frame;  // 0: public; otherwise the depth of the owning private frame
    Value value;
  };
  struct Slot {
    std::string name;
    std::vector<Binding> bindings;
    Value* visible() { return bindings.empty() ? nullptr : &bindings.back().value; }
    bool isPublic() const { return !bindings.empty() && bindings.back().frame == 0; }
  };

  MemVars();
  ~MemVars();
  MemVars(const MemVars&) = delete;
  MemVars& operator=(const MemVars&) = delete;

  // The visible value of a name, or nullptr when it is not defined.
  Value* find(std::string_view name);
  const Value* find(std::string_view name) const;
  bool exists(std::string_view name) const { return find(name) != nullptr; }

  // Assigns the visible variable; an undefined name becomes a private of the
  // current activation (a public when no activation is open).
  Value& assign(std::string_view name, Value v);

  // PUBLIC name: a new public starts as .F.; a name already visible keeps its
  // binding and value. Returns the visible value.
  Value& declarePublic(std::string_view name);
  // PRIVATE name: a new binding of the current activation (NIL until
  // assigned) that hides any outer one. Declaring the same name twice in one
  // activation keeps the first binding.
  Value& declarePrivate(std::string_view name);
  // PUBLIC/PRIVATE/DECLARE name[d1, d2 ...]: an array of d1 elements (each an
  // array of d2 ...), each dimension clamped to 1..4096, elements NIL.
  Value& declareArray(std::string_view name, std::span<const int> dims, bool isPublic);

  // RELEASE name: drops the visible binding (the outer one shows again).
  void release(std::string_view name);
  // RELEASE ALL [LIKE pattern | EXCEPT pattern]: drops the private bindings of
  // the current activation whose names match (or, with except, do not match)
  // the pattern with * and ?; at the outermost level, publics too.
  void releaseAll(std::string_view pattern = "*", bool except = false);
  // Drops every variable (CLEAR MEMORY).
  void clear();

  // Activations. Prefer PrivateScope.
  void pushFrame();
  void popFrame();
  int depth() const { return depth_; }

  // The slot of a name, created empty when `create` (nullptr otherwise when
  // unknown). For the evaluator's cached name references.
  Slot* slot(std::string_view name, bool create);

  // Calls f for every visible variable, in name order.
  void forEachVisible(
      const std::function<void(const std::string& name, Value& v, bool isPublic)>& f);

  // Distinguishes this MemVars from any other made in the run (even one at
  // the same address later), for caches of slot pointers.
  uint64_t id() const { return id_; }

  // The ten-character upper-case key of a name.
  static std::string normalize(std::string_view name);

  // An array value of the given dimensions (each clamped to 1..4096).
  static Value makeArray(std::span<const int> dims);

 private:
  Slot* lookup(std::string_view name) const;

  std::unordered_map<std::string, std::unique_ptr<Slot>> slots_;
  // For each open frame, the slots it bound (to unbind on pop).
  std::vector<std::vector<Slot*>> frames_;
  int depth_ = 0;
  uint64_t id_;
};

// One procedure activation: its PRIVATE variables end with it.
class PrivateScope {
 public:
  explicit PrivateScope(MemVars& v) : v_(v) { v_.pushFrame(); }
  ~PrivateScope() { v_.popFrame(); }
  PrivateScope(const PrivateScope&) = delete;
  PrivateScope& operator=(const PrivateScope&) = delete;

 private:
  MemVars& v_;
};

// True when `name` matches `pattern` with * (any run) and ? (one character),
// both compared in upper case (the LIKE of SAVE and RELEASE ALL).
bool likeMatch(std::string_view pattern, std::string_view name);

}  // namespace xbase
