// The field lists of BLDDBF: a text of descriptors joined by ":" or an array
// of single descriptors, each "Name,Type,Length,Decimals".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace tl {

struct FieldDescriptor {
  std::string name;  // upper case, as written (not trimmed)
  char type = 'C';   // the first letter of the type text
  int width = 0;
  int decimals = 0;
  bool operator==(const FieldDescriptor&) const = default;
};

// The fields a list describes. Descriptors are taken in order until the
// first empty or all-blank one (so a list ends at its end, at a trailing
// ":" or at an empty piece in the middle). A descriptor whose name is empty,
// or whose type text is empty or not a piece of "CNDLM", is skipped. Widths
// follow the type: L 1, D 8, M 10; C keeps its length with no decimals; N
// keeps length and decimals. Pieces are not trimmed.
std::vector<FieldDescriptor> parseFieldList(std::string_view list);
// The same for an array of descriptors (a non-text element ends the list).
std::vector<FieldDescriptor> parseFieldList(const xbase::Value& list);

// One descriptor; false when it is skipped.
bool parseDescriptor(std::string_view desc, FieldDescriptor& out);

}  // namespace tl
