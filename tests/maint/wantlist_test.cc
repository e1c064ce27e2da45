/*
 * Exercises fList, which asks for a file name, lets the user tag records and writes their FNAME
 * values to that file. The scripts type the name first, then tag with blanks and finish with Esc.
 * Besides the bytes written, the tests compare the folder's files, so a leftover work file or a
 * file made by a refused name shows up.
 */
#include "maint/wantlist.h"

#include <gtest/gtest.h>

#include "tools/record_fixture.h"

namespace tl {
namespace {

using tltest::ListRec;
using tltest::ToolFixture;
using xbase::Value;

// LIST with C.ZIP, A.ZIP, B.ZIP (B marked deleted), indexed on FNAME.
void makeWantTable(ToolFixture& fx) {
  // By name the order is A (record 2), B (record 3), C (record 1), which differs from the file
  // order. B's deletion mark does not keep it out of the list.
  fx.makeList({{"C.ZIP"}, {"A.ZIP"}, {"B.ZIP", "", "", "", true}});
  fx.wa().indexOn(
      "FNAME", [&fx] { return fx.wa().get("FNAME"); }, "LIST.NTX");
  fx.wa().goTop();
}

TEST(FList, WritesTheTaggedNamesInIndexOrderWithLfCr) {
  struct Case {
    const char* keys;
    const char* file;
    // Each name keeps its field width of 12, so "A.ZIP" is followed by seven blanks, then LF and
    // CR in that order. The second case tags C before A, yet A is written first.
    std::string bytes;
  } cases[] = {
      {"want{Enter}   {Esc}", "WANT.txt", "A.ZIP       \n\rB.ZIP       \n\rC.ZIP       \n\r"},
      {"want.lst{Enter}{Down}{Down} {Up}{Up} {Esc}", "WANT.LST",
       "A.ZIP       \n\rC.ZIP       \n\r"},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    makeWantTable(fx);
    EXPECT_TRUE(fList(fx.rt())) << c.keys;
    EXPECT_EQ(fx.read(c.file), c.bytes) << c.keys;
    // Character 5 of the expected name tells the cases apart: 't' in "WANT.txt", 'L' in
    // "WANT.LST". A name typed without an extension gets .txt.
    EXPECT_EQ(fx.files(), (std::vector<std::string>{"LIST.DBF", "LIST.DBT", "LIST.NTX",
                                                    c.file[5] == 't' ? "WANT.TXT" : "WANT.LST"}));
    EXPECT_EQ(fx.wa().indexOrd(), 1);
    EXPECT_EQ(fx.areas().selected(), 1);
  }
}

TEST(FList, ReplacesAnExistingFileAndLeavesItEmptyWithoutTags) {
  ToolFixture fx("WANT{Enter} {Esc}");
  makeWantTable(fx);
  fx.write("want.txt", "old contents");
  EXPECT_TRUE(fList(fx.rt()));
  EXPECT_EQ(fx.read("want.txt"), "A.ZIP       \n\r");
  // Nothing is tagged this time: the result is false, but the earlier contents are gone all the
  // same.
  fx.feed("WANT{Enter}{Esc}");
  EXPECT_FALSE(fList(fx.rt()));
  EXPECT_TRUE(fx.has("want.txt"));
  EXPECT_EQ(fx.read("want.txt"), "");
}

TEST(FList, RefusesBadNamesEscAndTablesWithoutFname) {
  struct Case {
    const char* keys;
    const char* message;  // "" none
  } cases[] = {
      {"{Esc}", ""},
      {"{Enter}", ""},
      {"../want{Enter}", "Not A Valid File Name...Try Again!"},
      {"a/b{Enter}", "Not A Valid File Name...Try Again!"},
      {"c:want{Enter}", "Not A Valid File Name...Try Again!"},
      {"list.dbf{Enter}", "That File Is In Use By Tollery...Try Another Name!"},
      {"list.ntx{Enter}", "That File Is In Use By Tollery...Try Another Name!"},
      {"colors.mem{Enter}", "That File Is In Use By Tollery...Try Another Name!"},
      // Another database of the folder, not open.
      {"other.dbf{Enter}", "That File Is In Use By Tollery...Try Another Name!"},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    fx.areas().create("OTHER", {{"NAME", 'C', 10, 0}});
    makeWantTable(fx);
    // Taken after the tables are made, so the comparison shows that a refusal neither adds nor
    // removes a file.
    const std::vector<std::string> before = fx.files();
    EXPECT_FALSE(fList(fx.rt())) << c.keys;
    EXPECT_EQ(fx.lastMessage(), c.message) << c.keys;
    EXPECT_EQ(fx.files(), before) << c.keys;
  }
  // This fixture has no keys, so the refusal has to come before the name is asked for.
  ToolFixture fx;
  fx.areas().create("OTHER", {{"NAME", 'C', 10, 0}});
  fx.areas().use("OTHER");
  EXPECT_FALSE(fList(fx.rt()));
  EXPECT_EQ(fx.lastMessage(), "Want Lists Need A Tollery File With An FNAME Field.");
}

TEST(FList, AUsersTableNamedTmpIsLeftAlone) {
  ToolFixture fx("want{Enter} {Esc}");
  // A closed table named TMP must keep its bytes and its memo file while a want list is made from
  // LIST.
  fx.makeList({{"MINE.ZIP"}}, "TMP");
  fx.areas().closeAll();
  const std::string tmp = fx.read("TMP.DBF");
  makeWantTable(fx);
  EXPECT_TRUE(fList(fx.rt()));
  EXPECT_EQ(fx.read("TMP.DBF"), tmp);
  EXPECT_TRUE(fx.has("TMP.DBT"));
}

}  // namespace
}  // namespace tl
