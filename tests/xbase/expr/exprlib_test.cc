/*
 * Checks text and date helper functions by evaluating expression source and comparing the result
 * with expected text. That text is a type letter, a colon and the value as displayed, so a row
 * pins both type and format. The fixture registers the functions, then the tests pass their rows
 * through check or show. Dates are read and shown under the settings in rt.sets, which the date
 * test changes as it goes, so its later steps depend on their order.
 */
#include "expr_fixture.h"

namespace xbase {
namespace {

class ExpressionLibrary : public ExprTest {
 protected:
  // The test framework makes a new fixture object for each test, so the functions are registered
  // before its first expression runs.
  ExpressionLibrary() { registerExpressionLibrary(reg); }
};

TEST_F(ExpressionLibrary, TextHelpers) {
  // ARRANGE cuts out a piece and puts it elsewhere: from abcdef, 2 characters at position 1 with
  // target 99 go to the end, giving cdefab. CENTR of 3 letters in 8 places puts 2 blanks left and
  // 3 right. CRUNCH keeps the input's 11 characters by padding on the right.
  check({
      {"ALLBUT(\"abcdef\", 2)", "C:abcd"},
      {"ALLBUT(\"abc\", 5)", "C:"},
      {"SUBPLUS(\"abcdefgh\", 1, 2, 5, 3)", "C:abefg"},
      {"SUBPLUS(\"abcdefgh\", 7, 9)", "C:gh"},
      {"ARRANGE(\"abcdef\", 1, 2, 99)", "C:cdefab"},
      {"ARRANGE(\"abcdef\", 5, 2, 0)", "C:efabcd"},
      {"ARRANGE(\"abcdef\", 2, 1, 3)", "C:acbdef"},
      {"CENTR(\"  abc\")", "C: abc "},
      {"CENTR(\"abc\", 8)", "C:  abc   "},
      {"CENTR(\"abcdef\", 4)", "C:abcd"},
      {"PROPER(\"hello wORLD o'neil mcdonald-smith\")", "C:Hello World O'neil Mcdonald-Smith"},
      {"CRUNCH(\"  a  b   c \", 0)", "C:abc        "},
      {"CRUNCH(\"  a  b   c \", 1)", "C:a b c      "},
      {"STRETCH(\"ABCDEF\", \"-\", 2)", "C:AB-CD-EF"},
      {"STRETCH(\"ABCDEFG\", \"-\", 2)", "C:AB-CD-EF-G"},
      {"STRETCH(\"ABC\", \"-\", 0)", "C:ABC"},
      {"TRUEVAL(\"$1,234.50 net\")", "N:1234.50"},
      {"TRUEVAL(\"no digits\")", "N:0"},
      {"NOZDIV(0)", "N:1"},
      {"NOZDIV(4)", "N:4"},
      {"STARTSW(\"PKZIP\", \"PK\")", "L:.T."},
      {"STARTSW(\"PK\", \"PKZIP\")", "L:.F."},
      {"ENDSWITH(\"PKZIP.EXE\", \".EXE\")", "L:.T."},
      {"ENDSWITH(\"PKZIP.EXE \", \".EXE\")", "L:.F."},
  });
  // They are the program's functions: TYPE does not run them.
  EXPECT_EQ(ev.typeOf("PROPER(\"x\")"), "UI");
}

TEST_F(ExpressionLibrary, DateHelpers) {
  // The last argument of DTDIFF picks days, weeks, months or years by 1 to 4, and whole units
  // count: 06/16/91 to 06/15/94 is a day short of 3 years, so 2. DATECALC uses the same codes and
  // falls back to the month's last day when the target month is too short.
  check({
      {"DTDIFF(CTOD(\"06/15/91\"), CTOD(\"06/15/94\"), 4)", "N:3"},
      {"DTDIFF(CTOD(\"06/16/91\"), CTOD(\"06/15/94\"), 4)", "N:2"},
      {"DTDIFF(CTOD(\"06/15/94\"), CTOD(\"06/15/91\"), 4)", "N:3"},
      {"DTDIFF(CTOD(\"01/01/94\"), CTOD(\"01/31/94\"), 1)", "N:30"},
      {"DTDIFF(CTOD(\"01/01/94\"), CTOD(\"01/31/94\"), 2)", "N:4"},
      {"DTDIFF(CTOD(\"01/15/94\"), CTOD(\"03/15/94\"), 3)", "N:2"},
      {"DTDIFF(CTOD(\"01/15/94\"), CTOD(\"03/14/94\"), 3)", "N:1"},
      {"DTDIFF(CTOD(\"\"), CTOD(\"03/14/94\"), 1)", "N:0"},
      {"DATECALC(CTOD(\"01/31/92\"), 1, 3)", "D:02/29/92"},  // a leap February has 29 days
      {"DATECALC(CTOD(\"01/29/92\"), 1, 3)", "D:02/29/92"},
      {"DATECALC(CTOD(\"01/31/93\"), 1, 3)", "D:02/28/93"},
      {"DATECALC(CTOD(\"03/31/92\"), 1, 3)", "D:04/30/92"},
      {"DATECALC(CTOD(\"02/29/92\"), 4, 4)", "D:02/29/96"},
      {"DATECALC(CTOD(\"02/29/92\"), 12, 3)", "D:02/28/93"},
      {"EMPTY(DATECALC(CTOD(\"01/01/92\"), -3000000, 3))", "L:.T."},  // months before year 1
      {"DATECALC(CTOD(\"11/15/92\"), 3, 3)", "D:02/15/93"},
      {"DATECALC(CTOD(\"03/15/92\"), -3, 3)", "D:12/15/91"},
      {"DATECALC(CTOD(\"02/29/92\"), 1, 4)", "D:02/28/93"},
      {"DATECALC(CTOD(\"01/01/92\"), 10, 1)", "D:01/11/92"},
      {"DATECALC(CTOD(\"01/01/92\"), 2, 2)", "D:01/15/92"},
      {"DTOC(DATECALC(CTOD(\"\"), 2, 2))", "C:  /  /  "},
      {"EMPTY(DATECALC(CTOD(\"01/01/92\"), -1000000, 1))", "L:.T."},  // before year 1
      {"EMPTY(DATECALC(CTOD(\"01/01/92\"), 3000000, 2))", "L:.T."},   // after 9999
      {"BEGEND(CTOD(\"09/15/94\"), 1, 1, 1)", "D:09/11/94"},          // back to Sunday
      {"BEGEND(CTOD(\"09/15/94\"), 2, 1, 7)", "D:09/17/94"},          // on to Saturday
      {"BEGEND(CTOD(\"09/15/94\"), 1, 1, 5)", "D:09/15/94"},          // already Thursday
      {"BEGEND(CTOD(\"02/10/92\"), 2, 2)", "D:02/29/92"},
      {"BEGEND(CTOD(\"02/10/92\"), 1, 2)", "D:02/01/92"},
      {"BEGEND(CTOD(\"08/10/94\"), 1, 3)", "D:07/01/94"},
      {"BEGEND(CTOD(\"08/10/94\"), 2, 3)", "D:09/30/94"},
      {"DAYSIN(CTOD(\"02/01/00\"))", "N:28"},  // 1900
      {"DAYSIN(CTOD(\"02/01/96\"))", "N:29"},
      {"DOYEAR(CTOD(\"01/01/94\"))", "N:1"},
      {"DOYEAR(CTOD(\"12/31/92\"))", "N:366"},
      {"WOMONTH(CTOD(\"09/14/94\"))", "N:2"},
      {"WOMONTH(CTOD(\"09/15/94\"))", "N:3"},
      {"WOYEAR(CTOD(\"01/07/94\"))", "N:1"},
      {"WOYEAR(CTOD(\"01/08/94\"))", "N:2"},
      {"DTOW(CTOD(\"01/01/89\"))", "C:January 1, 1989   "},
      {"LEN(DTOW(CTOD(\"\")))", "N:18"},
  });
  // A quarter keeps the date's own century.
  rt.sets.century = true;
  // Four-digit years are on here because 09/30/05 would look the same for 1905 and 2005.
  EXPECT_EQ(show("BEGEND(CTOD(\"08/10/2005\"), 2, 3)"), "D:09/30/2005");
  rt.sets.century = false;
  // SET_DATE reports the format by number and sets one.
  EXPECT_EQ(show("SET_DATE()"), "N:1");
  // Setting a format returns the number of the one it replaces, hence 1 and not 3.
  EXPECT_EQ(show("SET_DATE(3)"), "N:1");
  EXPECT_EQ(show("SET_DATE()"), "N:3");
  EXPECT_EQ(show("DTOC(CTOD(\"15.09.94\"))"), "C:15.09.94");
  rt.sets.dateFormat = "yy/mm/dd";
  EXPECT_EQ(show("SET_DATE()"), "N:0");
}

}  // namespace
}  // namespace xbase
