/*
 * Drives the record search dialog with scripted keys and checks where the record pointer lands,
 * then tests a memo field lister, a file picker and a file information function. A search test
 * gives a ToolFixture its keys, builds a table, calls searchMe and reads the record number, the
 * screens captured by {F9} and the variable LF_CONT_. A hit sets that variable, and the next
 * searchMe then asks whether to continue before it shows its menu. Repeated calls on one fixture
 * therefore depend on their order and need keys that fit the current state.
 */
#include "tools/locate.h"

#include <gtest/gtest.h>

#include "tools/record_fixture.h"
#include "ui/term.h"
#include "xbase/expr/evaluator.h"

namespace tl {
namespace {

using tltest::ListRec;
using tltest::ToolFixture;
using xbase::Value;

// The position in this list is the record number the tests expect, so reordering or inserting rows
// breaks them. The trailing true marks CAB.ZIP as deleted, yet ordinary searches still have to
// find it.
const std::vector<ListRec> kRecs = {
    {"A.ZIP", "First archive", "01:10", "19940105"},
    {"B.ZIP", "12\" RULER drawing", "02:00", "19950210"},
    {"CAB.ZIP", "it's [all] here", "00:30", "19950301", true},
    {"ABC.ARC", "Another one", "", "19960101"},
};

// The keys of a field search: field and operator by their place in the
// lists, then the value.
std::string fieldSearch(int field, int op, const std::string& value) {
  // The first {Enter} takes the top entry of the search menu. fieldSearch(0, 1, "B.ZIP") gives
  // {Enter}{Enter}{Down}{Enter}B.ZIP{Enter}.
  std::string k = "{Enter}";
  for (int i = 0; i < field; ++i) k += "{Down}";
  k += "{Enter}";
  for (int i = 0; i < op; ++i) k += "{Down}";
  return k + "{Enter}" + value + "{Enter}";
}

struct SearchCase {
  const char* what;
  std::string keys;
  uint32_t found;  // 0: no match, the pointer goes back to record 1
};

TEST(SearchMe, FieldSearchesBuildConditionsThatFindTheRightRecord) {
  // Record numbers follow from kRecs. For "> B.ZIP", record 1 sorts lower and record 2 is equal
  // once trimmed, so CAB.ZIP in record 3 is the first hit. The typed date 010195 passes over
  // record 1 (1994) and stops at record 2.
  const SearchCase cases[] = {
      {"== compares the whole width", fieldSearch(0, 0, "B.ZIP"), 2},
      {"== does not match a prefix", fieldSearch(0, 0, "B."), 0},
      {"> after the trimmed value", fieldSearch(0, 1, "B.ZIP"), 3},
      {"# not equal", fieldSearch(0, 5, "A.ZIP"), 2},
      {"contains", fieldSearch(0, 6, ".ARC"), 4},
      {"starts with compares the first letters", fieldSearch(0, 7, "AB"), 4},
      {"ends with", fieldSearch(0, 8, "ARC"), 4},
      {"wildcard (the field keeps its blanks)", fieldSearch(0, 9, "C?B.ZIP*"), 3},
      {"a double quote in the value", fieldSearch(3, 6, "12\" RULER"), 2},
      {"a single quote and brackets", fieldSearch(3, 6, "it's [all]"), 3},
      {"a date from the typed date on", fieldSearch(2, 3, "010195"), 2},
      {"Esc on the operators takes ==", "{Enter}{Enter}{Esc}B.ZIP{Enter}", 2},
      {"deleted records", "{Down}{Down}{Down}{Down}{Enter}", 3},
  };
  for (const SearchCase& c : cases) {
    // The closing {F9}{Enter} captures and dismisses the message of a failed search; a hit shows
    // no message and needs neither key.
    ToolFixture fx(c.keys + "{F9}{Enter}");
    fx.makeList(kRecs);
    searchMe(fx.rt());
    if (c.found) {
      EXPECT_EQ(fx.wa().recno(), c.found) << c.what;
      EXPECT_TRUE(fx.var("LF_CONT_")) << c.what;
      EXPECT_FALSE(fx.shown("No match found...")) << c.what;
    } else {
      EXPECT_EQ(fx.wa().recno(), 1u) << c.what;
      EXPECT_FALSE(fx.var("LF_CONT_")) << c.what;
      EXPECT_TRUE(fx.shown("No match found...")) << c.what << fx.allShots();
    }
  }
}

TEST(SearchMe, AValueHoldingEveryQuoteIsRefusedAndNothingEnds) {
  // A string literal in an expression can be delimited by double quotes, single quotes or
  // brackets, and this value rules out all three. {Enter} dismisses the message and {Esc} leaves
  // the dialog, which is still open.
  ToolFixture fx(fieldSearch(3, 6, "a\"b'c]") + "{F9}{Enter}{Esc}");
  fx.makeList(kRecs);
  // Starting away from record 1 shows that the pointer was left alone and not sent to the top.
  fx.wa().go(2);
  searchMe(fx.rt());
  EXPECT_TRUE(fx.shown("A value cannot hold all of \" ' and ] together.")) << fx.allShots();
  EXPECT_EQ(fx.wa().recno(), 2u);
  EXPECT_FALSE(fx.var("LF_CONT_"));
}

TEST(SearchMe, ContinueWalksTheMatchesThenStartsANewSearch) {
  ToolFixture fx(fieldSearch(0, 6, ".ZIP"));
  fx.makeList(kRecs);
  searchMe(fx.rt());
  EXPECT_EQ(fx.wa().recno(), 1u);
  ASSERT_TRUE(fx.var("LF_CONT_"));
  // Records 1, 2 and 3 contain .ZIP and record 4 does not, so two continued searches succeed and
  // the third one below fails.
  for (uint32_t next : {2u, 3u}) {
    fx.feed("{F9}{Enter}");  // "Continue.."
    searchMe(fx.rt());
    EXPECT_TRUE(fx.shown("Continue from last search ?"));
    EXPECT_EQ(fx.wa().recno(), next);
  }
  // {Enter} accepts continuing, then {F9}{Enter} captures and dismisses the message. The pointer
  // stays on the last match, record 3.
  fx.feed("{Enter}{F9}{Enter}");
  searchMe(fx.rt());
  EXPECT_TRUE(fx.shown("No more matches... ")) << fx.allShots();
  EXPECT_EQ(fx.wa().recno(), 3u);
  EXPECT_FALSE(fx.var("LF_CONT_"));
  // No match to continue: the next call opens the search menu at once.
  fx.shots.clear();
  // Earlier shots hold the continue question, so they have to be emptied before its absence can be
  // checked.
  fx.feed("{F9}{Esc}");
  searchMe(fx.rt());
  EXPECT_TRUE(fx.shown("[Search for:]"));
  EXPECT_FALSE(fx.shown("Continue from last search ?"));
}

TEST(SearchMe, QueryMatchFindsWhatTheQueryInForceSelects) {
  ToolFixture fx("{Down}{Enter}{F9}{Right}{Enter}");  // "Modify Query ?" no
  fx.makeList(kRecs);
  ensureColourScheme(fx.rt());  // the first use of the scheme sets QUERY_EXP empty
  // With = the comparison ends at the length of the right-hand string, so "ABC" matches ABC.ARC in
  // record 4.
  fx.setVar("QUERY_EXP", Value::chr("(FNAME = \"ABC\")"));
  searchMe(fx.rt());
  EXPECT_TRUE(fx.shown("Modify Query ?")) << fx.allShots();
  EXPECT_EQ(fx.wa().recno(), 4u);
  EXPECT_TRUE(fx.var("LF_CONT_"));
  // Without a query, "no" to building one ends the dialog where it was.
  fx.setVar("QUERY_EXP", Value::logic(false));
  // The hit above left this set; without the reset the keys below would answer the continue
  // question instead of moving in the menu.
  fx.setVar("LF_CONT_", Value::logic(false));
  fx.feed("{Down}{Enter}{F9}{Right}{Enter}");
  searchMe(fx.rt());
  EXPECT_TRUE(fx.shown("No query set .....BUILD ONE NOW?"));
  EXPECT_EQ(fx.wa().recno(), 4u);
  EXPECT_EQ(fx.rt().vars->find("QUERY_EXP")->str(), "");
}

TEST(SearchMe, EndAndBeginningOfFileNeverOfferToContinue) {
  ToolFixture fx(fieldSearch(0, 6, ".ZIP"));
  fx.makeList(kRecs);
  searchMe(fx.rt());
  ASSERT_TRUE(fx.var("LF_CONT_"));
  // The first two keys answer the continue question, which appears because the search above had a
  // hit.
  fx.feed("{Right}{Enter}{Down}{Down}{Enter}");  // "New Search", End of file
  searchMe(fx.rt());
  EXPECT_EQ(fx.wa().recno(), 4u);
  EXPECT_FALSE(fx.var("LF_CONT_"));
  // The jump to the end cleared LF_CONT_, so these keys go straight to the menu. If the question
  // came up, they would be spent on it.
  fx.feed("{Down}{Down}{Down}{Enter}");  // Beginning of File, no question first
  searchMe(fx.rt());
  EXPECT_EQ(fx.wa().recno(), 1u);
  EXPECT_FALSE(fx.var("LF_CONT_"));
}

TEST(SearchMe, MemoFieldsAreSearchedThroughMemoContents) {
  std::vector<ListRec> recs = kRecs;
  // The quotes inside the note make the memo search cope with a quoted value as well.
  recs[2].notes = "needs the \"big\" unpacker";
  // The memo field picked as a field says where to go, then the memo search.
  ToolFixture fx(
      "{Enter}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}{F9}{Enter}"
      "{Down}{Down}{Down}{Down}{Down}{Enter}{Enter}\"big\"{Enter}");
  fx.makeList(recs);
  searchMe(fx.rt());
  EXPECT_TRUE(fx.shown("Select 'Memo Contents' to Search this memo field")) << fx.allShots();
  EXPECT_EQ(fx.wa().recno(), 3u);
  // The first two keys choose a new search. The "is empty" operator takes no value, so nothing is
  // typed after it.
  fx.feed("{Right}{Enter}{Down}{Down}{Down}{Down}{Down}{Enter}{Down}{Enter}");  // is empty
  // A new search begins at the top whatever the pointer says: from record 3 it lands on record 1,
  // the first with an empty memo.
  fx.wa().go(3);
  searchMe(fx.rt());
  EXPECT_EQ(fx.wa().recno(), 1u);
}

TEST(SearchMe, NumericAndLogicalFields) {
  ToolFixture fx;
  fx.areas().create("NUMS", {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"OK", 'L', 1, 0}});
  fx.areas().use("NUMS");
  xbase::WorkArea& wa = fx.wa();
  for (int q : {5, 17, 42}) {
    wa.appendBlank();
    wa.put("QTY", Value::num(q));
    wa.put("OK", Value::logic(q == 42));
  }
  // Appending leaves the pointer on the last record, so it is put back to the first.
  wa.goTop();
  // QTY holds 5, 17 and 42, so record 2 is the first above 10.
  fx.feed(fieldSearch(1, 1, "10"));  // QTY > 10
  searchMe(fx.rt());
  EXPECT_EQ(wa.recno(), 2u);
  fx.feed("{Right}{Enter}{Enter}{Down}{Down}{Enter}Y{Enter}");  // OK = true, no operator list
  searchMe(fx.rt());
  EXPECT_EQ(wa.recno(), 3u);
}

TEST(SearchMe, EscStopsALongScanAndGoesBack) {
  // Only the last of 20000 records matches, which keeps the scan running long enough for a waiting
  // {Esc} to be noticed.
  std::vector<ListRec> recs(20000, ListRec{"X.ZIP", "nothing"});
  recs.back().fname = "LAST.ZIP";
  // The run without {Esc} is the control: the same scan reaches record 20000, although {F9}{Enter}
  // are still waiting in the keyboard buffer.
  for (bool esc : {false, true}) {
    ToolFixture fx(fieldSearch(0, 0, "LAST.ZIP") + (esc ? "{Esc}" : "") + "{F9}{Enter}");
    fx.makeList(recs);
    fx.wa().go(7);
    searchMe(fx.rt());
    if (esc) {
      EXPECT_TRUE(fx.shown("User aborted search..")) << fx.allShots();
      EXPECT_EQ(fx.wa().recno(), 7u);
      EXPECT_FALSE(fx.var("LF_CONT_"));
    } else {
      EXPECT_EQ(fx.wa().recno(), 20000u);
      EXPECT_TRUE(fx.var("LF_CONT_"));
    }
  }
}

TEST(SearchMe, AMemoFileItCannotReadEndsTheSearchWithAMessage) {
  std::vector<ListRec> recs = kRecs;
  recs[1].notes = "some note";
  ToolFixture fx("{Down}{Down}{Down}{Down}{Down}{Enter}{Enter}note{Enter}{F9}{Enter}");
  fx.makeList(recs);
  // The table is closed before its memo file is cut on disk, then reopened so that the search
  // reads the shortened file.
  fx.areas().closeAll();
  // Record 2's memo starts in block 1, which the cut memo file no longer has.
  fx.write("LIST.DBT", fx.read("LIST.DBT").substr(0, 512));
  fx.areas().use("LIST");
  // The scan fails at record 2, and the pointer must come back here, not stay where the reading
  // stopped.
  fx.wa().go(4);
  EXPECT_NO_THROW(searchMe(fx.rt()));
  EXPECT_TRUE(fx.shown("The search stopped on a record it cannot read:")) << fx.allShots();
  EXPECT_EQ(fx.wa().recno(), 4u);
  EXPECT_FALSE(fx.var("LF_CONT_"));
}

TEST(SearchMe, EscOnTheFieldListEndsAsAborted) {
  // {Esc} on the field list aborts, unlike {Esc} on the operator list, which falls back to ==.
  ToolFixture fx("{Enter}{Esc}{F9}{Enter}");
  fx.makeList(kRecs);
  fx.wa().go(2);
  searchMe(fx.rt());
  EXPECT_TRUE(fx.shown("User aborted search.."));
  EXPECT_EQ(fx.wa().recno(), 2u);
}

TEST(SrMfig, NamesTheMemoFieldsInOrder) {
  // The old entry shows that the vector is replaced, not added to. Names and type letters are
  // matched by position, and the result is the number of M entries.
  std::vector<std::string> memos = {"OLD"};
  EXPECT_EQ(srMfig(memos, {"A", "M1", "B", "M2"}, {'C', 'M', 'N', 'M'}), 2);
  EXPECT_EQ(memos, (std::vector<std::string>{"M1", "M2"}));
  EXPECT_EQ(srMfig(memos, {"A"}, {'C'}), 0);
  EXPECT_TRUE(memos.empty());
}

TEST(PopEx, PicksAMatchingFileSortedAndKeepsTheDirectoryPart) {
  // These keys serve the first call only: *.txt offers A.TXT and b.txt whatever their case, and
  // {Down} moves to the second. The two calls after it return an empty string without needing a
  // key.
  ToolFixture fx("{Down}{Enter}");
  fx.write("b.txt", "b");
  fx.write("A.TXT", "a");
  fx.write("c.doc", "c");
  EXPECT_EQ(popEx(fx.rt(), "*.txt"), "b.txt");
  EXPECT_EQ(popEx(fx.rt(), ""), "");
  EXPECT_EQ(popEx(fx.rt(), "*.none"), "");
  fx.feed("{Esc}");
  EXPECT_EQ(popEx(fx.rt(), "*.*"), "");
  fx.feed("{Enter}");
  EXPECT_EQ(popEx(fx.rt(), "./*.DOC"), "./c.doc");
}

TEST(FileInfo, SizeDateAndTimeOfAFile) {
  ToolFixture fx;
  fx.write("some.txt", "12345");
  // The last argument selects size, date or time. The name is found in another case, and a missing
  // file gives nil instead of an error.
  EXPECT_EQ(fileInfo(fx.rt(), "SOME.TXT", 1).num(), 5);
  EXPECT_TRUE(fileInfo(fx.rt(), "some.txt", 2).isDate());
  EXPECT_EQ(fileInfo(fx.rt(), "some.txt", 3).str().size(), 8u);
  EXPECT_TRUE(fileInfo(fx.rt(), "missing.txt", 1).isNil());
  EXPECT_EQ(fx.rt().eval->eval("FILEINFO('some.txt', 1)").num(), 5);
}

}  // namespace
}  // namespace tl
