// The string primitives: upper case of ASCII letters only, trims of blanks or
// of the characters given.
#include "xbase/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(Strings, UpperTurnsOnlyAsciiLetters) {
  EXPECT_EQ(xbase::upper("abc.dbf"), "ABC.DBF");
  EXPECT_EQ(xbase::upper("gr+/b"), "GR+/B");
  EXPECT_EQ(xbase::upper("\xC3\xA4rger"), "\xC3\xA4RGER");  // UTF-8 bytes stay
  EXPECT_EQ(xbase::upper(""), "");
}

TEST(Strings, Trims) {
  struct Case {
    const char* in;
    const char* left;
    const char* right;
    const char* both;
  } cases[] = {
      {"  a b  ", "a b  ", "  a b", "a b"},
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"x", "x", "x", "x"},
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},  // blanks only unless told
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xbase::trimLeft(c.in), c.left) << '[' << c.in << ']';
    EXPECT_EQ(xbase::trimRight(c.in), c.right) << '[' << c.in << ']';
    EXPECT_EQ(xbase::trimBoth(c.in), c.both) << '[' << c.in << ']';
  }
  EXPECT_EQ(xbase::trimBoth(" \tx \t", " \t"), "x");
  EXPECT_EQ(xbase::strip("  view  "), "view");
}

}  // namespace
