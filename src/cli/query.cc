/*
 * Compiles a query once and tests records against it, one at a time or in a scan of the whole
 * table.
 */
#include "cli/query.h"

#include "cli/options.h"
#include "cli/subcommands.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"
#include "xbase/expr/parallel.h"

namespace tl::cli {

RecordFilter::RecordFilter(xbase::Runtime& rt, const std::string& query) : rt_(rt), text_(query) {
  // A blank query leaves expr_ invalid, which accepts() reads as "take every record" and
  // countAll() answers with -1.
  if (query.find_first_not_of(' ') == std::string::npos) return;
  try {
    expr_ = rt.eval->compile(query);
  } catch (const xbase::Error& e) {
    throw Refused("the query '" + query + "' is not a valid expression: " + describe(e));
  }
}

long RecordFilter::countAll() {
  if (!expr_.valid()) return -1;
  xbase::WorkArea& wa = rt_.areas->current();
  // The marked records are left out as accepts() leaves them out.
  const bool was = rt_.sets.deleted;
  rt_.sets.deleted = true;
  xbase::WorkArea::ScanCount sc;
  const bool done = wa.testAll(xbase::parallelTests(rt_, expr_), sc);
  rt_.sets.deleted = was;
  // The hits count only when the scan was done; otherwise -1, so that 0 still means no match.
  return done ? long(sc.hits) : -1;
}

bool RecordFilter::accepts() {
  xbase::WorkArea& wa = rt_.areas->current();
  // Tested before the query runs, so a query that would fail on a marked record is not refused for
  // it.
  if (wa.deleted()) return false;
  if (!expr_.valid()) return true;
  xbase::Value v;
  try {
    v = rt_.eval->eval(expr_);
  } catch (const xbase::Error& e) {
    throw Refused("the query '" + text_ + "' fails on record " + std::to_string(wa.recno()) + ": " +
                  describe(e));
  }
  // The kind of result shows only once a value exists, so such a query passes the constructor and
  // is refused here.
  if (!v.isLogic()) throw Refused("the query '" + text_ + "' is not a logical expression");
  return v.logic();
}

}  // namespace tl::cli
