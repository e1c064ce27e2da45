// The append tool: records of another table of the current folder added to
// the current table, with each target field matched to a source field or an
// expression over the source, converted by the two fields' types.
#pragma once

#include <optional>
#include <string>

#include "xbase/dbf/dbf_format.h"
#include "xbase/runtime.h"

namespace tl {

// APPENDIT: chooses the source table and its records, runs the matching
// screen and appends. Returns "".
std::string appendIt(xbase::Runtime& rt);

// The menu item's form of APPENDIT.
void appendRecords(xbase::Runtime& rt);

// The questions the conversion of a matched field may ask, answered.
struct ConversionAnswers {
  bool truncateRight = true;        // text longer than the target: keep its left part
  bool dateAsDtos = false;          // a date into text: YYYYMMDD rather than MM/DD/YY
  bool truncateNumber = true;       // a number too wide for a text field: its right part
  std::string trueText, falseText;  // a logical into text
};

// The expression that fills a target field from the source expression
// `entry`, whose values are of type `workType` and `workLen` characters
// wide; nothing when the types do not convert (or a typed text cannot be
// quoted). The texts typed for a logical are put in quote-safe literals.
std::optional<std::string> conversionFor(const xbase::FieldDesc& target, const std::string& entry,
                                         char workType, int workLen, const ConversionAnswers& a);

}  // namespace tl
