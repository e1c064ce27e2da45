/*
 * Checks how bldDbf turns a field list, given as a string or as an array of strings, into a new
 * table file. A successful call leaves the table open in the current work area, so the tests read
 * the resulting structure back from there through structureOf. A refused call returns false, while
 * a bad field name throws; in both cases the tests also check that no table file is left behind.
 */
#include "lists/blddbf.h"

#include <gtest/gtest.h>

#include "lists/command_fixture.h"
#include "lists/layouts.h"

namespace tl {
namespace {

using tltest::CommandFixture;

std::vector<xbase::FieldDesc> structureOf(CommandFixture& fx) {
  return fx.areas().current().structure();
}

TEST(BldDbf, CreatesAndOpensTheTable) {
  CommandFixture fx;
  ASSERT_TRUE(bldDbf(fx.areas(), "LIST", std::string_view(kLoadFieldList)));
  EXPECT_TRUE(fx.has("LIST.DBF"));
  EXPECT_TRUE(fx.has("LIST.DBT"));  // NOTES is a memo field
  ASSERT_TRUE(fx.areas().current().used());
  const auto s = structureOf(fx);
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[3].name, "COMMENTS");
  EXPECT_EQ(s[3].width, 52);
  EXPECT_EQ(s[7].type, 'M');
  EXPECT_EQ(s[7].width, 10);
  // No scratch table is left, and none was needed.
  EXPECT_FALSE(fx.has("M_A_K_DB.DBF"));
}

TEST(BldDbf, KeepsAnExtensionOtherThanDbf) {
  CommandFixture fx;
  ASSERT_TRUE(bldDbf(fx.areas(), kCategoryTable, std::string_view(kCategoryFieldList)));
  EXPECT_TRUE(fx.has("FILETYPE.TLF"));
  EXPECT_FALSE(fx.has("FILETYPE.TLF.DBF"));
  EXPECT_FALSE(fx.has("FILETYPE.DBF"));
  EXPECT_FALSE(fx.has("FILETYPE.DBT"));
}

TEST(BldDbf, Refusals) {
  CommandFixture fx;
  // A table open in the current work area.
  ASSERT_TRUE(bldDbf(fx.areas(), "A", std::string_view("X,C,1")));
  EXPECT_FALSE(bldDbf(fx.areas(), "B", std::string_view("X,C,1")));
  EXPECT_FALSE(fx.has("B.DBF"));
  // With the area free again, the refusals below can only come from the names or the field list,
  // not from an open table.
  fx.areas().closeAll();
  // A file under the name, or under the name with ".dbf" appended.
  EXPECT_FALSE(bldDbf(fx.areas(), "A", std::string_view("Y,N,3")));
  EXPECT_FALSE(bldDbf(fx.areas(), "a.dbf", std::string_view("Y,N,3")));
  fx.write("NOTES.TXT", "the user's text");
  EXPECT_FALSE(bldDbf(fx.areas(), "NOTES.TXT", std::string_view("Y,N,3")));
  // Comparing the contents shows that the refusal came before anything was written to the existing
  // file.
  EXPECT_EQ(fx.read("NOTES.TXT"), "the user's text");
  // No usable descriptor: nothing is made.
  EXPECT_FALSE(bldDbf(fx.areas(), "EMPTY", std::string_view("X,Q,3:")));
  EXPECT_FALSE(fx.has("EMPTY.DBF"));
  EXPECT_FALSE(fx.areas().current().used());
}

TEST(BldDbf, FieldListFromAnArray) {
  CommandFixture fx;
  auto a = std::make_shared<xbase::Array>(xbase::Array{xbase::Value::chr("Amount,N,8,2"),
                                                       xbase::Value::chr("Flag,L,9"),
                                                       xbase::Value::chr("When,D")});
  ASSERT_TRUE(bldDbf(fx.areas(), "ARR", xbase::Value::array(a)));
  const auto s = structureOf(fx);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].width, 8);
  EXPECT_EQ(s[0].decimals, 2);
  // The list asks for 9, but a logical field is one byte wide whatever width is given.
  EXPECT_EQ(s[1].width, 1);
  // "When,D" gives no width; a date takes 8.
  EXPECT_EQ(s[2].width, 8);
}

TEST(BldDbf, InvalidFieldRaisesTheRunTimeError) {
  CommandFixture fx;
  // The name starts with a digit. Unlike the unknown type Q above, which only makes the call
  // return false, this raises an error.
  EXPECT_THROW(bldDbf(fx.areas(), "BAD", std::string_view("1ST,C,5")), xbase::Error);
  EXPECT_FALSE(fx.has("BAD.DBF"));
}

}  // namespace
}  // namespace tl
