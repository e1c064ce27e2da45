// The parsed tree of an expression and its evaluation frame layout.
// Internal to the expression layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr/registry.h"
#include "xbase/memvar.h"
#include "xbase/value.h"

namespace xbase {

enum class Op : uint8_t {
  Const,       // constant
  Name,        // bare name: field of the selected area, else memory variable
  Memvar,      // M->name, MEMVAR->name
  Field,       // FIELD->name (selected area)
  AliasField,  // alias->name
  Call,        // function call
  Iif,         // IIF(c, a, b) / IF(c, a, b): only the chosen branch runs
  Index,       // a[i, j ...]
  ArrayLit,    // {a, b ...}
  Ref,         // @name as an argument: passed by reference
  Macro,       // &name, &name.suffix: the variable's text compiled and evaluated;
               // glued: a name built of text and macros (C_&X, &A.&B), in `suffix`
  MacroExpr,   // &(expression)
  Neg,
  Pos,
  Not,
  Pow,
  Mul,
  Div,
  Mod,
  Add,
  Sub,
  Eq,
  ExactEq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Contains,
  And,
  Or,
  Assign,  // target := value
};

// The operators that compare two values.
inline bool isComparison(Op op) {
  switch (op) {
    case Op::Eq:
    case Op::ExactEq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::Contains: return true;
    default: return false;
  }
}

// Whether op works its value out from its operands alone: IIF and the
// unary, arithmetic, comparison and logical operators (no names, calls,
// arrays, macros or assignments). The scans that run a condition on several
// threads, or test it on record bytes, take these as they stand.
inline bool operandsOnly(Op op) {
  switch (op) {
    case Op::Iif:
    case Op::Neg:
    case Op::Pos:
    case Op::Not:
    case Op::Pow:
    case Op::Mul:
    case Op::Div:
    case Op::Mod:
    case Op::Add:
    case Op::Sub:
    case Op::And:
    case Op::Or: return true;
    default: return isComparison(op);
  }
}

struct Node {
  Op op = Op::Const;
  int slot = -1;         // frame slot for the result
  int argBase = -1;      // Call: first of kids.size() consecutive argument slots
  int pos = 0;           // offset in the text (for messages)
  bool refArgs = false;  // Call: some argument is passed by reference
  bool glued = false;    // Macro: `suffix` holds the whole name with its macros
  std::vector<Node*> kids;
  Value constant;      // Const
  std::string name;    // Name/Memvar/Field/AliasField/Ref/Macro: the name; Call: as typed
  std::string alias;   // AliasField: the alias as written
  std::string suffix;  // Macro: text that follows the macro name (after "&name.")

  // Call: the function, resolved at compile time (or on first call).
  mutable const FunctionDef* fn = nullptr;

  // Name cache: the field position for the table that was open in the area
  // when last resolved, and the memory-variable slot.
  mutable int cArea = -1;
  mutable uint64_t cGen = ~uint64_t{0};
  mutable uint64_t cEpoch = 0;
  mutable int cField = -1;
  // The cached field's type, width, decimals and offset in the record bytes
  // (-1: the tables give no record bytes, read it through readField).
  mutable char cType = 0;
  mutable int cWidth = 0;
  mutable int cDec = 0;
  mutable int cOff = -1;
  mutable uint64_t cVars = 0;  // MemVars::id() of the cached slot's owner
  mutable MemVars::Slot* cSlot = nullptr;

  // Call of a function of its arguments and the date settings (CTOD) with
  // constant arguments: its value, worked out on the first call, with the
  // settings it was worked out under.
  mutable int8_t foldable = -1;  // -1 not known yet
  mutable bool folded = false;
  mutable Value foldedValue;
  mutable std::string foldFormat;
  mutable bool foldCentury = false;
  mutable int foldEpoch = 0;
};

struct CompiledExpr {
  std::string text;
  std::vector<std::unique_ptr<Node>> nodes;
  Node* root = nullptr;
  int nslots = 0;
  int treeDepth = 0;            // levels of the deepest path
  bool hasProgramCall = false;  // calls a function that is not built in
  bool hasUnknownCall = false;  // calls a name the registry did not know
  char staticType = 0;

  // The evaluation frame. A nested evaluation of the same text while it is
  // in use (recursion through a macro or a function) gets a frame of its own.
  std::vector<Value> frame;
  bool frameBusy = false;
  uint32_t releases = 0;

  Node* make(Op op, int pos) {
    nodes.push_back(std::make_unique<Node>());
    nodes.back()->op = op;
    nodes.back()->pos = pos;
    return nodes.back().get();
  }
};

// Parses `text` into `out` (tree, slots, resolved calls). Raises
// "expression error" on a syntax error.
void parseExpression(std::string_view text, const Registry* reg, int maxNesting, CompiledExpr& out);

}  // namespace xbase
