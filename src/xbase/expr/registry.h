// Registry: every function an expression text can call, by name.
//
// The run time registers its built-in library here at start-up and the
// program adds its own callable functions (`_WILDCARD`, `STOD`, `LISTER` ...)
// the same way, so stored queries, index keys and label lines find them.
// A name may be called by its first four or more letters (SUBS for SUBSTR);
// names are compared in upper case over their first ten characters.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase {

struct Runtime;

// A callable function. `args` holds the evaluated arguments (missing trailing
// arguments are not present: args.size() is the count passed). A function may
// change an element of args; when the caller passed that argument by
// reference (@name) the change is written back to the variable.
using Function = std::function<Value(Runtime& rt, std::span<Value> args)>;

// The form of the run time's hot built-ins: the result is written into
// `out`, reusing its text buffer, so a call per record does not allocate.
using FastFunction = void (*)(Runtime& rt, std::span<Value> args, Value& out);

struct FunctionDef {
  std::string name;  // upper case
  int minArgs = 0;
  int maxArgs = 0;  // -1: any number
  Function fn;
  bool builtin = false;  // part of the run time's library (TYPE gives the result
                         // type for those; a program function gives "UI")
  // Depends on nothing but its arguments and the SET switches, changes
  // nothing and keeps no state: a condition scan may call it on any thread.
  bool pure = false;
  // Pure but for SET DATE, SET CENTURY and SET EPOCH (CTOD): a call with
  // constant arguments is worked out once for each state of those settings.
  bool dateSettings = false;
  FastFunction fast = nullptr;  // when set, the evaluator calls this instead of fn
};

class Registry {
 public:
  // Adds or replaces a function of the program. `name` is upper-cased.
  void add(std::string_view name, int minArgs, int maxArgs, Function fn);
  // Adds a function of the run time's own library.
  void addBuiltin(std::string_view name, int minArgs, int maxArgs, Function fn, bool pure = false);

  // Adds a built-in in the fast form (fn calls it too).
  void addFast(std::string_view name, int minArgs, int maxArgs, FastFunction fast,
               bool pure = false);

  // Finds a function by the name as typed: an exact match first, then, for a
  // name of four or more letters, the first built-in (in alphabetical order)
  // whose name begins with it, else the first such function of the program.
  // nullptr when there is none.
  const FunctionDef* find(std::string_view name) const;
  // Marks a registered function as depending on nothing but its arguments
  // and the date settings (see FunctionDef::dateSettings).
  void markDateSettings(std::string_view name);
  // Marks a registered function as pure (see FunctionDef::pure).
  void markPure(std::string_view name);
  bool has(std::string_view name) const { return find(name) != nullptr; }

  // Every function, in alphabetical order.
  const std::map<std::string, FunctionDef, std::less<>>& all() const { return fns_; }

  // The key a name is stored under: upper case, at most ten characters.
  static std::string normalize(std::string_view name);

 private:
  // Adds or replaces a function under its normalised name.
  void define(std::string_view name, int minArgs, int maxArgs, Function fn, bool builtin,
              bool pure);
  std::map<std::string, FunctionDef, std::less<>> fns_;
};

}  // namespace xbase
