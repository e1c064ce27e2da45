/*
 * Compiles a condition's syntax tree once into linked parts and then walks them for each record.
 * compile() starts build() at the root; build() picks a kind for each node it visits and has
 * operand() reduce the sides of a comparison to a record field or a value worked out beforehand.
 * test() hands the record bytes to run(), which follows the same tree. parts_ owns the parts and
 * they refer to each other by plain pointers, while the evaluator is only borrowed and must
 * outlive the condition.
 */
#include "xbase/expr/record_condition.h"

#include <string_view>

#include "xbase/dbf/dbf_format.h"
#include "xbase/expr/ast.h"
#include "xbase/expr/ops.h"

namespace xbase {

namespace {

// The outcome of an ordering comparison, c being <0, 0 or >0.
bool ordered(Op op, int c) {
  switch (op) {
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    // Whatever is not one of the three above is answered as >=, so callers must deal with equality
    // and Contains before they come here.
    default: return c >= 0;
  }
}

// Whether the part n stays the same through a scan: constants, operators
// and pure functions of the run time's library over them.
bool constantPart(const Node* n) {
  if (n->op == Op::Const) return true;
  if (n->op == Op::Call) {
    // Both flags are asked for: a function the program added does not count as constant even when
    // it is marked pure.
    if (!n->fn || !n->fn->builtin || !n->fn->pure || n->refArgs) return false;
  } else if (!operandsOnly(n->op)) {
    return false;  // fields, variables, macros, arrays, assignments
  }
  // A node with no children passes, so a pure built-in called without arguments is constant too.
  for (const Node* k : n->kids)
    if (!constantPart(k)) return false;
  return true;
}

}  // namespace

// One side of a comparison: a field read from the record bytes, or a value
// worked out once.
struct RecordCondition::Operand {
  bool field = false;
  Field f;
  Value constant;
  // The kind of value either gives: 'C' text, 'D' date, 'N' number, 'L' logical.
  char kind() const {
    if (field) return f.type;
    switch (constant.type()) {
      case Type::Char:
      case Type::Memo: return 'C';
      case Type::Date: return 'D';
      case Type::Num: return 'N';
      case Type::Logic: return 'L';
      // Zero makes operand() refuse the value, which leaves the comparison to the evaluator.
      default: return 0;
    }
  }
};

// One node of the compiled tree. The kind decides which members count: And and Or use a and b, Not
// uses a, the comparisons use l and r, Logical uses l alone. The kind starts as General, so a node
// that no branch of build() claims goes to the evaluator.
struct RecordCondition::Part {
  enum class Kind : uint8_t { And, Or, Not, Text, Date, Number, Logical, Deleted, Fixed, General };
  Kind kind = Kind::General;
  Op op = Op::Eq;
  bool fixed = false;  // Fixed: the answer
  const Part* a = nullptr;
  const Part* b = nullptr;
  Operand l, r;
  // Views own no text, so what they point at has to stay in place as long as the part does.
  std::string_view lText, rText;  // Text: the constant sides
  DayNumber lDay = 0, rDay = 0;   // Date: the constant sides
  const Node* node = nullptr;     // General: the part the evaluator works out
};

// Defined here because destroying parts_ needs the complete Part, which the header only declares.
RecordCondition::~RecordCondition() = default;

bool RecordCondition::operand(const Node* n, const FieldOf& fieldOf, Operand& out) {
  if (n->op == Op::Name || n->op == Op::Field || n->op == Op::AliasField) {
    // A negative offset means there are no record bytes to read, and a memo's text lies in the
    // memo file, not in the record.
    if (!fieldOf(*n, &out.f) || out.f.offset < 0 || out.f.type == 'M') return false;
    out.field = true;
    return true;
  }
  if (!constantPart(n)) return false;
  try {
    out.constant = ev_->evalPart(e_, n);
  } catch (const Error&) {
    return false;  // the evaluator raises it for each record, as it would
  }
  return out.kind() != 0;
}

// Sets node and op before choosing a kind, so the part can be handed to the evaluator whichever
// branch is left early. Children are built first and the part joins parts_ last.
const RecordCondition::Part* RecordCondition::build(const Node* n, const FieldOf& fieldOf) {
  auto part = std::make_unique<Part>();
  Part& p = *part;
  p.node = n;
  p.op = n->op;
  // Tested before the operators, so a condition such as 2 > 1 becomes one Fixed answer. A constant
  // that raises an error or is not logical stays General, and the evaluator meets it again for
  // each record that reaches it.
  if (constantPart(n)) {
    try {
      Value v = ev_->evalPart(e_, n);
      if (v.isLogic()) {
        p.kind = Part::Kind::Fixed;
        p.fixed = v.logic();
      }
    } catch (const Error&) {
    }
  } else if ((n->op == Op::And || n->op == Op::Or) && n->kids.size() == 2) {
    p.kind = n->op == Op::And ? Part::Kind::And : Part::Kind::Or;
    p.a = build(n->kids[0], fieldOf);
    p.b = build(n->kids[1], fieldOf);
  } else if (n->op == Op::Not && n->kids.size() == 1) {
    p.kind = Part::Kind::Not;
    p.a = build(n->kids[0], fieldOf);
  } else if (n->op == Op::Call && n->kids.empty() && n->fn && n->fn->name == "DELETED") {
    p.kind = Part::Kind::Deleted;
  } else if (n->op == Op::Name || n->op == Op::Field || n->op == Op::AliasField) {
    // A bare field can be a condition only when it is logical; any other type is left General.
    if (operand(n, fieldOf, p.l) && p.l.f.type == 'L') p.kind = Part::Kind::Logical;
  } else if (isComparison(n->op) && n->kids.size() == 2 && operand(n->kids[0], fieldOf, p.l) &&
             operand(n->kids[1], fieldOf, p.r) && p.l.kind() == p.r.kind()) {
    // Pairs the evaluator compares without an error; any other pair is
    // left to it (and its type mismatch).
    switch (p.l.kind()) {
      case 'C':
        p.kind = Part::Kind::Text;
        if (!p.l.field) p.lText = p.l.constant.str();
        if (!p.r.field) p.rText = p.r.constant.str();
        break;
      case 'D':
        if (n->op == Op::Contains) break;
        p.kind = Part::Kind::Date;
        p.lDay = p.l.field ? 0 : p.l.constant.day();
        p.rDay = p.r.field ? 0 : p.r.constant.day();
        break;
      case 'N':
      // Numbers and logicals share one kind, since run() decodes both into values and compares
      // them with the same functions.
      case 'L':
        if (n->op != Op::Contains) p.kind = Part::Kind::Number;
        break;
    }
  }
  parts_.push_back(std::move(part));
  return parts_.back().get();
}

std::unique_ptr<RecordCondition> RecordCondition::compile(const Expr& e, Evaluator& ev,
                                                          const FieldOf& fieldOf, bool exact) {
  if (!e.valid() || !e.get()->root) return nullptr;
  std::unique_ptr<RecordCondition> c(new RecordCondition());
  c->e_ = e;
  c->ev_ = &ev;
  c->exact_ = exact;
  c->root_ = c->build(e.get()->root, fieldOf);
  // Only the root is looked at. An And of two General parts is still returned, but a General root
  // would do no more than pass each record on.
  if (c->root_->kind == Part::Kind::General) return nullptr;
  return c;
}

namespace {

// Gives the field's full width, trailing blanks included, as a view into the record.
std::string_view textOf(const RecordCondition::Field& f, const char* rec) {
  return std::string_view(rec + f.offset, size_t(f.width));
}

DayNumber dayOf(const RecordCondition::Field& f, const char* rec) {
  if (f.width == 8) return dbf::decodeDate(rec + f.offset);
  Value v;
  dbf::decodeField('D', f.width, f.decimals, textOf(f, rec), v);
  return v.day();
}

}  // namespace

// And and Or stop as soon as the left side decides, so a General part on the right is then not
// evaluated and cannot raise its error.
bool RecordCondition::run(const Part& p, const char* rec) const {
  switch (p.kind) {
    case Part::Kind::And: return run(*p.a, rec) && run(*p.b, rec);
    case Part::Kind::Or: return run(*p.a, rec) || run(*p.b, rec);
    case Part::Kind::Not: return !run(*p.a, rec);
    case Part::Kind::Fixed: return p.fixed;
    case Part::Kind::Deleted: return rec[0] == dbf::kMarked;
    case Part::Kind::Text: {
      const std::string_view l = p.l.field ? textOf(p.l.f, rec) : p.lText;
      const std::string_view r = p.r.field ? textOf(p.r.f, rec) : p.rText;
      switch (p.op) {
        case Op::Contains: return containsText(l, r);
        case Op::Eq: return textEquals(l, r, exact_);
        case Op::Ne: return !textEquals(l, r, exact_);
        // Lengths count here: a field of width 10 gives 10 characters and never equals a constant
        // of 2.
        case Op::ExactEq: return l == r;
        default: return ordered(p.op, compareText(l, r, exact_));
      }
    }
    case Part::Kind::Date: {
      const DayNumber l = p.l.field ? dayOf(p.l.f, rec) : p.lDay;
      const DayNumber r = p.r.field ? dayOf(p.r.f, rec) : p.rDay;
      switch (p.op) {
        case Op::Eq:
        case Op::ExactEq: return l == r;
        case Op::Ne: return l != r;
        // Builds the sign ordered() expects: days 100 and 103 give -1, equal days 0, and 103
        // against 100 gives 1.
        default: return ordered(p.op, l < r ? -1 : l > r);
      }
    }
    case Part::Kind::Number: {
      Value lv, rv;
      if (p.l.field)
        dbf::decodeField(p.l.f.type, p.l.f.width, p.l.f.decimals, textOf(p.l.f, rec), lv);
      if (p.r.field)
        dbf::decodeField(p.r.f.type, p.r.f.width, p.r.f.decimals, textOf(p.r.f, rec), rv);
      // References pick the decoded field or the stored constant without copying the constant for
      // each record.
      const Value& l = p.l.field ? lv : p.l.constant;
      const Value& r = p.r.field ? rv : p.r.constant;
      switch (p.op) {
        case Op::Eq: return valuesEqual(l, r, exact_);
        case Op::Ne: return !valuesEqual(l, r, exact_);
        case Op::ExactEq: return valuesExactlyEqual(l, r);
        default: return ordered(p.op, compareValues(l, r, exact_, "<"));
      }
    }
    case Part::Kind::Logical: {
      Value v;
      dbf::decodeField('L', p.l.f.width, 0, textOf(p.l.f, rec), v);
      return v.logic();
    }
    case Part::Kind::General: break;
  }
  // The record pointer is not passed on; the evaluator reads through its own tables.
  return ev_->testPart(e_, p.node);
}

bool RecordCondition::test(const char* rec) const { return run(*root_, rec); }

}  // namespace xbase
