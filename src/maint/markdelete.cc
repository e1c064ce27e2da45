#include "maint/markdelete.h"

#include <string>

#include "app/app_state.h"
#include "app/errorsys.h"
#include "app/notices.h"
#include "tools/query.h"
#include "ui/dialog.h"
#include "ui/term.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/parallel.h"
#include "xbase/memvar.h"
#include "xbase/screen/screen.h"

namespace tl {

using xbase::Value;

namespace {

// The wait notice, shown at once: the long run that follows does not wait
// for a key, which is when the terminal is brought up to date otherwise.
void notice(xbase::Runtime& rt, const std::string& text) {
  waitOn(rt, text);
  if (rt.screen) rt.screen->flush();
}

}  // namespace

void markDelete(xbase::Runtime& rt) {
  const std::string q = query(rt);
  setPublicVar(rt, "QUERY_EXP", Value::chr(q));
  if (q.empty()) return;
  xbase::WorkArea& wa = rt.areas->current();
  if (!wa.used()) return;
  const int order = wa.indexOrd();
  // The marks are made in natural order: a mark changes no key, so every
  // record is visited once whatever the index.
  wa.setOrder(0);
  notice(rt, "Marking Records: " + appState(rt).dbfName);
  try {
    const xbase::Expr e = rt.eval->compile(q);
    wa.deleteAll([&] { return rt.eval->test(e); }, xbase::parallelTests(rt, e));
  } catch (const xbase::Error& err) {
    // A query that fails on some record: the records marked so far stay
    // marked and the question below still lets the user unmark them.
    waitOff(rt);
    infos(rt, damagedRead(err) ? damagedFileLines(err)
                               : std::vector<std::string>{kQueryMismatch, err.description});
  }
  waitOff(rt);
  wa.setOrder(order);
  bool anyMarked = false;
  for (wa.goTop(); !wa.eof(); wa.skip())
    if (wa.deleted()) {
      anyMarked = true;
      break;
    }
  if (!anyMarked) {
    wa.goTop();
    return;
  }
  MessageBoxOptions opt;
  opt.title = "DELETE RECORDS";
  opt.buttons = {"Delete Now", "Mark Only, Exit", "UNMARK"};
  const int choice = boxMsg(rt, "Delete The Marked Records?", opt);
  if (choice == 1) {
    notice(rt, "Deleting Marked In: " + appState(rt).dbfName);
    wa.pack();
    waitOff(rt);
  } else if (choice != 2) {
    notice(rt, "Unmarking Records: " + appState(rt).dbfName);
    wa.recallAll();
    waitOff(rt);
  }
  wa.goTop();
}

}  // namespace tl
