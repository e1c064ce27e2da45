/*
 * Turns a query text or a tag array into a RecordChoice, whose matches() a tool can ask about the
 * current record as it moves through the table.
 */
#include "tools/selection.h"

#include "tools/query.h"
#include "tools/tagging.h"
#include "ui/dialog.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/value.h"

namespace tl {

using xbase::Value;

bool RecordChoice::matches(xbase::Runtime& rt, const xbase::WorkArea& wa) const {
  switch (kind) {
    case Kind::All: return true;
    case Kind::Query: return rt.eval->test(compiled);
    case Kind::Tagged: return tagged.count(wa.recno()) > 0;
  }
  return true;
}

RecordChoice queryMatches(xbase::Runtime& rt, const std::string& condition) {
  RecordChoice s;
  const std::string c = trimBoth(condition);
  // A default RecordChoice has kind All, so a blank condition or .t. in either case is not
  // compiled and matches every record.
  if (c.empty() || xbase::iequals(c, ".t.")) return s;
  s.kind = RecordChoice::Kind::Query;
  s.condition = c;
  s.compiled = rt.eval->compile(c);
  return s;
}

// If tagSet finds no record numbers the kind is still Tagged, so no record matches, unlike a blank
// query.
RecordChoice tagSelection(const Value& tagArray) {
  RecordChoice s;
  s.kind = RecordChoice::Kind::Tagged;
  s.tagged = tagSet(tagArray);
  return s;
}

std::string runQueryBuilder(xbase::Runtime& rt) { return query(rt); }

Value runTagging(xbase::Runtime& rt, int size) {
  Value tags = Value::newArray(static_cast<size_t>(size));
  tagIt(rt, tags);
  return tags;
}

}  // namespace tl
