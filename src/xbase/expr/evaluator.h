// Evaluator: expressions held as text, compiled once and evaluated many times.
//
// compile() parses a text into a tree, resolves its function names against
// the registry and keeps the result in a cache keyed by the text, so an index
// key, a query condition or a label line costs one parse however many
// records it runs over. Names are resolved on first use: a field of the
// selected work area first, then a memory variable; the field position is
// remembered per work area until the table open there changes.
//
// Errors raise xbase::Error: a syntax error is "expression error"
// (ErrorClass::Expr) with the text as operand; evaluation errors carry the
// classes and descriptions the program's handlers expect ("type mismatch",
// "zero divide", "undefined identifier" ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "xbase/value.h"

namespace xbase {

struct Runtime;
class TableAccess;
struct TablePlace;
struct Node;          // a part of a compiled tree (expr/ast.h)
struct CompiledExpr;  // the parsed and resolved tree (expr/ast.h)

// A compiled expression; cheap to copy, shared with the cache.
class Expr {
 public:
  Expr() = default;
  explicit Expr(std::shared_ptr<CompiledExpr> c) : c_(std::move(c)) {}
  bool valid() const { return c_ != nullptr; }
  const std::string& text() const;
  // The type letter the tree is known to give without evaluating it, or 0
  // when it depends on data (names, most functions).
  char staticType() const;
  CompiledExpr* get() const { return c_.get(); }

 private:
  std::shared_ptr<CompiledExpr> c_;
};

// Limits that keep an expression from exhausting the machine.
struct EvalLimits {
  int maxNesting = 200;              // parenthesis / operator nesting of one text
  int maxMacroDepth = 32;            // macros expanding macros
  int maxCallDepth = 256;            // evaluation recursion (registered functions evaluating)
  int maxTreeBudget = 3000;          // tree levels of all evaluations in progress together
  size_t maxTextLength = 16u << 20;  // longest text a function or operator may build
  size_t cacheEntries = 4096;        // compiled texts kept
};

class Evaluator {
 public:
  explicit Evaluator(Runtime& rt);
  ~Evaluator();
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  // The tables the expressions read; nullptr: no tables (every name is a
  // memory variable, the table functions report "no table").
  void setTables(TableAccess* t) {
    tables_ = t;
    ++tablesEpoch_;  // field positions learnt from other tables no longer count
  }
  TableAccess* tables() const { return tables_; }
  // While set, the fields of the selected area are read from this place
  // (its area, generation and record bytes) without asking the tables: a
  // condition scan's thread points it at each record in turn.
  void bindRecord(const TablePlace* p) { bound_ = p; }

  EvalLimits& limits() { return limits_; }

  // Parses (or fetches from the cache) an expression text. Raises
  // "expression error" for a text that is not a valid expression.
  Expr compile(std::string_view text);

  // Evaluates a compiled expression in the current state.
  Value eval(const Expr& e);
  Value eval(std::string_view text) { return eval(compile(text)); }

  // Evaluates a condition; a result that is not logical raises "type mismatch".
  bool test(const Expr& e);
  bool test(std::string_view text) { return test(compile(text)); }

  // The same for one part `n` of the tree of `e` (the compiler of record
  // conditions works constant parts out once and hands back the parts it
  // does not compile).
  Value evalPart(const Expr& e, const Node* n);
  bool testPart(const Expr& e, const Node* n);

  // TYPE(text): "C" "N" "D" "L" "M" "A" for a valid expression whose
  // evaluation succeeds, "U" when it names something undefined or fails,
  // "UE" for a syntax error, "UI" for a call of a program function.
  std::string typeOf(std::string_view text);

  // Expands the macros of a command argument (a file name, a field list):
  // every &name and &name. is replaced by the character value of the memory
  // variable `name`; a name that is not a character variable stays as written.
  std::string expandMacros(std::string_view text);

  // Drops every compiled text (after the registry changed, for instance).
  void clearCache() { cache_.clear(); }

  Runtime& runtime() { return rt_; }

  // Depth guard of nested evaluations (macros, functions that evaluate).
  // `treeDepth` is the depth of the tree about to be evaluated: nested
  // evaluations together may not go deeper than the stack allows.
  struct DepthGuard {
    explicit DepthGuard(Evaluator& e, int treeDepth = 0);
    ~DepthGuard() {
      --e_.depth_;
      e_.treeLevels_ -= levels_;
    }
    Evaluator& e_;
    int levels_;
  };

 private:
  friend struct EvalContext;
  Runtime& rt_;
  TableAccess* tables_ = nullptr;
  const TablePlace* bound_ = nullptr;
  uint64_t tablesEpoch_ = 0;
  EvalLimits limits_;
  int depth_ = 0;
  int treeLevels_ = 0;
  int macroDepth_ = 0;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::shared_ptr<CompiledExpr>, TextHash, std::equal_to<>> cache_;
  int typeMode_ = 0;  // inside TYPE(): program functions are not called
};

}  // namespace xbase
