#include "tools/query.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tools/tools_fixture.h"
#include "ui/text.h"
#include "xbase/expr/evaluator.h"
#include "xbase/memvar.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

const std::vector<tltest::Row> kRows = {
    {"PKZIP.ZIP", 5, "03/10/1994", true, "a note"},
    {"ABC.ARC", 1, "01/02/1993", false},
    {"SMYTHE.TXT", 0, "", false},
};

// Runs the builder from an open table with QUERY_EXP set to `before`.
std::string runQuery(CommandFixture& fx, const std::string& before = "") {
  tltest::makeTable(fx, "T", kRows);
  fx.setVar("QUERY_EXP", Value::chr(before));
  return query(fx.rt());
}

// Keys: B builds a new query; the field list starts with "< Deleted? >",
// then NAME, QTY, WHEN, FLAG, NOTES; {Enter} answers "No" to the builder
// question; D is DONE, Q quits the builder.
struct BuildCase {
  const char* keys;
  const char* want;
};

TEST(Query, MenusBuildTheseTexts) {
  const BuildCase cases[] = {
      {"B{Down}{Enter}{Enter}B{Enter}{Enter}ABC{Enter}DQ", "(left(NAME,3)==\"ABC\")"},
      {"B{Down}{Enter}{Enter}B{Enter}{Enter}ABC{Enter}A{Down}{Down}{Down}{Enter}{Enter}"
       "{Down}{Down}{Down}{Down}{Down}{Enter}{Enter}031094DQ",
       "(left(NAME,3)==\"ABC\").AND.(WHEN>=CTOD(\"03/10/1994\"))"},
      {"B{Down}{Enter}{Enter}${Enter}{Enter}ZIP;ARC{Enter}DQ", "SFQ_CNTAIN(NAME,\"ZIP;ARC\")"},
      {"B{Down}{Enter}{Enter}${Enter}{Enter}ZIP{Enter}DQ", "(\"ZIP\"$NAME)"},
      {"B{Down}{Enter}{Enter}!{Enter}{Enter}ZIP{Enter}DQ", "!(\"ZIP\"$NAME)"},
      {"B{Down}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}DQ", "(EMPTY(NAME))"},
      {"B{Down}{Enter}{Enter}<{Enter}{Enter}{Enter}{Enter}DQ", "(!EMPTY(NAME))"},
      {"B{Down}{Enter}{Enter}B{Enter}{Enter}{Enter}{Down}{Enter}3{Enter}DQ",
       "(left(NAME,3)==SPACE( 3))"},
      {"B{Down}{Enter}{Enter}{Enter}{Enter}A\"B{Enter}DQ", "(NAME='A\"B')"},  // quote-safe
      {"B{Down}{Enter}{Enter}?{Enter}{Enter}*.ZIP{Enter}DQ", "(_WILDCARD(\"*.ZIP\",NAME))"},
      {"B{Down}{Enter}{Enter}S{Enter}{Enter}SMITH{Enter}DQ", "(SFQ_LIKE(NAME,\"SMITH\"))"},
      {"B{Down}{Enter}{Enter}E{Enter}{Enter}ZIP{Enter}DQ", "(right(trim(NAME),3)==\"ZIP\")"},
      {"B{Down}{Enter}{Enter}{Enter}C{Enter}DQ", "(NAME=NAME)"},
      // Begins and ends with another field: its trimmed content, not its name's length.
      {"B{Down}{Enter}{Enter}B{Enter}C{Enter}DQ", "(left(NAME,len(trim(NAME)))==trim(NAME))"},
      {"B{Down}{Enter}{Enter}E{Enter}C{Enter}DQ",
       "(right(trim(NAME),len(trim(NAME)))==trim(NAME))"},
      {"B{Down}{Down}{Enter}{Enter}>{Enter}{Enter}2{Enter}DQ", "(QTY>2)"},
      {"B{Enter}T{Enter}DQ", "(DELETED())"},
      {"B{Down}{Down}{Down}{Down}{Enter}F{Enter}"
       "O{Down}{Down}{Down}{Down}{Down}{Enter}{Enter}ZIP{Enter}DQ",
       "(!FLAG).OR.(\"ZIP\"$NOTES)"},
      {"B{Down}{Down}{Down}{Down}{Down}{Enter}E{Enter}DQ", "(EMPTY(NOTES))"},
      {"B{Down}{Enter}YCUQB{Enter}{Enter}AB{Enter}DQ", "(left(UPPER(NAME),2)==\"AB\")"},
      {"B{Down}{Enter}{Esc}{Esc}Q", ""},  // Esc at the builder question: back to the fields
      // A value picked from the table with the lookup list.
      {"B{Down}{Enter}{Enter}{Enter}S{Down}{Enter}DQ", "(NAME=\"ABC.ARC\")"},
      {"B{Down}{Down}{Down}{Enter}{Enter}{Enter}S{Enter}DQ", "(WHEN=CTOD(\"03/10/1994\"))"},
      {"B{Down}{Down}{Enter}{Enter}{Enter}S{Down}{Enter}DQ", "(QTY=1)"},
      {"B{Down}{Enter}{Enter}{Enter}S{Esc}{Esc}Q", ""},  // Esc in the list: back to the fields
  };
  for (const BuildCase& c : cases) {
    CommandFixture fx(c.keys);
    EXPECT_EQ(runQuery(fx), c.want) << c.keys;
    EXPECT_EQ(fx.rt().vars->find("QUERY_EXP")->str(), c.want);
  }
}

TEST(Query, EscAndTheLengthLimitKeepTheEarlierExpression) {
  {
    CommandFixture fx("B{Esc}Q");
    EXPECT_EQ(runQuery(fx, "(QTY>1)"), "(QTY>1)");
  }
  std::string longQuery = "(QTY>1)";
  while (longQuery.size() < 199) longQuery += ".AND.(QTY>1)";
  CommandFixture fx("AA{Down}{Enter}{Enter}B{Enter}{Enter}ABC{Enter}{Enter}Q");
  EXPECT_EQ(runQuery(fx, longQuery), longQuery);
}

TEST(Query, AcceptsOnlyConditionsThatGiveALogicalValue) {
  struct Case {
    const char* text;
    bool fits;
  } cases[] = {
      {"(QTY>1)", true},
      {"(WHEN>=CTOD(\"01/01/92\"))", true},  // the older stored form of a date
      {"SFQ_CNTAIN(NAME,\"A;B\")", true},
      {"(_WILDCARD(\"*\",NAME))", true},
      {"(SFQ_LIKE(NAME,\"X\"))", true},
      {"EVALQ(\"QTY>1\")", true},
      {"NAME", false},         // a character value
      {"FNAME", false},        // no such field
      {"(QTY>", false},        // does not compile
      {"(QTY>\"A\")", false},  // type mismatch on the record
      {"", false},
  };
  CommandFixture fx;
  tltest::makeTable(fx, "T", kRows);
  for (const Case& c : cases) EXPECT_EQ(queryFits(fx.rt(), c.text), c.fits) << c.text;
  // An empty table is judged on its blank record.
  CommandFixture empty;
  tltest::makeTable(empty, "E", {});
  EXPECT_TRUE(queryFits(empty.rt(), "(QTY>1).AND.EMPTY(WHEN)"));
  EXPECT_FALSE(queryFits(empty.rt(), "QTY"));
}

TEST(Query, FunctionsOfStoredQueries) {
  struct Case {
    const char* text;
    const char* items;
    bool want;
  } cases[] = {
      {"ABCDEF", "XY;CD", true}, {"ABCDEF", "CD", true}, {"ABC", "", false},
      {"ABC", ";B", false},      {"ABC", "X;;B", false}, {"ABC", "B;", true},
  };
  for (const Case& c : cases) EXPECT_EQ(sfqCntain(c.text, c.items), c.want) << c.items;
  CommandFixture fx;
  tltest::makeTable(fx, "T", kRows);
  xbase::Evaluator& ev = *fx.rt().eval;
  EXPECT_TRUE(ev.eval("SFQ_LIKE('SMITH', 'SMYTHE')").logic());
  EXPECT_FALSE(ev.eval("SFQ_LIKE('SMITH', 'JONES')").logic());
  EXPECT_EQ(ev.eval("SFQ_MAKECH('FLAG')").str(), ".T.");
  EXPECT_EQ(ev.eval("SFQ_MAKECH('QTY')").str(), "5");
  EXPECT_EQ(ev.eval("SFQ_MAKECH('WHEN')").str(), "03/10/94");
  EXPECT_EQ(ev.eval("SFQ_MAKECH('NOTES')").str(), "");
  fx.areas().current().skip();
  EXPECT_EQ(ev.eval("SFQ_MAKECH('FLAG')").str(), ".F");
  EXPECT_TRUE(ev.eval("EVALQ('(QTY=1)')").logic());
}

// The screen rows while the builder waits, taken with F10.
struct Shots {
  explicit Shots(CommandFixture& fx) {
    fx.rt().keys->setKey(xbase::key::F10, [this, &fx](int, const xbase::WaitPlace&) {
      std::vector<std::string> rows;
      for (int r = 0; r < 25; ++r) rows.push_back(fx.row(r));
      shots.push_back(rows);
    });
  }
  std::vector<std::vector<std::string>> shots;
};

TEST(Query, MainMenuAndTheFieldAndOperatorLists) {
  CommandFixture fx("{F10}B{F10}{Down}{Enter}{F10}{Enter}{F10}{Esc}{Esc}Q");
  Shots s(fx);
  runQuery(fx);
  ASSERT_EQ(s.shots.size(), 4u);
  const auto& menu = s.shots[0];
  EXPECT_NE(menu[3].find("[Online Query Builder]"), std::string::npos);
  EXPECT_NE(menu[5].find("Build a new Query"), std::string::npos);
  EXPECT_NE(menu[15].find("Quit"), std::string::npos);
  EXPECT_NE(menu[17].find("No Query Active"), std::string::npos);
  const auto& fields = s.shots[1];
  EXPECT_NE(fields[7].find("[Database Field List]"), std::string::npos);
  EXPECT_NE(fields[8].find("< Deleted? >"), std::string::npos);
  EXPECT_NE(fields[21].find("ENTER to select"), std::string::npos);
  EXPECT_NE(s.shots[2][11].find("Extend field NAME with EXPRESSION BUILDER ?"), std::string::npos);
  const auto& ops = s.shots[3];
  EXPECT_NE(ops[7].find("=   (EXACTLY EQUAL TO)"), std::string::npos);
  EXPECT_NE(ops[16].find("S   (IS SIMILIAR TO)"), std::string::npos);
  EXPECT_NE(ops[18].find("E   (ENDS WITH)"), std::string::npos);
}

// On one thread, and on several (a table counted as large enough).
TEST(Query, CountShowsTheMatches) {
  for (uint32_t from : {100000u, 2u}) {
    CommandFixture fx("C{F10}{Enter}Q");
    fx.areas().setParallelFrom(from);
    fx.areas().setScanThreads(3);
    Shots s(fx);
    EXPECT_EQ(runQuery(fx, "(QTY>=1)"), "(QTY>=1)");
    ASSERT_EQ(s.shots.size(), 1u);
    EXPECT_NE(s.shots[0][18].find("[Count matches for Query:]"), std::string::npos);
    EXPECT_NE(s.shots[0][20].find("3 records counted"), std::string::npos) << from;
    EXPECT_NE(s.shots[0][21].find("2 matches found"), std::string::npos) << from;
    EXPECT_NE(s.shots[0][22].find("Press a key"), std::string::npos);
  }
}

TEST(Query, EscStopsALongCountAndKeysTypedAheadWait) {
  // Esc typed ahead stops the count at the first look at the keyboard; any
  // other key typed ahead is left for what follows the count.
  std::vector<tltest::Row> many(9000, tltest::Row{"X", 2});
  for (auto [keys, shown] : {std::pair{"C{Esc}{F10}{Enter}Q", "User aborted process"},
                             std::pair{"C{F10}{Enter}Q", "9000 matches found"}}) {
    CommandFixture fx(keys);
    Shots s(fx);
    tltest::makeTable(fx, "T", many);
    fx.setVar("QUERY_EXP", Value::chr("(QTY>1)"));
    EXPECT_EQ(query(fx.rt()), "(QTY>1)");
    ASSERT_EQ(s.shots.size(), 1u) << keys;
    bool seen = false;
    for (const std::string& r : s.shots[0]) seen |= r.find(shown) != std::string::npos;
    EXPECT_TRUE(seen) << keys;
  }
}

TEST(Query, CountOfAQueryThatFailsOnARecordShowsAMessage) {
  // Valid on the first record, a type mismatch on the second; the same on
  // several threads (which give up and leave the count to one).
  for (uint32_t from : {100000u, 2u}) {
    CommandFixture fx("C{F10}{Enter}Q");
    fx.areas().setParallelFrom(from);
    fx.areas().setScanThreads(3);
    Shots s(fx);
    EXPECT_EQ(runQuery(fx, "IIF(QTY=5, .T., 'x')"), "IIF(QTY=5, .T., 'x')");
    ASSERT_EQ(s.shots.size(), 1u);
    bool shown = false;
    for (const std::string& r : s.shots[0])
      shown |= r.find("That query doesn't seem to match this database") != std::string::npos;
    EXPECT_TRUE(shown) << from;
  }
}

// A memo file found damaged while the count reads it: the message names the
// file and does not blame the query.
TEST(Query, CountOverADamagedMemoFileNamesTheFile) {
  CommandFixture fx("C{F10}{Enter}Q");
  Shots s(fx);
  tltest::makeTable(fx, "T", kRows);
  fx.areas().closeAll();
  fx.write("T.DBT", fx.read("T.DBT").substr(0, 512));  // PKZIP's memo block is gone
  fx.areas().use("T.DBF");
  fx.setVar("QUERY_EXP", Value::chr("'note' $ NOTES"));
  EXPECT_EQ(query(fx.rt()), "'note' $ NOTES");
  ASSERT_EQ(s.shots.size(), 1u);
  std::string shown;
  for (const std::string& r : s.shots[0]) shown += r + "\n";
  EXPECT_NE(shown.find("T.DBT is damaged and cannot be read:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("memo file corrupted"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("That query doesn't seem to match this database"), std::string::npos)
      << shown;
}

TEST(Query, ViewerStepsThroughTheMatches) {
  CommandFixture fx("V{F10}V{F10}{Esc}N{F10}N{F10}{Enter}Q");
  Shots s(fx);
  runQuery(fx, "(QTY>=1)");
  ASSERT_EQ(s.shots.size(), 4u);
  // The memo, read-only, over the whole height.
  EXPECT_NE(s.shots[1][0].find("[VIEWING MEMO FIELD: NOTES Press ESCAPE when done]"),
            std::string::npos);
  EXPECT_NE(s.shots[1][1].find("a note"), std::string::npos);
  s.shots.erase(s.shots.begin() + 1);
  EXPECT_NE(s.shots[0][3].find("RECORD 1 ]"), std::string::npos);
  EXPECT_NE(s.shots[0][5].find("NAME                 PKZIP.ZIP"), std::string::npos);
  EXPECT_NE(s.shots[0][9].find("NOTES                (MEMO FIELD)"), std::string::npos);
  EXPECT_NE(s.shots[0][20].find("(V)iew Memo"), std::string::npos);
  EXPECT_NE(s.shots[1][3].find("RECORD 2 ]"), std::string::npos);
  bool noMore = false;
  for (const std::string& r : s.shots[2]) noMore |= r.find("No more matches") != std::string::npos;
  EXPECT_TRUE(noMore);
}

TEST(Query, SaveOverwriteAndRestoreAcrossRuns) {
  CommandFixture fx("Smine{Enter}SMINE{Enter}{Enter}Q");
  EXPECT_EQ(runQuery(fx, "(QTY>1)"), "(QTY>1)");
  fx.areas().closeAll();
  ASSERT_TRUE(fx.has("QUERIES.DBF"));
  {
    xbase::WorkArea& wa = fx.areas().current();
    fx.areas().use("QUERIES.DBF");
    ASSERT_EQ(wa.lastrec(), 1u);  // saved twice, overwritten once
    EXPECT_EQ(wa.get("DBF").str(), "T           ");
    EXPECT_EQ(trimRight(wa.get("DES").str()), "MINE");
    EXPECT_EQ(trimRight(wa.get("FQUERY").str()), "(QTY>1)");
    // A query of another table, and one that no longer fits this table.
    wa.appendBlank();
    wa.put("DBF", Value::chr("OTHER"));
    wa.put("DES", Value::chr("ELSEWHERE"));
    wa.put("FQUERY", Value::chr("(FNAME='X')"));
    wa.appendBlank();
    wa.put("DBF", Value::chr("t"));
    wa.put("DES", Value::chr("BROKEN"));
    wa.put("FQUERY", Value::chr("(FNAME='X'"));
    fx.areas().closeAll();
  }
  // Restore lists only this table's queries, sorted: BROKEN, MINE.
  CommandFixture again;
  again.feed("R{F10}{Down}{Enter}Q");
  Shots s(again);
  tltest::makeTable(again, "T", kRows);
  // the same directory: copy the stored queries over
  again.write("QUERIES.DBF", fx.read("QUERIES.DBF"));
  again.setVar("QUERY_EXP", Value::chr(""));
  EXPECT_EQ(query(again.rt()), "(QTY>1)");
  ASSERT_EQ(s.shots.size(), 1u);
  std::string all;
  for (const std::string& r : s.shots[0]) all += r + "\n";
  EXPECT_NE(all.find("[Select Query]"), std::string::npos);
  EXPECT_EQ(all.find("ELSEWHERE"), std::string::npos);
  EXPECT_LT(all.find("BROKEN"), all.find("MINE"));
  // The broken one is refused and the expression stays.
  CommandFixture third("R{Enter}{F10}{Enter}Q");
  Shots t(third);
  tltest::makeTable(third, "T", kRows);
  third.write("QUERIES.DBF", fx.read("QUERIES.DBF"));
  third.setVar("QUERY_EXP", Value::chr("(QTY=0)"));
  EXPECT_EQ(query(third.rt()), "(QTY=0)");
  ASSERT_EQ(t.shots.size(), 1u);
  bool refused = false;
  for (const std::string& r : t.shots[0])
    refused |= r.find("That query doesn't seem to match this database") != std::string::npos;
  EXPECT_TRUE(refused);
}

TEST(Query, DeleteStoredQueriesTagsAndPacks) {
  CommandFixture fx("Sone{Enter}Stwo{Enter}D {Esc}{Enter}{Enter}Q");
  runQuery(fx, "(QTY>1)");
  fx.areas().closeAll();
  fx.areas().use("QUERIES.DBF");
  ASSERT_EQ(fx.areas().current().lastrec(), 1u);
  EXPECT_EQ(trimRight(fx.areas().current().get("DES").str()), "TWO");
}

TEST(Query, LongAliasesAreComparedCutToTwelve) {
  CommandFixture fx("Smine{Enter}Q");
  tltest::makeTable(fx, "LONGTABLENAME1", kRows);
  const std::string alias = fx.areas().current().alias();
  ASSERT_GT(alias.size(), 12u);
  fx.setVar("QUERY_EXP", Value::chr("(QTY>1)"));
  query(fx.rt());
  // Stored under the alias cut to the field's twelve characters, and found
  // again by the same cut when restoring.
  fx.feed("R{Enter}Q");
  fx.setVar("QUERY_EXP", Value::chr(""));
  EXPECT_EQ(query(fx.rt()), "(QTY>1)");
  fx.areas().select(1);
  fx.areas().closeCurrent();
  fx.areas().use("QUERIES.DBF");
  EXPECT_EQ(trimRight(fx.areas().current().get("DBF").str()), alias.substr(0, 12));
}

TEST(Query, StoredQueriesOpenInOtherReaders) {
  const std::string python =
      std::getenv("TL_PYTHON") ? std::getenv("TL_PYTHON") : "/usr/bin/python3";
  if (std::system((python + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 with dbfread is not installed";
  CommandFixture fx("Sbig files{Enter}Q");
  runQuery(fx, "(QTY>1).AND.(NAME='A\"B')");
  fx.areas().closeAll();
  const std::string out = fx.path("out.txt");
  const std::string cmd = python +
                          " -c \"import dbfread; [print(r['DBF'], r['DES'], r['FQUERY'], sep='|') "
                          "for r in dbfread.DBF('" +
                          fx.path("QUERIES.DBF") + "')]\" > " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(fx.read("out.txt"), "T|BIG FILES|(QTY>1).AND.(NAME='A\"B')\n");
}

TEST(Query, MissingStoreAndEditedTexts) {
  struct Case {
    const char* keys;
    const char* before;
    const char* want;
    const char* shown;  // a text on the screen at F10, or empty
  } cases[] = {
      {"R{F10}{Enter}Q", "", "", "No saved queries found in this directory- (file QUERIES.DBF)"},
      {"D{F10}{Enter}Q", "", "", "No QUERIES.DBF found."},
      {"E{Ctrl-Y}(QTY=0){Enter}{Enter}Q", "(QTY>1)", "(QTY=0)", ""},
      {"E{Ctrl-Y}QTY{Enter}{Enter}{F10}{Enter}Q", "(QTY>1)", "(QTY>1)",
       "Or an invalid expression has been used"},
      {"E{Ctrl-Y}(QTY=0){Enter}{Down}{Enter}Q", "(QTY>1)", "(QTY>1)", ""},  // "Save ?" answered NO
      {"W{F10}{Enter}Q", "(QTY>1)", "(QTY>1)", "(QTY>1)"},
      {"ZQ", "(QTY>1)", "", ""},
  };
  for (const Case& c : cases) {
    CommandFixture fx(c.keys);
    Shots s(fx);
    EXPECT_EQ(runQuery(fx, c.before), c.want) << c.keys;
    if (*c.shown) {
      ASSERT_EQ(s.shots.size(), 1u) << c.keys;
      bool seen = false;
      for (const std::string& r : s.shots[0]) seen |= r.find(c.shown) != std::string::npos;
      EXPECT_TRUE(seen) << c.keys;
    }
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Random walks over the builder's menus on awkward tables: every walk ends
// in a return or with the keys run out, never in an error or a crash, and a
// query it leaves is a condition that evaluates on the table.
TEST(Query, RandomKeysNeverEndTheProgramNorLeaveABadQuery) {
  const char* vocab[] = {"B",       "A",       "C",       "Z",        "S",      "R",      "D",
                         "W",       "E",       "V",       "Q",        "N",      "P",      "Y",
                         "T",       "{Enter}", "{Enter}", "{Esc}",    "{Down}", "{Down}", "{Up}",
                         "{Right}", "{Left}",  "$",       "?",        "!",      "<",      ">",
                         "x",       "1",       "0",       "{Ctrl-Y}", "ab\"c",  "'",      "[",
                         ";",       "*"};
  enum Kind { Normal, Empty, AllMarked };
  std::mt19937 g(2026);
  for (Kind kind : {Normal, Empty, AllMarked}) {
    for (int walk = 0; walk < 25; ++walk) {
      std::string keys;
      for (int i = 0; i < 60; ++i) keys += vocab[g() % (sizeof vocab / sizeof *vocab)];
      for (int i = 0; i < 12; ++i) keys += "{Esc}Q";
      CommandFixture fx(keys);
      tltest::makeTable(fx, "T", kind == Empty ? std::vector<tltest::Row>{} : kRows);
      if (kind == AllMarked)
        for (uint32_t r = 1; r <= 3; ++r) {
          fx.areas().current().go(r);
          fx.areas().current().deleteRecord();
        }
      fx.setVar("QUERY_EXP", Value::chr(""));
      std::string q;
      try {
        q = query(fx.rt());
      } catch (const xbase::ScriptExhausted&) {
        q = fx.rt().vars->find("QUERY_EXP")->str();
      }
      fx.areas().select(1);
      fx.areas().current().goTop();
      if (!q.empty()) {
        EXPECT_TRUE(queryFits(fx.rt(), q)) << q << "\n" << keys;
      }
      EXPECT_LE(q.size(), kQueryLimit) << keys;
    }
  }
}

}  // namespace
}  // namespace tl
