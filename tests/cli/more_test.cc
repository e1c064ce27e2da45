/*
 * Exercises the list, export, import-csv, have and count commands on one small database, L, which
 * the fixture loads anew for every test. Its records lie in the order TWO, ONE, GAME, while its
 * index gives GAME, ONE, TWO, so an expected result shows which of the two orders a command
 * follows. Refused commands are checked by their message and by the files they must not leave.
 */
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "lists/database.h"

namespace {

using tltest::CliFixture;

class MoreCommands : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    // The bytes 82 and E9 are code page 437 characters. ONE.ZIP has a continuation line, which
    // gives one record a filled NOTES field.
    write("A.TXT",
          "TWO.ZIP        200 01-03-93 second archive\r\n"
          "ONE.ZIP        100 01-02-93 first archive \x82t\xE9\r\n"
          "                              | more about one\r\n"
          "GAME.EXE      3000 02-03-94 a game\r\n");
    ASSERT_EQ(run({"load", "A.TXT", "--db", "L", "--rate", "2400", "--bbs", "LH"}).status, 0);
  }
};

TEST_F(MoreCommands, ListPrintsColumnsInIndexOrder) {
  std::filesystem::remove(dir() / "L.NTX");  // built again, as Open Database does
  auto r = run({"list", "L", "--fields", "FNAME,SIZE,DATE,COMMENTS,NOTES"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Text comes out as UTF-8, the two bytes above as C3 A9 and CE 98. Columns are padded by
  // characters, not bytes: the description has 17 characters in 19 bytes and is still filled up to
  // 52. Dates are read month first, so 01-02-93 is 1993-01-02.
  EXPECT_EQ(
      r.out,
      "FNAME           SIZE DATE       COMMENTS                                             NOTES\n"
      "GAME.EXE        3000 1994-02-03 a game\n"
      "ONE.ZIP          100 1993-01-02 first archive \xC3\xA9t\xCE\x98"
      "                                    more about one\n"
      "TWO.ZIP          200 1993-01-03 second archive\n");
  EXPECT_TRUE(std::filesystem::exists(dir() / "L.NTX"));
  r = run({"list", "L", "--query", "\"ZIP\" $ FNAME", "--fields", "FNAME,BBS"});
  EXPECT_EQ(r.out, "FNAME        BBS\nONE.ZIP      LH\nTWO.ZIP      LH\n");
  // A query that selects no record ends with status 1.
  r = run({"list", "L", "--query", ".F."});
  EXPECT_EQ(r.status, 1);
}

// What the export writes, the import reads back into the same records.
TEST_F(MoreCommands, ImportCsvReadsTheExportBack) {
  ASSERT_EQ(run({"export", "L", "--format", "csv", "--out", "l.csv"}).status, 0);
  const auto r = run({"import-csv", "l.csv", "--db", "BACK"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "BACK.dbf: 3 records from l.csv\n");
  EXPECT_EQ(table("BACK.dbf"), table("L.dbf"));
  // Its index, built as the records were made, is the one built from the table.
  rt().areas->use("BACK.dbf");
  tl::buildDefaultIndex(rt(), "FROMTABLE");
  rt().areas->closeAll();
  EXPECT_EQ(read("BACK.NTX"), read("FROMTABLE.NTX"));
}

TEST_F(MoreCommands, ImportCsvRefusesBrokenFiles) {
  struct Case {
    std::string csv;
    std::string err;
  } cases[] = {
      {"FNAME,SIZE\r\nA.ZIP,1\r\nB.ZIP\r\n", "line 3: 1 fields, the header has 2"},
      {"FNAME,COMMENTS\r\nA.ZIP,\"never closed\r\n",
       "line 2: a quote is left open at the end of the file"},
      {"FNAME,COLOUR\r\n", "column 'COLOUR' is no field of a list database"},
      {"FNAME,DATE\r\nA.ZIP,yesterday\r\n", "line 2, DATE: 'yesterday' is not a date"},
      {"FNAME,SIZE\r\nA.ZIP,12k\r\n", "line 2, SIZE: '12k' is not a size in bytes"},
      {"FNAME\r\nNAME-LONGER-THAN-TWELVE.ZIP\r\n",
       "line 2, FNAME: 'NAME-LONGER-THAN-TWELVE.ZIP' is longer than 12"},
      {"FNAME\r\n", "No records"},
      {"", "no header row"},
  };
  const auto before = files();
  for (const Case& c : cases) {
    write("in.csv", c.csv);
    const auto r = run({"import-csv", "in.csv", "--db", "NEW"});
    EXPECT_EQ(r.status, 1) << c.csv;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir() / "NEW.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "NEW.NTX"));
  }
  // in.csv was written after the snapshot and has to go before the folder is compared with it.
  std::filesystem::remove(dir() / "in.csv");
  EXPECT_EQ(files(), before);
  // L.dbf is no CSV file, yet the message is about the existing database: that refusal comes
  // first.
  const auto r = run({"import-csv", "L.dbf", "--db", "L"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
}

TEST_F(MoreCommands, HaveComparesWithAFolder) {
  std::filesystem::create_directories(dir() / "got" / "deeper");
  // The names differ from the records in case, and one lies a folder deeper; both must still
  // match.
  write("got/one.zip", "x");
  write("got/deeper/Game.Exe", "x");
  auto r = run({"have", "L", "got"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "GAME.EXE\nONE.ZIP\n");
  r = run({"have", "L", "got", "--want", "WANT.TXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the record without a file is written, its name padded to 12 characters and ended by LF
  // and then CR.
  EXPECT_EQ(read("WANT.TXT"), "TWO.ZIP     \n\r");
  r = run({"have", "L", "got", "--mark"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 records marked for deletion\n");
  const auto rows = table("L.dbf");
  ASSERT_EQ(rows.size(), 3u);
  // The last element of a row is its deletion mark. Rows are in record order here, unlike the
  // index order printed above.
  EXPECT_EQ(rows[0].back(), "");   // TWO.ZIP kept
  EXPECT_EQ(rows[1].back(), "*");  // ONE.ZIP
  EXPECT_EQ(rows[2].back(), "*");  // GAME.EXE
  // Marked records are left out of the count even when the query takes everything.
  EXPECT_EQ(run({"count", "L", "--query", ".T."}).out, "1\n");
  r = run({"have", "L", "nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read the folder nowhere"), std::string::npos) << r.err;
  // The want list may not be written over the database, here named in another case than L.dbf.
  r = run({"have", "L", "got", "--want", "L.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a file the program keeps"), std::string::npos) << r.err;
}

}  // namespace
