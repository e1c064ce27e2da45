#include "lists/fieldlist.h"

#include <gtest/gtest.h>

#include "lists/layouts.h"

namespace tl {
namespace {

using F = FieldDescriptor;
using V = std::vector<FieldDescriptor>;

TEST(FieldList, TextLists) {
  struct Case {
    const char* list;
    V fields;
  };
  const Case cases[] = {
      {"Catalog,C,15", {{"CATALOG", 'C', 15, 0}}},
      {"Line,C,150", {{"LINE", 'C', 150, 0}}},
      {kBbsFieldList, {{"BBS", 'C', 25, 0}, {"BBSCODE", 'C', 2, 0}}},
      // Two colons in a row: the empty piece ends the list.
      {"A,C,5::B,C,6", {{"A", 'C', 5, 0}}},
      // Skipped descriptors: type Q, an empty type, a type written as a word, no name.
      {"A,Q,5:B,,5:C,LOGICAL:,C,5:D,C,3", {{"D", 'C', 3, 0}}},
      // Widths by type; the type letter may be lower case.
      {"N,N,8,2:D,D:L,l,20:M,M,99:C,C,10,4",
       {{"N", 'N', 8, 2},
        {"D", 'D', 8, 0},
        {"L", 'L', 1, 0},
        {"M", 'M', 10, 0},
        {"C", 'C', 10, 0}}},
      // Non-numeric or missing lengths read as 0.
      {"X,N,abc,x", {{"X", 'N', 0, 0}}},
      // A type text that is a piece of "CNDLM" counts, by its first letter.
      {"X,ND,4", {{"X", 'N', 4, 0}}},
      // Pieces are not trimmed: " C" is not a piece of "CNDLM".
      {"X, C,4:Y,C,4", {{"Y", 'C', 4, 0}}},
      {"   :A,C,1", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(parseFieldList(std::string_view(c.list)), c.fields);
  }
}

TEST(FieldList, ListDatabaseLayouts) {
  const V load = parseFieldList(std::string_view(kLoadFieldList));
  const V expect = {{"FNAME", 'C', 12, 0},    {"SIZE", 'C', 7, 0},  {"DATE", 'D', 8, 0},
                    {"COMMENTS", 'C', 52, 0}, {"DT", 'C', 5, 0},    {"BBS", 'C', 2, 0},
                    {"CATALOG", 'C', 15, 0},  {"NOTES", 'M', 10, 0}};
  EXPECT_EQ(load, expect);
  V make = expect;
  make[3].width = 50;
  EXPECT_EQ(parseFieldList(std::string_view(kMakeFieldList)), make);
}

TEST(FieldList, ArrayLists) {
  auto arr = [](std::vector<xbase::Value> v) {
    return xbase::Value::array(std::make_shared<xbase::Array>(std::move(v)));
  };
  using xbase::Value;
  EXPECT_EQ(parseFieldList(arr({Value::chr("A,C,3"), Value::chr("B,Q"), Value::chr("C,L")})),
            (V{{"A", 'C', 3, 0}, {"C", 'L', 1, 0}}));
  // The array ends the list at its end, at a blank element or at a non-text one.
  EXPECT_EQ(parseFieldList(arr({Value::chr("A,C,3"), Value::chr("  "), Value::chr("C,L")})),
            (V{{"A", 'C', 3, 0}}));
  EXPECT_EQ(parseFieldList(arr({Value::chr("A,C,3"), Value(), Value::chr("C,L")})),
            (V{{"A", 'C', 3, 0}}));
  // A descriptor holding ":" inside an array element is one descriptor.
  EXPECT_EQ(parseFieldList(arr({Value::chr("A,C,3:B,C,4")})), (V{{"A", 'C', 3, 0}}));
  EXPECT_EQ(parseFieldList(Value::logic(true)), V{});
}

}  // namespace
}  // namespace tl
