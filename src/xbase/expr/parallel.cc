/*
 * Decides whether a compiled condition can be tested off the program's thread and, if so, builds
 * the tests. parallelTests checks the nodes of the tree, copies what is needed of the selected
 * table into a TableShape and returns a factory. A call of the factory makes a ThreadTest, which
 * compiles the condition's text again with its own runtime and evaluator over a RecordTables view.
 * The tests share the TableShape, which is constant once published; the current record belongs to
 * one test and is set by test() before evaluation.
 */
#include "xbase/expr/parallel.h"

#include <memory>
#include <string>
#include <vector>

#include "xbase/dbf/dbf_format.h"
#include "xbase/expr/ast.h"
#include "xbase/expr/ops.h"
#include "xbase/expr/record_condition.h"
#include "xbase/expr/registry.h"
#include "xbase/expr/tables.h"
#include "xbase/strings.h"

namespace xbase {

namespace {

// The selected area's table as a condition scan finds it: what the threads
// need to know of it, read once on the program's thread.
struct TableShape {
  int area = 0;
  std::string alias;
  std::string dbfName;
  uint64_t generation = 0;
  double reccount = 0;
  int indexOrd = 0;
  struct Field {
    std::string name;  // upper case
    char type;
    // Counted from the start of the record, whose first byte is the deletion mark.
    int width, decimals, offset;
  };
  std::vector<Field> fields;
};

// One thread's view of the table: the record it stands on, nothing else.
class RecordTables : public TableAccess {
 public:
  explicit RecordTables(std::shared_ptr<const TableShape> s) : s_(std::move(s)) {}
  // The record is borrowed, not copied: its bytes have to stay in place until the evaluation that
  // follows has ended.
  void at(const char* rec, uint32_t recno) {
    rec_ = rec;
    recno_ = recno;
  }

  int selected() const override { return s_->area; }
  // Area 0 stands for the selected area. For a foreign area the generation and record keep their
  // defaults, since this view holds no other table.
  Place place(int area) override {
    Place p;
    p.area = area ? area : s_->area;
    if (p.area == s_->area) {
      p.generation = s_->generation;
      p.record = rec_;
    }
    return p;
  }
  int areaOf(std::string_view alias) const override {
    // The 0 for an unknown alias would pass mine() as the selected area, so callers have to
    // compare the result with the real area number.
    return upper(alias) == s_->alias ? s_->area : 0;
  }
  uint64_t generation(int area) const override { return mine(area) ? s_->generation : 0; }
  int fieldIndex(int area, std::string_view name) const override {
    if (!mine(area)) return -1;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string n = upper(name);
    for (size_t i = 0; i < s_->fields.size(); ++i)
      if (s_->fields[i].name == n) return int(i);
    return -1;
  }
  int fieldCount(int area) const override { return mine(area) ? int(s_->fields.size()) : 0; }
  std::string fieldName(int area, int i) const override {
    return field(area, i) ? field(area, i)->name : "";
  }
  char fieldType(int area, int i) const override {
    return field(area, i) ? field(area, i)->type : 'C';
  }
  int fieldWidth(int area, int i) const override {
    return field(area, i) ? field(area, i)->width : 0;
  }
  int fieldDecimals(int area, int i) const override {
    return field(area, i) ? field(area, i)->decimals : 0;
  }
  int fieldOffset(int area, int i) const override {
    return field(area, i) ? field(area, i)->offset : -1;
  }
  const char* record(int area) override { return mine(area) ? rec_ : nullptr; }
  void readField(int area, int i, Value& out) override {
    const TableShape::Field* f = field(area, i);
    // Memo fields never get here: they keep a condition on the program's thread.
    if (!f || f->type == 'M') raiseExpr("expression error", "FIELD");
    // Decodes straight from the record's bytes, so the field's offset and width must lie within
    // the record given to at().
    dbf::decodeField(f->type, f->width, f->decimals,
                     std::string_view(rec_ + f->offset, size_t(f->width)), out);
  }
  // A condition that qualifies has no effects, so a write is refused as an error.
  void writeField(int, int, const Value&) override { raiseExpr("expression error", "REPLACE"); }
  bool used(int area) const override { return mine(area); }
  std::string alias(int area) const override { return mine(area) ? s_->alias : ""; }
  std::string dbfName(int area) const override { return mine(area) ? s_->dbfName : ""; }
  double recno(int area) const override { return mine(area) ? recno_ : 0; }
  double reccount(int area) const override { return mine(area) ? s_->reccount : 0; }
  // The view knows one record and no movement through the table, so the position queries give
  // fixed answers.
  bool eof(int) const override { return false; }
  bool bof(int) const override { return false; }
  bool found(int) const override { return false; }
  bool deleted(int area) const override { return mine(area) && rec_[0] == dbf::kMarked; }
  int indexOrd(int area) const override { return mine(area) ? s_->indexOrd : 0; }
  std::string indexKey(int, int) const override { return ""; }

 private:
  bool mine(int area) const { return area == 0 || area == s_->area; }
  // The single bounds check behind the field getters: null for a foreign area or a bad index,
  // which they turn into a neutral value such as 0, 'C' or -1.
  const TableShape::Field* field(int area, int i) const {
    if (!mine(area) || i < 0 || size_t(i) >= s_->fields.size()) return nullptr;
    return &s_->fields[size_t(i)];
  }
  std::shared_ptr<const TableShape> s_;
  const char* rec_ = nullptr;
  uint32_t recno_ = 0;
};

// A thread's test: its own run-time context, evaluator and compiled tree.
class ThreadTest : public RecordTest {
 public:
  ThreadTest(const Runtime& rt, const EvalLimits& limits, std::shared_ptr<const TableShape> shape,
             const std::string& text)
      : tables_(std::move(shape)) {
    // The settings are copied, so this test keeps the ones in force when it was built, while the
    // function registry is shared with the program. Both are filled in before the evaluator is
    // created on this runtime.
    rt_.sets = rt.sets;
    rt_.functions = rt.functions;
    ev_ = std::make_unique<Evaluator>(rt_);
    ev_->limits() = limits;
    rt_.eval = ev_.get();
    // The tables are attached before the text is compiled and its fields are resolved against
    // them.
    ev_->setTables(&tables_);
    e_ = ev_->compile(text);
    place_ = tables_.place(0);
    // The evaluator is given the address of place_, so test() only has to change the record
    // pointer in it. The object must therefore stay where it was built.
    ev_->bindRecord(&place_);
    const int area = tables_.selected();
    cond_ = RecordCondition::compile(
        e_, *ev_,
        [this, area](const Node& n, RecordCondition::Field* f) {
          // A field under a foreign alias is left unresolved, as is an unknown name below; the
          // offsets handed out refer to this table's record alone.
          if (n.op == Op::AliasField && tables_.areaOf(n.alias) != area) return false;
          const int i = tables_.fieldIndex(area, n.name);
          if (i < 0) return false;
          f->type = tables_.fieldType(area, i);
          f->width = tables_.fieldWidth(area, i);
          f->decimals = tables_.fieldDecimals(area, i);
          f->offset = tables_.fieldOffset(area, i);
          return true;
        },
        rt_.sets.exact);
  }
  bool test(const char* rec, uint32_t recno) override {
    tables_.at(rec, recno);
    // The record is set in both places because the evaluator is given the table view and the bound
    // place as two separate routes to it.
    place_.record = rec;
    // When no RecordCondition could be built from the tree, the evaluator tests the same
    // expression instead.
    return cond_ ? cond_->test(rec) : ev_->test(e_);
  }
  int area() const override { return tables_.selected(); }

 private:
  Runtime rt_;
  RecordTables tables_;
  // Declared after rt_ and tables_, which it uses, so that it is destroyed before them.
  std::unique_ptr<Evaluator> ev_;
  Expr e_;
  TablePlace place_;
  std::unique_ptr<RecordCondition> cond_;
};

// The functions of the selected area's record a thread can answer.
bool recordFunction(const std::string& name) {
  // Their answers depend on the table or the record, so they are not required to be pure;
  // RecordTables supplies them from the record number, the mark byte and the stored count.
  return name == "RECNO" || name == "DELETED" || name == "RECCOUNT" || name == "LASTREC";
}

}  // namespace

// Must run on the program's thread, as it reads the live tables. An empty factory is the answer to
// whatever cannot be shown to qualify.
RecordTestFactory parallelTests(Runtime& rt, const Expr& e) {
  if (!e.valid() || !rt.eval || !rt.functions) return {};
  TableAccess* t = rt.eval->tables();
  if (!t) return {};
  const int area = t->selected();
  if (!t->used(area)) return {};
  auto plainField = [&](int a, const std::string& name) {
    if (a != area) return false;
    int i = t->fieldIndex(a, name);
    // A field without an offset in the record is refused too, because readField adds the offset to
    // the record pointer.
    return i >= 0 && t->fieldType(a, i) != 'M' && t->fieldOffset(a, i) >= 0;
  };
  for (const auto& np : e.get()->nodes) {
    const Node& n = *np;
    if (operandsOnly(n.op)) continue;
    switch (n.op) {
      case Op::Const:
      case Op::Index:
      case Op::ArrayLit: break;
      case Op::Name:  // a memory variable of that name would be read only when no field has it
      case Op::Field:
        if (!plainField(area, n.name)) return {};
        break;
      case Op::AliasField:
        if (!plainField(t->areaOf(n.alias), n.name)) return {};
        break;
      case Op::Call: {
        // A call not resolved when it was compiled is looked up again, as its function may have
        // been registered since.
        const FunctionDef* fn = n.fn ? n.fn : rt.functions->find(n.name);
        if (!fn || !fn->builtin || n.refArgs) return {};
        // The record functions pass without arguments only: RECNO() qualifies, RECNO(2) keeps the
        // scan on the program's thread.
        if (!fn->pure && !(recordFunction(fn->name) && n.kids.empty())) return {};
        break;
      }
      default:  // memory variables, macros, assignments, references
        return {};
    }
  }
  auto shape = std::make_shared<TableShape>();
  shape->area = area;
  shape->alias = upper(t->alias(area));
  shape->dbfName = t->dbfName(area);
  shape->generation = t->generation(area);
  shape->reccount = t->reccount(area);
  shape->indexOrd = t->indexOrd(area);
  for (int i = 0, c = t->fieldCount(area); i < c; ++i)
    shape->fields.push_back({upper(t->fieldName(area, i)), t->fieldType(area, i),
                             t->fieldWidth(area, i), t->fieldDecimals(area, i),
                             t->fieldOffset(area, i)});
  // From here on the shape is reachable as constant, so threads can read it without a lock.
  std::shared_ptr<const TableShape> fixed = shape;
  const EvalLimits limits = rt.eval->limits();
  const std::string text = e.text();
  Runtime* r = &rt;
  // Limits, shape and text are held by the factory itself, but the runtime is held by address: it
  // must outlive the factory, and its settings are read when the factory is called.
  return [r, limits, fixed, text]() -> std::unique_ptr<RecordTest> {
    return std::make_unique<ThreadTest>(*r, limits, fixed, text);
  };
}

}  // namespace xbase
