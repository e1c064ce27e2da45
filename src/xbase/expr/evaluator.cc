/*
 * Evaluates compiled expression trees against the memory variables, open tables and functions of a
 * Runtime. A text is parsed once and cached; each evaluation then takes a depth guard, a frame of
 * result slots and a context that walks the tree recursively. Results travel up as references into
 * that frame or to values held by the tree, so operands are read without copying. Nodes also
 * remember field positions and variable slots, which are checked against ids and generations
 * before reuse. Non-pure functions, macros and assignments make the context ask for the selected
 * area again.
 */
#include "xbase/expr/evaluator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "xbase/dbf/dbf_format.h"
#include "xbase/expr/ast.h"
#include "xbase/expr/ops.h"
#include "xbase/expr/tables.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"

namespace xbase {

const std::string& Expr::text() const {
  // Gives an Expr without a compiled text something that outlives the call to return a reference
  // to.
  static const std::string empty;
  return c_ ? c_->text : empty;
}

char Expr::staticType() const { return c_ ? c_->staticType : 0; }

namespace {
// Thrown inside TYPE() when the text would call a function of the program.
struct Indeterminate {};

// Takes the compiled expression's frame, or a fresh one when the frame is
// already in use by an evaluation further up the stack.
class FrameLease {
 public:
  explicit FrameLease(CompiledExpr& c) : c_(c) {
    if (!c.frameBusy) {
      c.frameBusy = true;
      f_ = &c.frame;
    } else {
      // Sized by nslots because the nodes index the frame by slot number without a range check.
      own_ = std::make_unique<std::vector<Value>>(static_cast<size_t>(c.nslots));
      f_ = own_.get();
    }
  }
  ~FrameLease() {
    // A private frame did not set the busy flag and must leave it alone: the evaluation further up
    // still holds the shared frame.
    if (own_) return;
    // Frees the shared frame for the next evaluation. The sweep below runs on every 64th release,
    // when the low six bits of the counter are zero, and replaces strings with a capacity above 1
    // MiB (1 << 20 bytes); smaller buffers stay for reuse.
    c_.frameBusy = false;
    // A cached text does not keep a huge intermediate text alive for long:
    // now and then the frame gives back the buffers of big texts.
    if ((++c_.releases & 63) == 0)
      for (Value& v : c_.frame)
        if (v.str().capacity() > (1u << 20)) v.mutableStr() = std::string();
  }
  std::vector<Value>& frame() { return *f_; }

 private:
  CompiledExpr& c_;
  std::vector<Value>* f_;
  std::unique_ptr<std::vector<Value>> own_;
};

// The operator's name for messages: only the error paths need it, so the
// operators ask for it there.
[[gnu::cold]] const char* opName(Op op) {
  switch (op) {
    case Op::Neg: return "-";
    case Op::Pos: return "+";
    case Op::Not: return ".NOT.";
    case Op::Pow: return "**";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Eq: return "=";
    case Op::ExactEq: return "==";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Contains: return "$";
    case Op::And: return ".AND.";
    case Op::Or: return ".OR.";
    case Op::Assign: return ":=";
    // Operators without a sign of their own end here, so an IIF whose condition is not logical is
    // reported under EXPRESSION.
    default: return "EXPRESSION";
  }
}

}  // namespace

// Charges one evaluation and its tree levels against both limits. Three nested evaluations of a
// tree 10 levels deep cost 3 calls and 33 levels. The test comes before the counters change
// because the destructor does not run for a constructor that throws, so a refused evaluation must
// leave both counters as they were.
Evaluator::DepthGuard::DepthGuard(Evaluator& e, int treeDepth) : e_(e), levels_(treeDepth + 1) {
  if (e_.depth_ + 1 > e_.limits_.maxCallDepth ||
      e_.treeLevels_ + levels_ > e_.limits_.maxTreeBudget)
    raiseExpr("evaluation nesting too deep", "EXPRESSION");
  ++e_.depth_;
  e_.treeLevels_ += levels_;
}

// One evaluation of a tree over a frame of result slots.
struct EvalContext {
  EvalContext(Evaluator& e, Runtime& r, std::vector<Value>& frame) : ev(e), rt(r), f(frame) {}
  Evaluator& ev;
  Runtime& rt;
  std::vector<Value>& f;

  // The reference may point at a frame slot, a node's constant or a folded value. It holds until
  // that place is written again, so a caller that needs the value beyond that must copy it.
  const Value& eval(const Node* n);

  // Callers pass the length a result would have before they build it, so an oversized text is
  // refused without being allocated. A length equal to the limit passes.
  void checkText(size_t len, const char* op) {
    if (len > ev.limits_.maxTextLength) raiseExpr("string overflow", op);
  }

  // Caches the slot in the node and looks it up again when the node was last used with another
  // MemVars, told apart by its id. A slot does not prove that the variable exists: callers must
  // still test visible() for null.
  MemVars::Slot* memSlot(const Node* n) {
    if (!rt.vars) return nullptr;
    if (n->cVars != rt.vars->id() || !n->cSlot) {
      n->cSlot = rt.vars->slot(n->name, true);
      n->cVars = rt.vars->id();
    }
    return n->cSlot;
  }

  // The selected area as this evaluation found it: asked of the tables once
  // and kept until something runs that may move a record pointer or change
  // a record (a function that is not pure, a macro, an assignment), so the
  // fields a condition reads cost no call each.
  TableAccess::Place sel{};
  bool selKnown = false;
  const TableAccess::Place& selected(TableAccess* t) {
    if (!selKnown) {
      // A place bound to the evaluator takes precedence over what the tables would report.
      sel = ev.bound_ ? *ev.bound_ : t->place(0);
      selKnown = true;
    }
    return sel;
  }
  // Only the flag is dropped; sel keeps its old contents until selected() fills it again, which
  // also replaces the record pointer kept there.
  void forgetSelected() { selKnown = false; }
  // The selected area's current record bytes, read if need be (nullptr when
  // they cannot be had: readField then reports why).
  const char* selectedRecord(TableAccess* t) {
    // Needs selected() to have run first, since sel.area is taken as it stands. The pointer is
    // kept for the other fields of the record; a null one is asked for again next time.
    if (!sel.record) sel.record = t->record(sel.area);
    return sel.record;
  }

  // Field position of `name` in `area`, cached while the area's table stays.
  int fieldOf(const Node* n, TableAccess* t, int area, uint64_t g) {
    // The cache holds only while the area, the table's generation and the tables epoch all match.
    // A name that is not a field is cached too, as -1, so a memory variable's name is not searched
    // for among the fields at every evaluation.
    if (area != n->cArea || g != n->cGen || n->cEpoch != ev.tablesEpoch_) {
      // With generation 0 the tables are not asked and the name counts as no field. The offset is
      // reset at once, so that one from the previous table cannot survive a failed lookup.
      n->cField = g ? t->fieldIndex(area, n->name) : -1;
      n->cOff = -1;
      if (n->cField >= 0) {
        n->cType = t->fieldType(area, n->cField);
        n->cWidth = t->fieldWidth(area, n->cField);
        n->cDec = t->fieldDecimals(area, n->cField);
        n->cOff = t->fieldOffset(area, n->cField);
      }
      n->cArea = area;
      n->cGen = g;
      n->cEpoch = ev.tablesEpoch_;
    }
    return n->cField;
  }
  int fieldOf(const Node* n, TableAccess* t, int area) {
    // For callers that have no Place at hand to supply the generation.
    return fieldOf(n, t, area, t->generation(area));
  }

  // Decodes the field cached in n from the record bytes.
  static void decodeAt(const Node* n, const char* rec, Value& out) {
    // Valid only after fieldOf has filled n for the table rec belongs to and cOff is not negative.
    dbf::decodeAt(n->cType, n->cWidth, n->cDec, rec + n->cOff, out);
  }

  // Reads field idx of `area` (as cached in n) into out: straight from the
  // record bytes where the tables give them, else through readField.
  void fetchField(const Node* n, TableAccess* t, int area, int idx, Value& out) {
    // A memo field (type M) has only a reference to its text in the record, so it goes through
    // readField even when record bytes are available.
    if (n->cOff >= 0 && n->cType != 'M') {
      if (const char* rec = t->record(area)) {
        decodeAt(n, rec, out);
        return;
      }
    }
    t->readField(area, idx, out);
  }
  // The same for a field of the selected area.
  void fetchSelected(const Node* n, TableAccess* t, int idx, Value& out) {
    if (n->cOff >= 0 && n->cType != 'M') {
      if (const char* rec = selectedRecord(t)) {
        decodeAt(n, rec, out);
        return;
      }
    }
    t->readField(sel.area, idx, out);
  }

  // The bytes of a character field named by n, in place in the record,
  // without copying them into a value; false when n is not such a field
  // (a memory variable, another type, no record bytes).
  bool fieldText(const Node* n, std::string_view& out) {
    // Each refusal returns false without raising an error. The caller then falls back to eval,
    // which reads the memory variable or reports the undefined name.
    if (n->op != Op::Name && n->op != Op::Field && n->op != Op::AliasField) return false;
    TableAccess* t = ev.tables_;
    if (!t) return false;
    const char* rec;
    if (n->op == Op::AliasField) {
      int area = t->areaOf(n->alias);
      if (area <= 0) return false;
      int idx = fieldOf(n, t, area);
      if (idx < 0 || n->cType != 'C' || n->cOff < 0) return false;
      rec = t->record(area);
    } else {
      const TableAccess::Place& p = selected(t);
      if (p.area <= 0) return false;
      int idx = fieldOf(n, t, p.area, p.generation);
      if (idx < 0 || n->cType != 'C' || n->cOff < 0) return false;
      rec = selectedRecord(t);
    }
    if (!rec) return false;
    // The view covers the whole field width, trailing blanks included, and is good only while the
    // record bytes stay where they are, so it must be used at once.
    out = std::string_view(rec + n->cOff, size_t(n->cWidth));
    return true;
  }

  // A text operand that needs no evaluation: a character constant or a
  // character field read in place. Neither can move a record pointer, so
  // the two sides of a comparison may both be views.
  bool plainText(const Node* n, std::string_view& out) {
    if (n->op == Op::Const) {
      if (!n->constant.isText()) return false;
      out = n->constant.str();
      return true;
    }
    return fieldText(n, out);
  }

  // Copies the variable into the node's slot instead of returning a reference to the variable
  // itself. In X + (X := 5) the left operand therefore keeps the old value of X while the right
  // one changes the variable.
  const Value& readMemvar(const Node* n) {
    MemVars::Slot* s = memSlot(n);
    Value* v = s ? s->visible() : nullptr;
    if (!v) raiseUndef("undefined identifier", n->name, n->name);
    f[n->slot] = *v;
    return f[n->slot];
  }

  // Fields are tried first, so a field of the selected area hides a memory variable of the same
  // name; M->name still reaches the variable.
  const Value& readName(const Node* n) {
    if (TableAccess* t = ev.tables_) {
      const TableAccess::Place& p = selected(t);
      int idx = fieldOf(n, t, p.area, p.generation);
      if (idx >= 0) {
        fetchSelected(n, t, idx, f[n->slot]);
        return f[n->slot];
      }
    }
    return readMemvar(n);
  }

  [[noreturn]] static void undefinedField(const Node* n) {
    std::string full = (n->op == Op::Field ? std::string("FIELD") : n->alias) + "->" + n->name;
    raiseUndef("undefined identifier", full, full);
  }

  // Unlike a bare name, a prefixed one does not fall back to a memory variable: without tables,
  // area or field it is undefined. FIELD-> uses the selected area remembered by this context,
  // while an alias is resolved to its area at each evaluation.
  const Value& readField(const Node* n) {
    TableAccess* t = ev.tables_;
    if (!t) undefinedField(n);
    if (n->op == Op::Field) {
      const TableAccess::Place& p = selected(t);
      if (p.area <= 0) undefinedField(n);
      int idx = fieldOf(n, t, p.area, p.generation);
      if (idx < 0) undefinedField(n);
      fetchSelected(n, t, idx, f[n->slot]);
      return f[n->slot];
    }
    int area = t->areaOf(n->alias);
    if (area <= 0) undefinedField(n);
    int idx = fieldOf(n, t, area);
    if (idx < 0) undefinedField(n);
    fetchField(n, t, area, idx, f[n->slot]);
    return f[n->slot];
  }

  // Puts folding around callNow. A folded value is returned without evaluating the arguments, as
  // long as date format, century and epoch equal those stored with it; after a change of any of
  // them the call runs again and the stored value is replaced.
  const Value& call(const Node* n) {
    if (n->folded && (!n->fn->dateSettings ||
                      (n->foldFormat == rt.sets.dateFormat && n->foldCentury == rt.sets.century &&
                       n->foldEpoch == rt.sets.epoch)))
      return n->foldedValue;
    const Value& r = callNow(n);
    if (n->foldable < 0) {
      bool constant = std::all_of(n->kids.begin(), n->kids.end(),
                                  [](const Node* k) { return k->op == Op::Const; });
      // Decided once per node, and only after the first call, because callNow may be what resolves
      // n->fn.
      n->foldable = constant && n->fn && n->fn->builtin && n->fn->dateSettings && !n->refArgs;
    }
    // An array is not kept: it is shared by pointer, so a later change to an element would alter
    // the folded value as well.
    if (n->foldable > 0 && !ev.typeMode_ && !r.isArray()) {
      n->foldedValue = r;
      n->foldFormat = rt.sets.dateFormat;
      n->foldCentury = rt.sets.century;
      n->foldEpoch = rt.sets.epoch;
      n->folded = true;
    }
    return r;
  }

  // Evaluates the arguments from left to right into consecutive slots starting at argBase, because
  // functions receive them as one span. A value that already lies in its argument slot is not
  // copied onto itself.
  const Value& callNow(const Node* n) {
    size_t argc = n->kids.size();
    for (size_t i = 0; i < argc; ++i) {
      const Value& v = eval(n->kids[i]);
      Value& dst = f[n->argBase + i];
      if (&v != &dst) dst = v;
    }
    const FunctionDef* fn = n->fn;
    // A name that was unknown at compile time is looked up at each call until it is found, so a
    // function registered later is picked up.
    if (!fn && rt.functions) fn = n->fn = rt.functions->find(n->name);
    if (!fn) raiseUndef("missing EXTERNAL", n->name, n->name);
    // TYPE() must not run functions of the program; typeOf catches this and answers UI.
    if (ev.typeMode_ && !fn->builtin) throw Indeterminate{};
    // A negative maxArgs means that there is no upper limit.
    if (static_cast<int>(argc) < fn->minArgs ||
        (fn->maxArgs >= 0 && static_cast<int>(argc) > fn->maxArgs))
      raiseExpr("argument error", fn->name);
    std::span<Value> args(f.data() + n->argBase, argc);
    // A function that is not pure may have moved a record pointer or changed
    // a record: the fields read after it ask the tables again.
    if (fn->fast) {
      fn->fast(rt, args, f[n->slot]);
      if (!fn->pure) forgetSelected();
      return f[n->slot];
    }
    Value r = fn->fn(rt, args);
    if (!fn->pure) forgetSelected();
    // Arguments written as @name were evaluated into the frame like the others. What the function
    // left in their slots is now assigned back to the variables.
    if (n->refArgs)
      for (size_t i = 0; i < argc; ++i)
        if (n->kids[i]->op == Op::Ref && rt.vars) rt.vars->assign(n->kids[i]->name, args[i]);
    f[n->slot] = std::move(r);
    return f[n->slot];
  }

  // Walks the subscripts of an Index node; returns the addressed element.
  Value& element(const Node* n) {
    const Value& base = eval(n->kids[0]);
    if (!base.isArray()) {
      const Node* b = n->kids[0];
      raiseUndef("not an array", "[]", b->name);
    }
    // Holds the array by shared pointer, so that it survives whatever evaluating the subscripts
    // does to the value it came from.
    ArrayPtr arr = base.arr();
    Value* cur = nullptr;
    for (size_t k = 1; k < n->kids.size(); ++k) {
      // From the second subscript on, steps into the element found so far: for A[2, 3], element 2
      // of A must itself be an array, and its element 3 is the result. The step comes before the
      // next subscript is evaluated, so cur is not used after that code has run.
      if (cur) {
        if (!cur->isArray()) raiseUndef("not an array", "[]", n->kids[0]->name);
        arr = cur->arr();
      }
      const Value& ix = eval(n->kids[k]);
      if (!ix.isNum()) typeMismatch("[]", {ix});
      double d = ix.num();
      // Subscripts count from 1 and lose their fraction: with 5 elements, 5.9 addresses the fifth,
      // while 0.9 and 6 are out of range. Writing the test as !(d >= 1) makes a NaN fail too.
      if (!(d >= 1) || d >= static_cast<double>(arr->size()) + 1)
        raiseExpr("subscript range", "[]", {ix});
      cur = &(*arr)[static_cast<size_t>(d) - 1];
    }
    // Keep the innermost array alive while the caller uses the element.
    keep_ = arr;
    return *cur;
  }
  // Set at the very end of element() and reset by its callers once the element is read or written.
  // A subscript that is itself an indexed value, as in A[B[1]], can therefore use it in between.
  ArrayPtr keep_;

  // A bare name on the left means a memory variable even if the selected area has a field of that
  // name, unlike reading it. Fields are written only through FIELD-> or an alias.
  void assignTo(const Node* target, const Value& v) {
    switch (target->op) {
      case Op::Name:
      case Op::Memvar: {
        if (!rt.vars) raiseUndef("undefined identifier", target->name, target->name);
        MemVars::Slot* s = memSlot(target);
        if (Value* cur = s->visible()) *cur = v;
        else rt.vars->assign(target->name, v);
        return;
      }
      case Op::Field:
      case Op::AliasField: {
        TableAccess* t = ev.tables_;
        int area = 0;
        // Writes go to the area the tables report now; the place remembered or bound for reading
        // is not consulted.
        if (t) area = target->op == Op::Field ? t->selected() : t->areaOf(target->alias);
        int idx = (t && area > 0) ? fieldOf(target, t, area) : -1;
        if (idx < 0) raiseUndef("undefined identifier", target->name, target->name);
        t->writeField(area, idx, v);
        return;
      }
      case Op::Index: {
        Value& el = element(target);
        // Tested before the store, so a refused value leaves the element as it was. An array that
        // contained itself would be a cycle of shared pointers and would not be freed.
        checkNoCycle(v, keep_.get(), ":=");
        el = v;
        keep_.reset();
        return;
      }
      default: raiseExpr("expression error", ":=");
    }
  }

  // Compiles the text and evaluates it as an expression of its own, with its own depth guard,
  // frame lease and context. The text is taken by value because the evaluation may change the
  // variable it came from. macroDepth_ bounds macros whose text holds further macros, and Down
  // lowers it again even when compiling or evaluating throws.
  const Value& macroText(const Node* n, std::string text) {
    if (ev.macroDepth_ >= ev.limits_.maxMacroDepth)
      raiseExpr("macro nesting too deep", "&", {Value::chr(text)});
    ++ev.macroDepth_;
    struct Down {
      int& d;
      ~Down() { --d; }
    } down{ev.macroDepth_};
    Expr e = ev.compile(text);
    f[n->slot] = ev.eval(e);
    forgetSelected();
    return f[n->slot];
  }

  // The text of a glued name: every &name (and the point that ends it) is
  // replaced by the character value of that memory variable.
  std::string gluedName(std::string_view t) {
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
      if (t[i] != '&') {
        out.push_back(t[i++]);
        continue;
      }
      size_t st = ++i;
      while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
      std::string_view name = t.substr(st, i - st);
      // One point ends the name and is dropped: with X holding AB, &X.1 gives AB1 and &X..1 gives
      // AB.1.
      if (i < t.size() && t[i] == '.') ++i;
      Value* v = rt.vars ? rt.vars->find(name) : nullptr;
      if (!v) raiseUndef("undefined identifier", "&", MemVars::normalize(name));
      if (!v->isText()) typeMismatch("&", {*v});
      checkText(out.size() + v->str().size(), "&");
      // The inserted text is not scanned for macros here.
      out.append(v->str());
    }
    return out;
  }

  // A date moved by a number of days (the fraction of a day is dropped, so
  // d + 0.5 - 0.5 is d again); the empty date stays empty. A result outside
  // the calendar (years 1 to 9999) is an error.
  static DayNumber addDays(DayNumber d, double days, const char* op) {
    if (d <= 0) return 0;
    // The fraction is cut towards zero: 1.9 moves the date by one day and -1.9 by one day back.
    double r = static_cast<double>(d) + std::trunc(days);
    // Tested while still a double, since converting a value outside the integer's range is
    // undefined. The negated form also catches a NaN.
    if (!(r >= kFirstDay && r <= kLastDay))
      raiseExpr("numeric overflow", op, {Value::date(d), Value::num(days)});
    return static_cast<DayNumber>(r);
  }
  static constexpr double kFirstDay = 1721426;  // 1 January of year 1
  static constexpr double kLastDay = 5373484;   // 31 December 9999

  // n is the operator that needs the logical value, not the operand; it only supplies the name for
  // the message.
  bool logicOf(const Value& v, const Node* n) {
    if (!v.isLogic()) typeMismatch(opName(n->op), {v});
    return v.logic();
  }

  // Equality, inequality and the ordering operators follow the exact setting; == and $ ignore it.
  // The last arm of the default case stands for >=, so only comparison operators may be passed in.
  bool compareTexts(Op op, std::string_view ls, std::string_view rs) {
    switch (op) {
      case Op::Eq: return textEquals(ls, rs, rt.sets.exact);
      case Op::Ne: return !textEquals(ls, rs, rt.sets.exact);
      case Op::ExactEq: return ls == rs;
      case Op::Contains: return containsText(ls, rs);
      default: {
        int c = compareText(ls, rs, rt.sets.exact);
        return op == Op::Lt ? c < 0 : op == Op::Le ? c <= 0 : op == Op::Gt ? c > 0 : c >= 0;
      }
    }
  }

  const Value& arith(const Node* n) {
    const Value& l = eval(n->kids[0]);
    const Value& r = eval(n->kids[1]);
    Value& out = f[n->slot];
    if (l.isNum() && r.isNum()) {
      double a = l.num(), b = r.num();
      // Sums, differences and remainders take the larger number of decimals, products the sum of
      // both up to 15. Operands with 2 and 1 decimals thus give 2 in a sum and 3 in a product.
      int dl = decimalsOf(l, rt.sets), dr = decimalsOf(r, rt.sets);
      switch (n->op) {
        case Op::Add: out.setNum(a + b, -1, std::max(dl, dr)); break;
        case Op::Sub: out.setNum(a - b, -1, std::max(dl, dr)); break;
        case Op::Mul: out.setNum(a * b, -1, std::min(dl + dr, 15)); break;
        case Op::Div:
          if (b == 0) raiseExpr("zero divide", opName(n->op), {l, r});
          {
            double q = a / b;
            // Only a whole quotient of two operands without decimals shows none: 6 / 3 gets 0
            // decimals, while 7 / 2 gets the decimals setting.
            out.setNum(q, -1, q == std::floor(q) && dl == 0 && dr == 0 ? 0 : rt.sets.decimals);
          }
          break;
        case Op::Mod:
          if (b == 0) raiseExpr("zero divide", opName(n->op), {l, r});
          out.setNum(std::fmod(a, b), -1, std::max(dl, dr));
          break;
        case Op::Pow: {
          double p = std::pow(a, b);
          out.setNum(p, -1, p == std::floor(p) && dl == 0 && dr == 0 ? 0 : rt.sets.decimals);
          break;
        }
        default: break;
      }
      return out;
    }
    if (n->op == Op::Add) {
      if (l.isText() && r.isText()) {
        checkText(l.str().size() + r.str().size(), opName(n->op));
        // Joined directly in the slot's own string, without a temporary text.
        std::string& s = out.makeChr();
        s.assign(l.str());
        s.append(r.str());
        return out;
      }
      if (l.isDate() && r.isNum()) {
        out.setDate(addDays(l.day(), r.num(), opName(n->op)));
        return out;
      }
      if (l.isNum() && r.isDate()) {
        out.setDate(addDays(r.day(), l.num(), opName(n->op)));
        return out;
      }
    } else if (n->op == Op::Sub) {
      if (l.isText() && r.isText()) {
        // The trailing blanks of the left side move to the end.
        checkText(l.str().size() + r.str().size(), opName(n->op));
        std::string_view ls = l.str();
        // For "AB  " - "CD" keep is 2 and blanks is 2, which gives "ABCD  ". A left side that is
        // all blank has keep 0, so the right side comes first and all the blanks follow.
        size_t keep = ls.find_last_not_of(' ');
        keep = keep == std::string_view::npos ? 0 : keep + 1;
        size_t blanks = ls.size() - keep;
        std::string s;
        s.reserve(ls.size() + r.str().size());
        s.append(ls.substr(0, keep));
        s.append(r.str());
        s.append(blanks, ' ');
        out.setChr(s);
        return out;
      }
      if (l.isDate() && r.isNum()) {
        out.setDate(addDays(l.day(), -r.num(), opName(n->op)));
        return out;
      }
      if (l.isDate() && r.isDate()) {
        out.setNum(static_cast<double>(l.day()) - r.day(), -1, 0);
        return out;
      }
    }
    // Operand pairs not handled above end here, such as a text plus a number or two dates
    // multiplied.
    typeMismatch(opName(n->op), {l, r});
  }

  // Tries the cheaper ways first: both sides as views without evaluation, then two evaluated
  // texts, then two dates, and last the general comparison, which also finds the type mismatches.
  const Value& compare(const Node* n) {
    std::string_view ls, rs;
    bool res;
    // When only the left side is plain text its view is dropped and both sides are evaluated
    // below.
    if (plainText(n->kids[0], ls) && plainText(n->kids[1], rs)) {
      // Constants and character fields compared in place.
      f[n->slot].setLogic(compareTexts(n->op, ls, rs));
      return f[n->slot];
    }
    const Value& l = eval(n->kids[0]);
    const Value& r = eval(n->kids[1]);
    if (l.isText() && r.isText()) {
      // The common case first: two texts.
      f[n->slot].setLogic(compareTexts(n->op, l.str(), r.str()));
      return f[n->slot];
    }
    // $ is kept out so that two dates under it reach the type mismatch further down.
    if (l.isDate() && r.isDate() && n->op != Op::Contains) {
      // Then two dates (a date field against a date worked out once).
      const DayNumber a = l.day(), b = r.day();
      switch (n->op) {
        case Op::Eq:
        case Op::ExactEq: res = a == b; break;
        case Op::Ne: res = a != b; break;
        case Op::Lt: res = a < b; break;
        case Op::Le: res = a <= b; break;
        case Op::Gt: res = a > b; break;
        default: res = a >= b; break;
      }
      f[n->slot].setLogic(res);
      return f[n->slot];
    }
    const char* op = opName(n->op);
    switch (n->op) {
      case Op::Eq: res = valuesEqual(l, r, rt.sets.exact, op); break;
      case Op::Ne: res = !valuesEqual(l, r, rt.sets.exact, op); break;
      case Op::ExactEq:
        // == accepts NIL against a value of another type and any two texts; other mixed types are
        // an error, not merely unequal.
        if (l.type() != r.type() && !(l.isText() && r.isText()) && !l.isNil() && !r.isNil())
          typeMismatch(op, {l, r});
        res = valuesExactlyEqual(l, r);
        break;
      case Op::Contains:
        if (!l.isText() || !r.isText()) typeMismatch(op, {l, r});
        res = containsText(l.str(), r.str());
        break;
      default: {
        int c = compareValues(l, r, rt.sets.exact, op);
        res = n->op == Op::Lt ? c < 0 : n->op == Op::Le ? c <= 0 : n->op == Op::Gt ? c > 0 : c >= 0;
      }
    }
    f[n->slot].setLogic(res);
    return f[n->slot];
  }
};

const Value& EvalContext::eval(const Node* n) {
  switch (n->op) {
    case Op::Const: return n->constant;
    case Op::Name: return readName(n);
    case Op::Memvar:
    case Op::Ref: return readMemvar(n);
    case Op::Field:
    case Op::AliasField: return readField(n);
    case Op::Call: return call(n);
    case Op::Iif: {
      bool c = logicOf(eval(n->kids[0]), n);
      // The chosen branch's reference is passed on as it is, so this node needs no copy in its own
      // slot.
      return eval(n->kids[c ? 1 : 2]);
    }
    case Op::Index: {
      Value& el = element(n);
      // The element must be copied before keep_ lets go, since that may free the array it lies in.
      f[n->slot] = el;
      keep_.reset();
      return f[n->slot];
    }
    case Op::ArrayLit: {
      // Refused before any element is evaluated, so none of their side effects take place.
      if (n->kids.size() > 4096) raiseExpr("array too large", "{}");
      auto arr = std::make_shared<Array>();
      arr->reserve(n->kids.size());
      for (const Node* k : n->kids) arr->push_back(eval(k));
      f[n->slot] = Value::array(std::move(arr));
      return f[n->slot];
    }
    case Op::Macro: {
      if (n->glued) return macroText(n, gluedName(n->suffix));
      Value* v = rt.vars ? rt.vars->find(n->name) : nullptr;
      if (!v) raiseUndef("undefined identifier", "&", n->name);
      if (!v->isText()) typeMismatch("&", {*v});
      // With X holding CITY and a suffix of _1, the text compiled is CITY_1.
      return macroText(n, v->str() + n->suffix);
    }
    case Op::MacroExpr: {
      const Value& v = eval(n->kids[0]);
      if (!v.isText()) typeMismatch("&", {v});
      return macroText(n, v.str());
    }
    case Op::Neg: {
      const Value& v = eval(n->kids[0]);
      if (!v.isNum()) typeMismatch("-", {v});
      // The sign changes but the operand's width and decimals are carried over.
      f[n->slot].setNum(-v.num(), v.width(), v.decimals());
      return f[n->slot];
    }
    case Op::Pos: {
      const Value& v = eval(n->kids[0]);
      if (!v.isNum()) typeMismatch("+", {v});
      // Unary plus only checks the type; the operand's own reference is the result.
      return v;
    }
    case Op::Not: {
      bool b = logicOf(eval(n->kids[0]), n);
      f[n->slot].setLogic(!b);
      return f[n->slot];
    }
    case Op::Pow:
    case Op::Mul:
    case Op::Div:
    case Op::Mod:
    case Op::Add:
    case Op::Sub: return arith(n);
    case Op::Eq:
    case Op::ExactEq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::Contains: return compare(n);
    case Op::And: {
      // The right side is neither evaluated nor checked when the left one is false: .F. .AND. 5 is
      // false, but .T. .AND. 5 is a type mismatch.
      bool r = logicOf(eval(n->kids[0]), n) && logicOf(eval(n->kids[1]), n);
      f[n->slot].setLogic(r);
      return f[n->slot];
    }
    case Op::Or: {
      // Likewise, a true left side settles the result and the right side does not run.
      bool r = logicOf(eval(n->kids[0]), n) || logicOf(eval(n->kids[1]), n);
      f[n->slot].setLogic(r);
      return f[n->slot];
    }
    case Op::Assign: {
      const Value& v = eval(n->kids[1]);
      // The right side is evaluated before the target's subscripts. The copy keeps its value
      // whatever those subscripts do, and it becomes the result, so an assignment can be the right
      // side of another.
      Value copy = v;
      assignTo(n->kids[0], copy);
      forgetSelected();
      f[n->slot] = std::move(copy);
      return f[n->slot];
    }
  }
  raiseExpr("expression error", "EXPRESSION");
}

Evaluator::Evaluator(Runtime& rt) : rt_(rt) {}
Evaluator::~Evaluator() = default;

// The cache is keyed by the exact text, so a difference in case or blanks compiles anew. A text
// with a syntax error throws before it is stored and is parsed again next time.
Expr Evaluator::compile(std::string_view text) {
  auto it = cache_.find(text);
  if (it != cache_.end()) return Expr(it->second);
  auto c = std::make_shared<CompiledExpr>();
  parseExpression(text, rt_.functions, limits_.maxNesting, *c);
  // A full cache is emptied as a whole. An Expr already handed out shares ownership of its tree
  // and stays usable.
  if (cache_.size() >= limits_.cacheEntries) cache_.clear();
  cache_.emplace(std::string(text), c);
  return Expr(std::move(c));
}

Value Evaluator::eval(const Expr& e) {
  if (!e.valid()) raiseExpr("expression error", "EXPRESSION");
  CompiledExpr& c = *e.get();
  // The guard comes before the lease, so an evaluation that is too deep is refused before it takes
  // a frame.
  DepthGuard g(*this, c.treeDepth);
  FrameLease lease(c);
  EvalContext ctx(*this, rt_, lease.frame());
  // The result is copied into the return value before the lease gives the frame back.
  return ctx.eval(c.root);
}

bool Evaluator::test(const Expr& e) {
  if (!e.valid()) raiseExpr("expression error", "EXPRESSION");
  CompiledExpr& c = *e.get();
  DepthGuard g(*this, c.treeDepth);
  FrameLease lease(c);
  EvalContext ctx(*this, rt_, lease.frame());
  // Read in place, without the copy eval() makes; the reference is good because the lease still
  // holds the frame.
  const Value& v = ctx.eval(c.root);
  if (!v.isLogic()) typeMismatch("EXPRESSION", {v});
  return v.logic();
}

// n must be a node of e's own tree, because its slot numbers refer to e's frame. The guard charges
// the depth of the whole tree, which is at least that of the part.
Value Evaluator::evalPart(const Expr& e, const Node* n) {
  if (!e.valid() || !n) raiseExpr("expression error", "EXPRESSION");
  CompiledExpr& c = *e.get();
  DepthGuard g(*this, c.treeDepth);
  FrameLease lease(c);
  EvalContext ctx(*this, rt_, lease.frame());
  return ctx.eval(n);
}

bool Evaluator::testPart(const Expr& e, const Node* n) {
  if (!e.valid() || !n) raiseExpr("expression error", "EXPRESSION");
  CompiledExpr& c = *e.get();
  DepthGuard g(*this, c.treeDepth);
  FrameLease lease(c);
  EvalContext ctx(*this, rt_, lease.frame());
  const Value& v = ctx.eval(n);
  if (!v.isLogic()) typeMismatch("EXPRESSION", {v});
  return v.logic();
}

// Answers U for blank text, an unknown function, a NIL result or a failed evaluation, UE for text
// that does not compile, UI when a function of the program would be called, and otherwise the type
// letter of the value.
std::string Evaluator::typeOf(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "U";
  Expr e;
  try {
    e = compile(text);
  } catch (const Error&) {
    return "UE";
  }
  // Calls resolved now: functions may have been registered since the compile.
  bool program = false, unknown = false;
  // Looks at all nodes, including IIF branches that would not run. A program function anywhere
  // gives UI, even if another name is unknown.
  for (const auto& n : e.get()->nodes) {
    if (n->op != Op::Call) continue;
    if (!n->fn && rt_.functions) n->fn = rt_.functions->find(n->name);
    if (!n->fn) unknown = true;
    else if (!n->fn->builtin) program = true;
  }
  if (program) return "UI";
  if (unknown) return "U";
  // The scan cannot see calls inside macro text; with typeMode_ raised, callNow throws
  // Indeterminate for those. A counter rather than a flag lets TYPE() occur within TYPE().
  ++typeMode_;
  struct Down {
    int& d;
    ~Down() { --d; }
  } down{typeMode_};
  try {
    // The text is really evaluated, so the built-in functions in it do run.
    Value v = eval(e);
    if (v.isNil()) return "U";
    return std::string(1, v.typeLetter());
  } catch (const Indeterminate&) {
    return "UI";
  } catch (const Error&) {
    return "U";
  }
}

// Works on text without evaluating it. Unlike gluedName, it leaves an unknown or non-text variable
// as written, point included: with X holding AB, A&X.C becomes AABC, and without X it stays A&X.C.
std::string Evaluator::expandMacros(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // An & counts as a macro only before a letter or an underscore; a last & or one before a
    // parenthesis is copied.
    if (c != '&' || i + 1 >= text.size() ||
        !(std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_')) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t st = i + 1, e = st;
    while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '_'))
      ++e;
    std::string_view name = text.substr(st, e - st);
    const Value* v = rt_.vars ? rt_.vars->find(name) : nullptr;
    if (v && v->isText()) {
      if (out.size() + v->str().size() > limits_.maxTextLength) raiseExpr("string overflow", "&");
      out.append(v->str());
      if (e < text.size() && text[e] == '.') ++e;
    } else {
      out.append(text.substr(i, e - i));
    }
    // Goes on behind the name in the source text, so inserted values are not expanded again and a
    // variable that names itself cannot loop.
    i = e;
  }
  return out;
}

}  // namespace xbase
