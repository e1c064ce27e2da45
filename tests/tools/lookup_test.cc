/*
 * Checks the pick list that smalls draws over a table, moving through it with scripted keys. The
 * list moves the table's own record pointer, so the tests read the chosen name from the current
 * record after the call, not from a return value. Most cases first build a table with an index on
 * FNAME, which sets the row order and serves the letter searches. Optional arguments add a title,
 * a table to open, an expression to send to the keyboard and the two ends of a range.
 */
#include "tools/lookup.h"

#include <gtest/gtest.h>

#include "tools/record_fixture.h"
#include "ui/text.h"
#include "xbase/expr/evaluator.h"

namespace tl {
namespace {

using tltest::ListRec;
using tltest::ToolFixture;
using xbase::Value;

// A list table of these names, indexed on FNAME, on its first record.
void makeIndexed(ToolFixture& fx, const std::vector<std::string>& names) {
  std::vector<ListRec> recs;
  for (const std::string& n : names) recs.push_back({n, "about " + n});
  fx.makeList(recs);
  // The index is built after the records exist, and goTop then follows key order: with kFruit it
  // lands on APPLE, not on GRAPE in record 1. The key function holds a reference to fx, so it must
  // not be used after the fixture is gone.
  fx.wa().indexOn(
      "FNAME", [&fx] { return fx.wa().get("FNAME"); }, "LIST.NTX");
  fx.wa().goTop();
}

// The field comes back padded to its full width, so the blanks are cut before comparing.
std::string current(ToolFixture& fx) { return trimRight(fx.wa().get("FNAME").str()); }

// Deliberately out of order, so that record order and key order differ. By key it runs APPLE,
// BANANA, BERRY, CHERRY, DATE, FIG, GRAPE.
const std::vector<std::string> kFruit = {"GRAPE", "BANANA", "APPLE", "CHERRY",
                                         "BERRY", "FIG",    "DATE"};

TEST(Smalls, ShowsOneRowPerRecordAndStaysInsideTheList) {
  // Four {Down} keys on three records: the surplus one must stop at C.ZIP.
  ToolFixture fx("{F9}{Down}{Down}{Down}{Down}{Enter}");
  makeIndexed(fx, {"C.ZIP", "A.ZIP", "B.ZIP"});
  smalls(fx.rt(), "FNAME", "Pick one");
  ASSERT_EQ(fx.shots.size(), 1u);
  EXPECT_NE(fx.shots[0].find("Pick one"), std::string::npos);
  const std::string& s = fx.shots[0];
  for (const char* n : {"A.ZIP", "B.ZIP", "C.ZIP"}) EXPECT_NE(s.find(n), std::string::npos) << n;
  EXPECT_EQ(current(fx), "C.ZIP");
}

TEST(Smalls, KeysMoveThroughALongList) {
  std::vector<std::string> names;
  // Makes 25 names, more than fit on a page. {PgDn} moves ten records, from A to K, and a third
  // one stops at Y instead of running past the end.
  for (char c = 'A'; c <= 'Y'; ++c) names.push_back(std::string(1, c) + ".ZIP");
  struct Case {
    const char* keys;
    const char* at;
  } cases[] = {
      {"{PgDn}{Enter}", "K.ZIP"},      {"{PgDn}{PgDn}{PgDn}{Enter}", "Y.ZIP"},
      {"{End}{Enter}", "Y.ZIP"},       {"{End}{Up}{Enter}", "X.ZIP"},
      {"{End}{Home}{Enter}", "A.ZIP"}, {"{Up}{Esc}", "A.ZIP"},
      {"{Down}{Down}{Esc}", "C.ZIP"},  {"{PgDn}{PgDn}{PgUp}{Enter}", "K.ZIP"},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    makeIndexed(fx, names);
    smalls(fx.rt(), "FNAME");
    EXPECT_EQ(current(fx), c.at) << c.keys;
  }
}

TEST(Smalls, TypingALetterSearchesTheIndex) {
  // The letter opens the search box and is already entered there in upper case. The first shot
  // shows the box, the second the list after the search.
  ToolFixture fx("b{F9}{Enter}{F9}{Enter}");
  makeIndexed(fx, kFruit);
  smalls(fx.rt(), "FNAME");
  ASSERT_EQ(fx.shots.size(), 2u);
  EXPECT_NE(fx.shots[0].find("[Search for:]"), std::string::npos);
  EXPECT_NE(fx.shots[0].find("B "), std::string::npos);
  EXPECT_EQ(current(fx), "BANANA");
  // The found record heads the list.
  const size_t row7 = [&] {
    size_t p = 0;
    // Skipping seven line ends gives the start of row 7, counted from 0. The checks below then
    // require the first BANANA on the screen to lie within the 80 columns of that row.
    for (int r = 0; r < 7; ++r) p = fx.shots[1].find('\n', p) + 1;
    return p;
  }();
  EXPECT_EQ(fx.shots[1].find("BANANA"), fx.shots[1].find("BANANA", row7));
  EXPECT_LT(fx.shots[1].find("BANANA") - row7, 80u);
}

TEST(Smalls, SearchesLandInsideTheRange) {
  struct Case {
    const char* keys;
    const char* at;
  } cases[] = {
      {"{Enter}", "BANANA"},          // the range starts at the first key with B
      {"G{Enter}{Enter}", "CHERRY"},  // above the range: its last record
      {"A{Enter}{Enter}", "BANANA"},  // below it: its first record
      {"BE{Enter}{Enter}", "BERRY"}, {"{End}{Enter}", "CHERRY"}, {"{End}{Down}{Enter}", "CHERRY"},
      {"Z{Enter}{Enter}", "BANANA"},  // no key that far: the list stays
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    makeIndexed(fx, kFruit);
    // The upper end takes in keys that begin with C, so the range is BANANA, BERRY and CHERRY.
    smalls(fx.rt(), "FNAME", "", Value(), "", Value::chr("B"), Value::chr("C"));
    EXPECT_EQ(current(fx), c.at) << c.keys;
  }
}

TEST(Smalls, EnterStuffsTheValueForTheCallingInput) {
  ToolFixture fx("{Down}{Enter}");
  makeIndexed(fx, kFruit);
  smalls(fx.rt(), "FNAME", "", Value(), "TRIM(FNAME)+'!'");
  std::string got;
  // The expression's value arrives as keystrokes, and inkey gives 0 once the buffer is empty,
  // which ends the loop.
  for (int k; (k = fx.rt().keys->inkey()) != 0;) got += static_cast<char>(k);
  EXPECT_EQ(got, "BANANA!");
}

TEST(Smalls, RecordNumberRangeAndATableOpenedForTheList) {
  ToolFixture fx("{End}{Enter}");
  fx.makeList({{"ONE"}, {"TWO"}, {"THREE"}, {"FOUR"}, {"FIVE"}});
  // Numeric ends are record numbers here, and no index is needed: {End} stops at record 4, FOUR,
  // although FIVE follows.
  smalls(fx.rt(), "FNAME", "", Value(), "", Value::num(2), Value::num(4));
  EXPECT_EQ(current(fx), "FOUR");
  // "%TABLE%INDEX": opened in a free area, closed afterwards.
  fx.wa().indexOn(
      "FNAME", [&fx] { return fx.wa().get("FNAME"); }, "BYNAME.NTX");
  fx.areas().closeAll();
  // An area other than the one the list opens its table in shows that the caller's selection is
  // restored.
  fx.areas().select(3);
  fx.feed("{Enter}");
  smalls(fx.rt(), "FNAME", "", Value::chr("%LIST%BYNAME"));
  EXPECT_EQ(fx.areas().selected(), 3);
  for (int n = 1; n <= 10; ++n) EXPECT_FALSE(fx.areas().area(n).used()) << n;
}

TEST(Smalls, AnEmptyTableOrNoTableDrawsNothing) {
  ToolFixture fx;
  // Both calls must leave the screen exactly as it was, first with no table open and then with one
  // that has no records.
  const std::string before = fx.rt().screen->text();
  smalls(fx.rt(), "FNAME");
  fx.makeList({});
  smalls(fx.rt(), "FNAME");
  EXPECT_EQ(fx.rt().screen->text(), before);
}

}  // namespace
}  // namespace tl
