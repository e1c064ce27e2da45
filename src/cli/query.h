// The records a subcommand takes: those not marked for deletion for which
// the query (an expression text of the user's, as the menu's query builder
// makes them) is true.
#pragma once

#include <string>

#include "xbase/expr/evaluator.h"
#include "xbase/runtime.h"

namespace tl::cli {

class RecordFilter {
 public:
  // An empty query takes every record. A query that does not compile, or is
  // not a logical expression, is refused.
  RecordFilter(xbase::Runtime& rt, const std::string& query);
  // For the current record of the current work area.
  bool accepts();
  // How many records of the current work area it accepts, counted on
  // several threads where the table and the query allow; -1 when they do
  // not (count them with accepts()).
  long countAll();

 private:
  xbase::Runtime& rt_;
  xbase::Expr expr_;
  std::string text_;
};

}  // namespace tl::cli
