/*
 * Checks the reading of one DT text as seconds and the total that sumDt shows for all or for
 * tagged records. The key scripts pick from its menu, and the fixture collects the messages shown.
 * The tests also pin down what the caller gets back on each way out, and that the cursor is on
 * afterwards.
 */
#include "maint/tally.h"

#include <gtest/gtest.h>

#include "tools/record_fixture.h"
#include "ui/term.h"
#include "xbase/expr/evaluator.h"

namespace tl {
namespace {

using tltest::ListRec;
using tltest::ToolFixture;
using xbase::Value;

// "14:04" is 14 * 60 + 4 = 844. Text without a colon counts as minutes, so "12" gives 720, and
// text that is not a number gives 0.
TEST(DownloadSeconds, MinutesBeforeTheColonSecondsAfterIt) {
  struct Case {
    const char* dt;
    long seconds;
  } cases[] = {
      {"14:04", 844},          {"59:30", 3570}, {"00:30", 30},
      {"138:5", 138 * 60 + 5}, {"     ", 0},    {"", 0},
      {" 7:05", 425},          {"12", 720},     {"ab:cd", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(downloadSeconds(c.dt), c.seconds) << c.dt;
}

TEST(SumDt, ShowsTheTotalOfAllOrOfTaggedRecords) {
  struct Case {
    std::vector<const char*> times;
    const char* keys;
    // The first case adds 844 + 1688 + 3590 = 6122 seconds, which is 1 hour, 42 minutes and 2
    // seconds. The third adds 70 + 8285 = 8355, or 2:19:15. A unit that comes to zero leaves its
    // line empty, but the line stays in the message.
    std::vector<std::string> lines;
  } cases[] = {
      {{"14:04", "28:08", "59:50"},
       "{Down}{Enter}{Esc}",
       {"BASED ON BAUD RATE SET DURING IMPORT", "Your Download Time Is: ", "     1 :hrs",
        "     42 :mim", "     2 :secs", "     For All Records."}},
      {{"59:30", "00:30"},
       "{Down}{Enter}{Esc}",
       {"BASED ON BAUD RATE SET DURING IMPORT", "Your Download Time Is: ", "     1 :hrs", "", "",
        "     For All Records."}},
      {{"01:10", "02:20", "138:5"},
       "{Enter} {Down} {Esc}{Esc}",  // records 1 and 3
       {"BASED ON BAUD RATE SET DURING IMPORT", "Your Download Time Is: ", "     2 :hrs",
        "     19 :mim", "     15 :secs", "     For Tagged Records."}},
      {{"01:10"},
       "{Enter}{Esc}{Esc}",  // nothing tagged
       {"BASED ON BAUD RATE SET DURING IMPORT", "Your Download Time Is: ", "", "", "",
        "     For Tagged Records."}},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    std::vector<ListRec> recs;
    for (const char* t : c.times) recs.push_back({"F.ZIP", "", t});
    recs.back().deleted = true;  // marked records count like the others
    fx.makeList(recs);
    EXPECT_TRUE(sumDt(fx.rt()).isLogic()) << c.keys;  // left with Esc: false
    ASSERT_EQ(fx.messages.size(), 1u) << c.keys;
    EXPECT_EQ(fx.messages[0], c.lines) << c.keys;
    EXPECT_TRUE(cursorOn(fx.rt()));
    EXPECT_EQ(fx.wa().recno(), 1u) << c.keys;
  }
}

TEST(SumDt, ExitAndRefusalKeepTheCursorOn) {
  ToolFixture fx("{Down}{Down}{Enter}");
  fx.makeList({{"A.ZIP", "", "01:00"}});
  // Switched off first, so the check below proves that sumDt itself turns the cursor on.
  setCursorOn(fx.rt(), false);
  const Value r = sumDt(fx.rt());
  // The menu's exit entry returns an empty text, unlike Esc, which returns a logical false.
  EXPECT_TRUE(r.isChar() && r.str().empty());
  EXPECT_TRUE(cursorOn(fx.rt()));
  fx.areas().closeAll();
  fx.areas().create("OTHER", {{"NAME", 'C', 10, 0}});
  fx.areas().use("OTHER");
  setCursorOn(fx.rt(), false);
  sumDt(fx.rt());
  EXPECT_EQ(fx.lastMessage(), "Function Only Sums Standard Tollery Files.");
  EXPECT_TRUE(cursorOn(fx.rt()));
}

TEST(SumDt, EscStopsALongSumAndIsAnExpressionAction) {
  ToolFixture fx("{Down}{Enter}{Esc}{Esc}");
  // The sum must still be running when the first Esc is read. With the three records of the
  // earlier test the same keys show a total; here the first Esc stops the sum without a message
  // and the second leaves the menu.
  fx.makeList(std::vector<ListRec>(20000, ListRec{"F.ZIP", "", "01:00"}));
  registerTallyFunctions(*fx.rt().functions);
  EXPECT_FALSE(fx.rt().eval->eval("SUM_DT()").logic());
  EXPECT_TRUE(fx.messages.empty());
}

}  // namespace
}  // namespace tl
