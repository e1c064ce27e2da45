#include "tools/exprbuilder.h"

#include <gtest/gtest.h>

#include "tools/tools_fixture.h"
#include "xbase/expr/evaluator.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

struct BuildCase {
  const char* start;
  const char* keys;
  const char* want;
};

// Each case starts the builder on a field of the first record and presses
// the keys; the last key of every script is Q (QUIT) on the main list.
TEST(BuildEx, StepsGiveTheirExpressions) {
  const BuildCase cases[] = {
      {"NAME", "EL{Enter}Q", "LEFT(NAME,11)"},  // proposes L - 1 for a 12-character field
      {"NAME", "ER3{Enter}Q", "RIGHT(NAME,3)"},
      {"NAME", "EF2{Enter}3{Enter}E1{Enter}1{Enter}IQ", "SUBPLUS(NAME,2,3,1,1)"},
      {"NAME", "EE4{Enter}Q", "ALLBUT(NAME,4)"},
      {"NAME", "EE12Q", "NAME"},  // not below the length: unchanged
      {"NAME", "EA2{Enter}3{Enter}99{Enter}Q", "ARRANGE(NAME,2,3,99)"},
      {"NAME", "JLQ", "LJUST(NAME)"},
      {"NAME", "JC20{Enter}Q", "CENTR(NAME,20)"},
      {"NAME", "CPQ", "PROPER(NAME)"},
      {"NAME", "MMQ", "CRUNCH(NAME,0)"},
      {"NAME", "AAT-{Enter}Q", "(\"-\"+NAME)"},
      {"NAME", "ART{Enter}Q", "(NAME+\" \")"},  // a blank input adds one blank
      {"NAME", "AAU*3{Enter}Q", "(\"***\"+NAME)"},
      {"NAME", "AAT\"x'{Enter}Q", "([\"x']+NAME)"},  // quote-safe literal
      {"NAME", "AI2-Q", "STRETCH(NAME,\"-\",2)"},
      {"NAME", "ASab{Enter}3{Enter}Q", "STUFF(NAME,3,0,\"ab\")"},
      {"NAME", "Sa~b{Enter}x\"{Enter}Q", "STRTRAN(NAME,\"a b\",'x\" ')"},
      {"NAME", "S{Enter}Q", "NAME"},           // an empty search text cancels
      {"NAME", "DAWQ", "INT(TRUEVAL(NAME))"},  // the numeric list follows
      {"NAME", "DCCQ", "CTOD(NAME)"},
      {"NAME", "CUJLUUQ", "NAME"},         // two steps, two UNDO
      {"NAME", "E{Esc}EL{Esc}Q", "NAME"},  // Esc abandons the action only
      {"NAME", "{Esc}Q", "NAME"},          // Esc on the main list shows it again
      {"WHEN", "PM1{Enter}Q", "DATECALC(WHEN,1,3)"},
      {"WHEN", "PD{Enter}Q", "WHEN"},  // 0 days cancels
      {"WHEN", "EEW{Down}{Down}{Enter}Q", "BEGEND(WHEN,2,1,3)"},
      {"WHEN", "EBQQ", "BEGEND(WHEN,1,3)"},
      {"WHEN", "DYQ", "DOYEAR(WHEN)"},
      {"WHEN", "AMQ", "CMONTH(WHEN)"},
      {"WHEN", "CYQ", "DTOS(WHEN)"},
      {"WHEN", "BYCQ", "DTDIFF(WHEN,date(),4)"},
      {"WHEN", "BDT061594Q", "DTDIFF(WHEN,CTOD(\"06/15/1994\"),1)"},
      {"QTY", "CPT2.5{Enter}Q", "(QTY+2.5)"},
      {"QTY", "CDT0{Enter}Q", "QTY"},  // division by a typed zero is refused
      {"QTY", "C{Down}{Down}{Down}{Down}{Enter}T4{Enter}Q", "((4)/NOZDIV(QTY))"},
      {"QTY", "CPT1-2{Enter}{Enter}Q", "QTY"},  // not a number: refused with a notice
      {"QTY", "R2{Enter}Q", "ROUND(QTY,2)"},
      {"QTY", "AQ", "ABS(QTY)"},
      {"QTY", "D@Z 999{Enter}Q", "TRANS(QTY,\"@Z 999\")"},
      {"FLAG", "", "FLAG"},  // a logical start returns at once
  };
  for (const BuildCase& c : cases) {
    CommandFixture fx(c.keys);
    tltest::makeTable(fx, "T", {{"ABCDEF", 5, "03/10/1994", true}});
    EXPECT_EQ(buildEx(fx.rt(), "test", c.start, true), c.want) << c.start << " " << c.keys;
  }
}

TEST(BuildEx, WithoutTypeChangeTheTypeStays) {
  CommandFixture fx("DQ");  // no DIFFERENT entry: D is no entry's letter
  tltest::makeTable(fx, "T", {{"ABCDEF"}});
  EXPECT_EQ(buildEx(fx.rt(), "test", "NAME", false), "NAME");
}

TEST(BuildEx, SecondaryExpressionsNestAndStopAtTheThirdLevel) {
  // ADD, left, secondary on NAME; inside it ADD, left, secondary again, three
  // deep; the third builder offers no secondary entry, so B does nothing there.
  CommandFixture fx(
      "AAB{Enter}"
      "AAB{Enter}"
      "AAB{Enter}"
      "AAB{Esc}CUQ"
      "Q"
      "Q"
      "Q");
  tltest::makeTable(fx, "T", {{"ABCDEF"}});
  EXPECT_EQ(buildEx(fx.rt(), "test", "NAME", true), "(((UPPER(NAME)+NAME)+NAME)+NAME)");
}

TEST(BuildEx, SecondaryFieldOfTheWrongTypeIsRefused) {
  // A secondary date expression: the first field (NAME) is refused with a
  // notice, Down to WHEN is taken.
  CommandFixture fx(
      "BDU{Enter}{Enter}{Down}{Down}{Enter}Q"
      "Q");
  tltest::makeTable(fx, "T", {{"ABCDEF", 1, "03/10/1994"}});
  EXPECT_EQ(buildEx(fx.rt(), "test", "WHEN", true), "DTDIFF(WHEN,WHEN,1)");
}

TEST(BuildEx, TwentyFirstStepDropsTheOldestUndoStep) {
  // After 21 steps the history holds the newest 20: 19 UNDO leave the
  // second step, the 20th goes back to the start expression.
  for (auto [undos, want] : {std::pair{19, "LJUST(LJUST(NAME))"}, std::pair{20, "NAME"}}) {
    std::string keys;
    for (int i = 0; i < 21; ++i) keys += "JL";
    keys += std::string(static_cast<size_t>(undos), 'U') + "Q";
    CommandFixture fx(keys);
    tltest::makeTable(fx, "T", {{"ABCDEF"}});
    EXPECT_EQ(buildEx(fx.rt(), "test", "NAME", true), want) << undos;
  }
}

TEST(BuildEx, RegisteredForExpressions) {
  CommandFixture fx("CUQ");
  registerExprBuilder(*fx.rt().functions);  // as the shell does at start-up
  tltest::makeTable(fx, "T", {{"ABCDEF"}});
  EXPECT_EQ(fx.rt().eval->typeOf("BUILDEX()"), "UI");
  EXPECT_EQ(fx.rt().eval->eval("BUILDEX('x', 'NAME', .T.)").str(), "UPPER(NAME)");
}

TEST(BuildEx, TestShowsTheValueInThreeSlicesAndMovesOverTheRecords) {
  CommandFixture fx("T{F10}{Right}{F10}{Enter}Q");
  std::vector<std::vector<std::string>> shots;
  fx.rt().keys->setKey(xbase::key::F10, [&](int, const xbase::WaitPlace&) {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back(fx.row(r));
    shots.push_back(rows);
  });
  tltest::makeTable(fx, "T", {{"ABCDEF"}, {"GHIJKL"}});
  const std::string start = "REPLICATE('a',40)+REPLICATE('b',40)+REPLICATE('c',40)+NAME";
  EXPECT_EQ(buildEx(fx.rt(), "test", start, true), start);
  ASSERT_EQ(shots.size(), 2u);
  const std::vector<std::string>& s = shots[0];
  EXPECT_NE(s[7].find("Sample output from expression when "), std::string::npos);
  EXPECT_NE(s[13].find(std::string(40, 'a')), std::string::npos);
  EXPECT_NE(s[14].find(std::string(40, 'b')), std::string::npos);
  EXPECT_NE(s[15].find(std::string(40, 'c')), std::string::npos);
  EXPECT_NE(s[17].find("Record #          1"), std::string::npos);
  EXPECT_NE(shots[1][17].find("Record #          2"), std::string::npos);
  // TEST ends on the record where it began.
  EXPECT_EQ(fx.areas().current().recno(), 1u);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

TEST(BuildEx, BoxTitleWorkingLineAndHelp) {
  tltest::CommandFixture fx("{F10}H{F10}{Enter}Q");
  std::vector<std::vector<std::string>> shots;
  fx.rt().keys->setKey(xbase::key::F10, [&](int, const xbase::WaitPlace&) {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back(fx.row(r));
    shots.push_back(rows);
  });
  tltest::makeTable(fx, "T", {{"ABCDEF"}});
  EXPECT_EQ(buildEx(fx.rt(), "Complex Expression for QUERY", "NAME", true), "NAME");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0][3].find("E∙X∙P∙R∙E∙S∙S∙I∙O∙N∙ ∙B∙U∙I∙L∙D∙E∙R"), std::string::npos)
      << shots[0][3];
  EXPECT_NE(shots[0][21].find("Working on [Complex Expression for QUERY]"), std::string::npos);
  EXPECT_NE(shots[0][22].find("NAME"), std::string::npos);
  EXPECT_NE(shots[0][6].find("QUIT         and return current expression"), std::string::npos);
  EXPECT_NE(shots[0][16].find("DIFFERENT    change to date or numeric"), std::string::npos);
  EXPECT_NE(shots[1][7].find(" An EXPRESSION here is any combination of:"), std::string::npos);
  EXPECT_NE(shots[1][18].find(" combines the fields LASTNAME and FIRSTNAME."), std::string::npos);
}

}  // namespace
}  // namespace tl
