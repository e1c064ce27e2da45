// tollery count: the records a query expression selects.
#include <ostream>

#include "cli/query.h"
#include "cli/subcommands.h"
#include "xbase/dbf/workarea.h"

namespace tl::cli {

// Prints how many records the query expression selects; a count of zero is still printed but
// returns kRefused.
int runCount(xbase::Runtime& rt, const Parsed& p, Streams& io) {
  if (p.words.size() != 1) throw UsageError("one database NAME is needed");
  const auto q = p.value("query");
  if (!q) throw UsageError("--query EXPR is needed");
  openDatabase(rt, p.words[0]);
  RecordFilter filter(rt, *q);
  xbase::WorkArea& wa = rt.areas->current();
  // A negative total means the filter has no count to give, so the loop below tests each record
  // instead.
  long all = filter.countAll();
  uint64_t n = all >= 0 ? uint64_t(all) : 0;
  if (all < 0)
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (filter.accepts()) ++n;
  io.out << n << "\n";
  return n ? kOk : kRefused;
}

}  // namespace tl::cli
