// The records a tool works on: all records, those for which a query holds,
// or those the user tagged by hand.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "xbase/expr/evaluator.h"
#include "xbase/runtime.h"

namespace xbase {
class WorkArea;
}

namespace tl {

struct RecordChoice {
  enum class Kind { All, Query, Tagged } kind = Kind::All;
  std::string condition;                // the query text (Query)
  xbase::Expr compiled;                 // the query compiled (Query)
  std::unordered_set<uint32_t> tagged;  // record numbers (Tagged)

  // The current record of `wa` (the selected area) is selected. Errors of
  // the query are raised.
  bool matches(xbase::Runtime& rt, const xbase::WorkArea& wa) const;
};

// A selection of every record for which `condition` holds ("" or ".t.": all).
RecordChoice queryMatches(xbase::Runtime& rt, const std::string& condition);
// A selection of the record numbers held in a tag array.
RecordChoice tagSelection(const xbase::Value& tagArray);

// QUERY over the table of the selected area: the condition built, or "".
std::string runQueryBuilder(xbase::Runtime& rt);
// TAGIT over the table of the selected area into an array of `size`
// elements: the tag array afterwards.
xbase::Value runTagging(xbase::Runtime& rt, int size);

}  // namespace tl
