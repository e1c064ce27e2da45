/*
 * Calls the text and array helpers directly, with no terminal, and compares exact results, blanks
 * included. Values reach many of them as typed Value objects, so a good part of the cases turn on
 * what a number, memo, date or nil element does. The array helpers work on the array behind the
 * Value, which is why the tests read a.arr() again after a call.
 */
#include "ui/text.h"

#include <gtest/gtest.h>

#include "ui/arrays.h"
#include "xbase/error.h"

namespace tl {
namespace {

using xbase::Value;

// Pieces are counted from 1 and an empty piece between delimiters counts too: in "W/B,GR+/R,,,W/N"
// pieces 3 and 4 are empty and W/N is the fifth.
TEST(TakeOut, PiecesOfDelimitedTexts) {
  struct Case {
    const char* text;
    const char* delim;
    int n;
    const char* want;
  } cases[] = {
      {"W/B,GR+/R,,,W/N", ",", 5, "W/N"},
      {"W/B,GR+/R,,,W/N", ",", 1, "W/B"},
      {"W/B,GR+/R,,,W/N", ",", 3, ""},  // between two delimiters
      {"31:28:31:30:31:30:31:31:30:31:30:31", ":", 2, "28"},
      {"a,b", ",", 3, ""},   // fewer pieces than asked
      {"a,b,", ",", 3, ""},  // trailing delimiter
      {"a,b", ",", 0, ""},
      {"a,b", ",", -2, ""},
      {"", ",", 1, ""},
      {"whole text", "", 1, "whole text"},
      {"a;b", ";:", 2, "b"},  // only the first delimiter character counts
  };
  for (const auto& c : cases)
    EXPECT_EQ(takeOut(c.text, c.delim, c.n), c.want) << c.text << " #" << c.n;
  // Pieces longer than 999 characters come back whole.
  std::string longPiece(1500, 'x');
  EXPECT_EQ(takeOut("a," + longPiece, ",", 2), longPiece);
}

TEST(Wildcard, MatchesInFull) {
  struct Case {
    const char* pat;
    const char* text;
    bool want;
  } cases[] = {
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"*.ZIP", "FILE.ZIP", true},
      {"*.ZIP", "FILE.zip", false},  // case counts
      {"F?LE.*", "FILE.ARC", true},
      {"F?LE", "FLE", false},
      {"*aab", "aaab", true},       // needs the partial match's start again
      {"*ZIP", "PKZIP.ZIP", true},  // the first fit is not the one that ends
      {"*1", "V1.1", true},
      {"*ab", "aab", true},
      {"*?b", "b", false},  // "?" takes one character, also after a star
      {"*?b", "xb", true},
      {"*.*", "README", false},
      {"a**b", "ab", true},
      {"?", "", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"A*", "ABC     ", true},
      {"*C", "ABC     ", false},  // trailing blanks are text too
      {"a*c*e", "abcde", true},
      {"a*c*e", "abcdf", false},
      {"abc", "abcd", false},
  };
  // The long row of a's without a b must fail in reasonable time: a matcher that retried every
  // star, not just the last one, would try a huge number of splits.
  for (const auto& c : cases)
    EXPECT_EQ(wildcard(c.pat, c.text), c.want) << '"' << c.pat << "\" vs \"" << c.text << '"';
}

TEST(Align, WorkedExamples) {
  EXPECT_EQ(center(Value::chr("abc"), 8), "  abc   ");
  EXPECT_EQ(center(Value::chr("  abc   ")), "  abc   ");
  EXPECT_EQ(center(Value::chr("abcdef"), 4), "abcd");
  EXPECT_EQ(lJust(Value::chr("  abc"), 4), "abc ");
  EXPECT_EQ(lJust(Value::chr("  abc")), "abc  ");
  EXPECT_EQ(rJust(Value::chr("  abc"), 4), " abc");
  EXPECT_EQ(rJust(Value::chr("abcdef"), 4), "cdef");
  EXPECT_EQ(rJust(Value::chr("ab  ")), "  ab");
  // Columns 10 to 29 are 20 wide, so (20 - 5) / 2 = 7 is added to 10. Without bounds the whole 80
  // columns count: (80 - 5) / 2 = 37.
  EXPECT_EQ(ctrPos("abcde", 10, 29), 17);
  EXPECT_EQ(ctrPos("abcde"), 37);
  EXPECT_EQ(ctrPos(std::string(83, 'x')), -1);  // truncated toward zero
  EXPECT_EQ(addSpace("abc", 5), "abc  ");
  EXPECT_EQ(addSpace("abcdef", 3), "abc");
  EXPECT_EQ(addSpace("abc", -1), "");
  // Numbers go through their text form first.
  EXPECT_EQ(center(Value::num(42)), "    42    ");
  EXPECT_EQ(rJust(Value::num(42, 5, 0), 3), " 42");
}

// A name is converted only if all of it is valid UTF-8: C3 A9 is U+00E9, byte 82 in code page 437.
// A valid character without a form there becomes ?, but one bad sequence keeps the whole name byte
// for byte. Lenient decoding would turn C0 AF into a slash.
TEST(ShownFileName, ValidUtf8BecomesCodePage437AndAnythingElseStaysAsItIs) {
  struct Case {
    const char* what;
    std::string name, shown;
  } cases[] = {
      {"ASCII", "LIBERTY.DBF", "LIBERTY.DBF"},
      {"e acute", "UTF8\xC3\xA9.TXT", "UTF8\x82.TXT"},
      {"box drawing", "\xE2\x94\x8C.TXT", "\xDA.TXT"},
      {"no CP437 form", "\xE2\x82\xAC.TXT", "?.TXT"},  // the euro sign
      {"lone CP437 byte", "CAF\x82.TXT", "CAF\x82.TXT"},
      {"cut off at the end", "A\xC3", "A\xC3"},
      {"overlong slash", "\xC0\xAF.TXT", "\xC0\xAF.TXT"},
      {"surrogate", "\xED\xA0\x80.TXT", "\xED\xA0\x80.TXT"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shownFileName(c.name), c.shown) << c.what;
  EXPECT_EQ(shownFileNames({"A.TXT", "\xC3\xA9.TXT"}),
            (std::vector<std::string>{"A.TXT", "\x82.TXT"}));
}

TEST(ValueText, FormsOfEachType) {
  EXPECT_EQ(valueText(Value::logic(false)), ".F.");
  EXPECT_EQ(valueText(Value::logic(true)), ".T.");
  EXPECT_EQ(valueText(Value::memo("notes")), "");
  EXPECT_EQ(valueText(Value::chr("abc ")), "abc ");
  EXPECT_EQ(valueText(Value::num(12.5, 7, 2)), "  12.50");
  EXPECT_EQ(valueText(Value::num(7)), "         7");
  EXPECT_EQ(valueText(Value::date(xbase::dayFromYmd(1994, 9, 5))), "09/05/94");
  // Day 0 is the empty date: blanks keep the 8 columns of a filled one.
  EXPECT_EQ(valueText(Value::date(0)), "  /  /  ");
  xbase::Sets century;
  century.century = true;
  EXPECT_EQ(valueText(Value::date(xbase::dayFromYmd(1994, 9, 5)), century), "09/05/1994");
  EXPECT_EQ(varLen(Value::num(1, 3, 0)), 3);
}

// Builds an array at least as long as the values given; a larger size leaves nil elements at the
// end.
Value arrayOf(std::initializer_list<Value> vs, size_t size = 0) {
  Value a = Value::newArray(std::max(size, vs.size()));
  size_t i = 0;
  for (const Value& v : vs) (*a.arr())[i++] = v;
  return a;
}

TEST(Arrays, CountingAndLongest) {
  Value a = Value::newArray(10);
  (*a.arr())[0] = Value::num(1);
  (*a.arr())[1] = Value::num(1);
  (*a.arr())[6] = Value::num(1);
  // aLeng() counts filled elements wherever they stand, here at 0, 1 and 6, and does not stop at
  // the first gap.
  EXPECT_EQ(aLeng(a), 3);
  // AKOUNT only looks at the first ALENG elements.
  EXPECT_EQ(aKount(a, Value::num(1)), 2);
  EXPECT_EQ(aKount(a, Value::chr("1")), 0);
  EXPECT_EQ(aLeng(Value::chr("x")), 0);

  Value texts =
      arrayOf({Value::chr("ab"), Value::num(123456), Value::memo("long memo"), Value::chr("abcd")});
  EXPECT_EQ(bigElem(texts), 4);  // numbers and memos ignored
  EXPECT_EQ(bigElem(Value::newArray(3)), 0);
  // Unlike bigElem(), aLongest() counts memos, so "long memo" gives 9. The bounds count from 1 and
  // include both ends: elements 1 to 2 hold "ab" and a number, which is passed over.
  EXPECT_EQ(aLongest(texts), 9);
  EXPECT_EQ(aLongest(texts, 1, 2), 2);
  EXPECT_EQ(aLongest(texts, 4, 4), 4);
  EXPECT_EQ(aLongest(texts, 3, 2), 0);   // empty range
  EXPECT_EQ(aLongest(texts, 2, 99), 9);  // clamped to the array
}

TEST(Arrays, StoreAndDelete) {
  Value a = arrayOf({Value::chr("x")}, 3);
  // Storing no values still clears what was there.
  EXPECT_TRUE(aStore(a, {}));
  EXPECT_TRUE((*a.arr())[0].isNil());
  aStore(a, {Value::num(1), Value::num(2), Value::num(3), Value::num(4)});  // one too many
  EXPECT_EQ((*a.arr())[2].num(), 3);
  EXPECT_EQ(a.arr()->size(), 3u);
  delArray(a);
  EXPECT_EQ(aLeng(a), 0);
  EXPECT_EQ(a.arr()->size(), 3u);
}

TEST(Arrays, StoreRefusesAnArrayThatWouldContainItself) {
  Value a = arrayOf({Value::chr("x")}, 3);
  Value holder = arrayOf({a}, 1);  // holds a: storing it into a makes a cycle too
  // An array Value refers to shared elements, so v leads back to the array being filled and not to
  // a copy of it; storing it would close a cycle.
  for (const Value& v : {a, holder}) {
    try {
      aStore(a, {Value::num(1), v});
      ADD_FAILURE() << "a cycle was stored";
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.description, "recursive array");
    }
    // Nothing was stored: the first value is not half-applied.
    EXPECT_EQ((*a.arr())[0].str(), "x");
  }
  // Another array, even one holding the same elements, is fine.
  EXPECT_TRUE(aStore(a, {arrayOf({Value::num(1)}, 1)}));
  EXPECT_TRUE((*a.arr())[0].isArray());
}

// With the last argument false a text matches when the listed one is its beginning, as AB is of
// ABC; with true the whole text must match, apart from trailing blanks. A number against a text is
// a plain mismatch, not an error.
TEST(Arrays, IsPartUsesLooseEquality) {
  EXPECT_TRUE(isPart(Value::num(3), {Value::num(1), Value::num(3)}, false));
  EXPECT_FALSE(isPart(Value::num(3), {}, false));
  EXPECT_FALSE(isPart(Value::num(3), {Value::chr("3")}, false));
  EXPECT_TRUE(isPart(Value::chr("ABC"), {Value::chr("AB")}, false));
  EXPECT_FALSE(isPart(Value::chr("ABC"), {Value::chr("AB")}, true));
  EXPECT_TRUE(isPart(Value::chr("AB  "), {Value::chr("AB")}, true));
}

}  // namespace
}  // namespace tl
