/*
 * Plays scripted keys against a small list table to check tagging records in a grid, asking for a
 * tag by record number and deleting the tagged records. A fixture takes its keys when it is built,
 * then makeList fills the table, and only then does the call under test read the keys. Results
 * come from the caller's array, which the grid fills in place, from pictures taken by F9, and from
 * the table itself.
 */
#include "tools/tagging.h"

#include <gtest/gtest.h>

#include "tools/record_fixture.h"
#include "ui/text.h"
#include "xbase/expr/evaluator.h"

namespace tl {
namespace {

using tltest::ListRec;
using tltest::ToolFixture;
using xbase::Value;

// The number in the name equals the record number, so F1.ZIP is record 1 in the tests below.
std::vector<ListRec> records(int n) {
  std::vector<ListRec> recs;
  for (int i = 1; i <= n; ++i) recs.push_back({"F" + std::to_string(i) + ".ZIP", "file"});
  return recs;
}

// The filled elements, and how many elements the array has.
std::vector<uint32_t> tags(const Value& a) { return taggedRecords(a); }

// Space toggles the tag of the current record and steps down. In the third case three presses tag
// 1, 2 and 3 and end on 4; {Up} returns to 3, and the next Space untags it, which leaves 2, 1.
TEST(TagIt, NewTagsGoToTheFrontAndUntaggingClosesTheGap) {
  struct Case {
    const char* keys;
    std::vector<uint32_t> tagged;
  } cases[] = {
      // 3, 7 and 5 in that order (Space moves down one).
      {"{Down}{Down} {Down}{Down}{Down} {Up}{Up}{Up} {Esc}", {5, 7, 3}},
      // 1 and 2 tagged, 1 untagged and tagged again: back at the front.
      {"  {Up}{Up} {Up} {Esc}", {1, 2}},
      {"   {Up} {Esc}", {2, 1}},
      {"   c{Esc}", {}},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    fx.makeList(records(10));
    const Value a = Value::newArray(100);
    EXPECT_TRUE(tagIt(fx.rt(), a));
    EXPECT_EQ(tags(a), c.tagged) << c.keys;
    EXPECT_EQ(a.arr()->size(), 100u);
  }
}

TEST(TagIt, AFullArrayRefusesTheNextTag) {
  // Two Spaces fill the array; the third brings up the message, which F9 records and Enter closes
  // before Esc leaves the grid.
  ToolFixture fx("   {F9}{Enter}{Esc}");
  fx.makeList(records(5));
  const Value a = Value::newArray(2);
  tagIt(fx.rt(), a);
  EXPECT_TRUE(fx.shown("Maximum records tagged")) << fx.allShots();
  EXPECT_EQ(tags(a), (std::vector<uint32_t>{2, 1}));
}

TEST(TagIt, TheGridShowsTheCheckMarksAndTheTagState) {
  ToolFixture fx("{Pause 1}{F9} {Pause 1}{F9}c{Pause 1}{F9}{Esc}");
  fx.makeList(records(3));
  const Value a = Value::newArray(10);
  tagIt(fx.rt(), a, Value(), Value(), "Pick files");
  ASSERT_EQ(fx.shots.size(), 3u);
  EXPECT_NE(fx.shots[0].find("[Pick files]"), std::string::npos);
  EXPECT_NE(fx.shots[0].find("↑ ↓ → ←  SPACE = tag  C = clear  S = search  ESC = done"),
            std::string::npos);
  EXPECT_NE(fx.shots[0].find("[NOT TAGGED]"), std::string::npos);
  EXPECT_EQ(fx.shots[0].find("√ F1.ZIP"), std::string::npos);
  EXPECT_NE(fx.shots[1].find("√ │ F1.ZIP"), std::string::npos) << fx.shots[1];
  EXPECT_EQ(fx.shots[2].find("√ │ F1.ZIP"), std::string::npos) << fx.shots[2];
}

TEST(TagIt, SearchMovesTheGridToTheFoundRecord) {
  ToolFixture fx("s{Down}{Down}{Enter} {Esc}");  // locate: End of file
  fx.makeList(records(30));
  const Value a = Value::newArray(10);
  tagIt(fx.rt(), a);
  EXPECT_EQ(tags(a), (std::vector<uint32_t>{30}));
}

TEST(TagIt, NotAnArrayGivesFalseAndNoGrid) {
  ToolFixture fx;
  fx.makeList(records(3));
  const std::string before = fx.rt().screen->text();
  EXPECT_FALSE(tagIt(fx.rt(), Value::chr("x")));
  EXPECT_EQ(fx.rt().screen->text(), before);
}

TEST(TagIt, EveryKeyOnAnEmptyOrHiddenTableEndsSoundly) {
  const std::string keys = "{Down}{Up}{PgDn}{PgUp}{Enter} cCaq{Left}{Right}s{Esc}{Ctrl-PgDn}{Esc}";
  // An empty table, one record, only deleted records under SET DELETED ON,
  // and a memo file cut short.
  for (int variant = 0; variant < 4; ++variant) {
    ToolFixture fx(keys + "{Esc}");
    if (variant == 0) fx.makeList({});
    if (variant >= 1) {
      std::vector<ListRec> recs = records(variant == 1 ? 1 : 4);
      for (auto& r : recs) r.deleted = variant == 2;
      if (variant == 3) recs[0].notes = "a note";
      fx.makeList(recs);
    }
    if (variant == 3) {
      fx.areas().closeAll();
      // An xBase memo file starts with a 512-byte header block, so this cut drops the note that
      // record 1 still points to. Closing first and reopening makes the area read the cut file.
      fx.write("LIST.DBT", fx.read("LIST.DBT").substr(0, 512));
      fx.areas().use("LIST");
    }
    // Must be set before goTop, which passes over deleted records only when this is on.
    fx.rt().sets.deleted = variant == 2;
    fx.wa().goTop();
    const Value a = Value::newArray(10);
    EXPECT_TRUE(tagIt(fx.rt(), a)) << variant;
    // Nothing but a real record is ever tagged.
    for (uint32_t r : tags(a)) EXPECT_LE(r, fx.wa().lastrec()) << variant;
    // No record is visible here and the position lies past the last one, so a Space must add
    // nothing.
    if (variant == 0 || variant == 2) {
      EXPECT_TRUE(tags(a).empty()) << variant;
    }
  }
}

TEST(IsItTag, IsRegisteredAndSeesTheGridsArray) {
  ToolFixture fx(" {F9}{Esc}");
  fx.makeList(records(3));
  EXPECT_FALSE(fx.rt().eval->eval("IS_IT_TAG(1)").logic());
  const Value a = Value::newArray(5);
  tagIt(fx.rt(), a);
  EXPECT_EQ(tags(a), (std::vector<uint32_t>{1}));
  EXPECT_FALSE(isItTag(1));  // only while a grid runs
}

// Enter accepts a question and {Right}{Enter} declines it. With doPack false no pack question
// comes, so one Enter is enough. The last case tags, deletes and packs records 2 and 3, so 4 - 2 =
// 2 remain.
TEST(Purgem, DeletesWhatWasTaggedAndPacksOnlyWhenAsked) {
  struct Case {
    const char* keys;
    bool doPack;
    uint32_t lastrec;
    std::vector<bool> deleted;
  } cases[] = {
      {"{Esc}{F9}{Enter}", true, 4, {false, false, false, false}},            // none tagged
      {"{Down} {Esc}{Right}{Enter}", true, 4, {false, false, false, false}},  // not now
      {"{Down} {Esc}{Enter}", false, 4, {false, true, false, false}},
      {"{Down} {Esc}{Enter}{Right}{Enter}", true, 4, {false, true, false, false}},  // no pack
      {"{Down}  {Esc}{Enter}{Enter}", true, 2, {false, false}},                     // packed
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    fx.makeList(records(4));
    purgem(fx.rt(), c.doPack);
    EXPECT_EQ(fx.wa().lastrec(), c.lastrec) << c.keys;
    std::vector<bool> deleted;
    for (uint32_t r = 1; r <= fx.wa().lastrec(); ++r) {
      fx.wa().go(r);
      deleted.push_back(fx.wa().deleted());
    }
    EXPECT_EQ(deleted, c.deleted) << c.keys;
    // The first case alone has keys that begin with {E, so this picks the run without tags.
    if (c.keys[0] == '{' && c.keys[1] == 'E') {
      EXPECT_TRUE(fx.shown("No records tagged for deletion")) << fx.allShots();
    }
  }
  ToolFixture fx("{F9}{Enter}");
  fx.makeList({});
  purgem(fx.rt(), true);
  EXPECT_TRUE(fx.shown("No records on file"));
}

}  // namespace
}  // namespace tl
