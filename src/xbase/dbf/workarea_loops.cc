#include "xbase/dbf/workarea.h"

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea_detail.h"
#include "xbase/env.h"

namespace xbase {

using namespace wa;

// ---------------------------------------------------------------- loops

void WorkArea::locate(const CondFn& cond) {
  requireTable("LOCATE");
  locateCond_ = cond;
  goTop();
  found_ = false;
  while (!eof_) {
    bool ok;
    {
      SelectScope scope(owner_, number_);
      ok = !cond || cond();
    }
    if (ok) {
      found_ = true;
      return;
    }
    skip(1);
  }
}

bool WorkArea::continueLocate() {
  requireTable("CONTINUE");
  found_ = false;
  if (!locateCond_) return false;
  if (eof_) return false;
  skip(1);
  while (!eof_) {
    bool ok;
    {
      SelectScope scope(owner_, number_);
      ok = locateCond_();
    }
    if (ok) {
      found_ = true;
      return true;
    }
    skip(1);
  }
  return false;
}

long WorkArea::count(const CondFn& cond) {
  requireTable("COUNT");
  long n = 0;
  for (goTop(); !eof_; skip(1)) {
    SelectScope scope(owner_, number_);
    if (!cond || cond()) ++n;
  }
  return n;
}

std::vector<double> WorkArea::sum(const std::vector<KeyFn>& exprs, const CondFn& cond) {
  requireTable("SUM");
  std::vector<double> totals(exprs.size(), 0.0);
  for (goTop(); !eof_; skip(1)) {
    SelectScope scope(owner_, number_);
    if (cond && !cond()) continue;
    for (size_t k = 0; k < exprs.size(); ++k) {
      Value v = exprs[k]();
      if (!v.isNum()) throw Error(ErrorClass::Expr, "data type mismatch", "SUM", {v});
      totals[k] += v.num();
    }
  }
  return totals;
}

long WorkArea::deleteAll(const CondFn& cond) {
  requireTable("DELETE");
  long n = 0;
  table_->setBatch(true);
  try {
    for (goTop(); !eof_; skip(1)) {
      bool ok;
      {
        SelectScope scope(owner_, number_);
        ok = !cond || cond();
      }
      if (ok && !table_->deleted()) {
        deleteRecord();
        ++n;
      }
    }
  } catch (...) {
    table_->setBatch(false);
    throw;
  }
  table_->setBatch(false);
  flush();
  return n;
}

long WorkArea::recallAll(const CondFn& cond) {
  requireTable("RECALL");
  long n = 0;
  // RECALL must see the marked records even with SET DELETED ON.
  for (goTop(); !eof_; skip(1)) {
    bool ok;
    {
      SelectScope scope(owner_, number_);
      ok = !cond || cond();
    }
    if (ok && table_->deleted()) {
      recall();
      ++n;
    }
  }
  flush();
  return n;
}

}  // namespace xbase
