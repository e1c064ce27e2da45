/*
 * Splits a field list into descriptors, and each descriptor into name, type, width and decimals.
 * The text and array readers both stop at the first blank entry. They leave each entry to one
 * parser, and an entry it refuses is dropped without ending the list.
 */
#include "lists/fieldlist.h"
#include "xbase/strings.h"

#include <cmath>

namespace tl {
namespace {

// The n-th piece (from 1) of text split at sep; empty past the last one.
std::string_view piece(std::string_view text, char sep, int n) {
  // For "A,B" and n = 2 the loop moves start to 2, and the result is "B".
  size_t start = 0;
  for (int k = 1; k < n; ++k) {
    const size_t at = text.find(sep, start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  const size_t end = text.find(sep, start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

using xbase::upper;

// The numeric value of a piece as VAL reads it: leading blanks, digits.
// Non-numeric text is 0; values beyond any field width are capped.
int numberOf(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long v = 0;
  // Capping at every digit keeps v * 10 + 9 within a long, however many digits follow; "12x" stops
  // at x and gives 12.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    v = std::min(v * 10 + (s[i] - '0'), 1000000L);
  return static_cast<int>(neg ? -v : v);
}

}  // namespace

// The output is filled before the checks, so after false it holds leftovers and must be discarded.
bool parseDescriptor(std::string_view desc, FieldDescriptor& out) {
  out.name = upper(piece(desc, ',', 1));
  const std::string type = upper(piece(desc, ',', 2));
  out.width = numberOf(piece(desc, ',', 3));
  out.decimals = numberOf(piece(desc, ',', 4));
  // The search accepts any run of these letters: "ND" passes and becomes N, while "CHAR" is
  // refused.
  if (out.name.empty() || type.empty() ||
      std::string_view("CNDLM").find(type) == std::string_view::npos)
    return false;
  out.type = type[0];
  switch (out.type) {
    case 'L':
      out.width = 1;
      out.decimals = 0;
      break;
    case 'D':
      out.width = 8;
      out.decimals = 0;
      break;
    case 'M':
      out.width = 10;
      out.decimals = 0;
      break;
    case 'C': out.decimals = 0; break;
    default: break;  // N keeps both
  }
  return true;
}

std::vector<FieldDescriptor> parseFieldList(std::string_view list) {
  std::vector<FieldDescriptor> fields;
  for (int k = 1;; ++k) {
    const std::string_view desc = piece(list, ':', k);
    // This is the loop's only exit; it is reached at the end because piece returns empty text past
    // the last separator.
    if (blank(desc)) break;
    FieldDescriptor f;
    if (parseDescriptor(desc, f)) fields.push_back(std::move(f));
  }
  return fields;
}

std::vector<FieldDescriptor> parseFieldList(const xbase::Value& list) {
  if (list.isText()) return parseFieldList(std::string_view(list.str()));
  std::vector<FieldDescriptor> fields;
  if (!list.isArray() || !list.arr()) return fields;
  for (const xbase::Value& e : *list.arr()) {
    if (!e.isText() || blank(e.str())) break;
    FieldDescriptor f;
    if (parseDescriptor(e.str(), f)) fields.push_back(std::move(f));
  }
  return fields;
}

}  // namespace tl
