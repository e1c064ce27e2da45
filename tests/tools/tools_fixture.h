// A small table for the tools' tests: NAME C 12, QTY N 5, WHEN D 8, FLAG L 1
// and NOTES M, filled with the given rows, open in work area 1. The query,
// builder and lookup functions are registered as the shell does at start-up.
#pragma once

#include <string>
#include <vector>

#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "tools/exprbuilder.h"
#include "tools/locate.h"
#include "tools/query.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/format.h"

namespace tltest {

struct Row {
  std::string name = {};
  double qty = 0;
  std::string when = {};  // mm/dd/yyyy or empty
  bool flag = false;
  std::string notes = {};
};

inline void makeTable(CommandFixture& fx, const std::string& file, const std::vector<Row>& rows) {
  tl::registerQueryFunctions(*fx.rt().functions);
  tl::registerExprBuilder(*fx.rt().functions);
  tl::registerLocateFunctions(*fx.rt().functions);
  fx.areas().select(1);
  fx.areas().closeCurrent();
  ASSERT_TRUE(tl::bldDbf(fx.areas(), file,
                         std::string_view("NAME,C,12:QTY,N,5:WHEN,D,8:FLAG,L,1:NOTES,M,10")));
  xbase::WorkArea& wa = fx.areas().current();
  xbase::Sets s;
  for (const Row& r : rows) {
    wa.appendBlank();
    wa.put("NAME", xbase::Value::chr(r.name));
    wa.put("QTY", xbase::Value::num(r.qty));
    wa.put("WHEN", xbase::Value::date(r.when.empty() ? 0 : xbase::ctod(r.when, s)));
    wa.put("FLAG", xbase::Value::logic(r.flag));
    if (!r.notes.empty()) wa.put("NOTES", xbase::Value::memo(r.notes));
  }
  wa.goTop();
}

}  // namespace tltest
