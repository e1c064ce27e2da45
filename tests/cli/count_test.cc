/*
 * Runs the count subcommand over a small loaded table and checks the number it prints, its exit
 * status and its error text. The fixture loads three listing lines into L before a test body
 * starts. One test then varies the query, the scan threading and a deletion mark; the other feeds
 * it wrong arguments and damaged tables.
 */
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"

namespace {

using tltest::CliFixture;

class CountCommand : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    write("A.TXT",
          "ONE.ZIP        100 01-02-93 first archive\r\n"
          "TWO.ZIP        200 01-03-93 second archive\r\n"
          "GAME.EXE      3000 02-03-94 a game\r\n");
    // A fatal failure here also keeps the test body from running, so no count is checked against a
    // table that failed to load.
    ASSERT_EQ(run({"load", "A.TXT", "--db", "L", "--ext", "ZIP,EXE", "--rate", "2400", "--layout",
                   "fixed"})
                  .status,
              0);
  }
};

TEST_F(CountCommand, CountsWhatTheQuerySelects) {
  struct Case {
    std::string query;
    int status;
    std::string out;
  } cases[] = {
      {"\"ZIP\" $ FNAME", 0, "2\n"},
      {"VAL(SIZE) > 150", 0, "2\n"},
      {"DATE >= CTOD(\"01/01/94\")", 0, "1\n"},
      {"\"archive\" $ COMMENTS .AND. \"TWO\" $ FNAME", 0, "1\n"},
      {"FNAME = \"NONE\"", 1, "0\n"},
      {".T.", 0, "3\n"},
  };
  // On one thread, and on several (a table counted as large enough); the
  // record marked for deletion is left out either way.
  ASSERT_EQ(run({"count", "L", "--query", ".T."}).out, "3\n");
  // With three records, a threshold of 100000 is out of reach and one of 2 is met.
  for (uint32_t from : {100000u, 2u}) {
    rt().areas->setParallelFrom(from);
    rt().areas->setScanThreads(3);
    for (const Case& c : cases) {
      const auto r = run({"count", "L", "--query", c.query});
      EXPECT_EQ(r.status, c.status) << c.query << r.err;
      EXPECT_EQ(r.out, c.out) << c.query << " " << from;
    }
  }
  // Record 2 is one of the two ZIP entries, so the count below drops from 2 to 1. The area is
  // closed again before the command opens the table itself.
  rt().areas->use("L");
  rt().areas->current().go(2);
  rt().areas->current().deleteRecord();
  rt().areas->closeAll();
  for (uint32_t from : {100000u, 2u}) {
    // The scan still uses the 3 threads set in the loop above.
    rt().areas->setParallelFrom(from);
    EXPECT_EQ(run({"count", "L", "--query", "\"ZIP\" $ FNAME"}).out, "1\n") << from;
  }
}

TEST_F(CountCommand, RefusesBadQueriesAndTables) {
  write("BAD.DBF", "this is no table at all, not even its header");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"count", "L", "--query", "FNAME +"}, 1, "is not a valid expression"},
      {{"count", "L", "--query", "FNAME"}, 1, "is not a logical expression"},
      {{"count", "L", "--query", "NOSUCH = 1"}, 1, "the query 'NOSUCH = 1'"},
      {{"count", "L"}, 2, "--query EXPR is needed"},
      {{"count", "--query", ".T."}, 2, "one database NAME is needed"},
      {{"count", "NONE", "--query", ".T."}, 1, "no database NONE.DBF in this directory"},
      {{"count", "BAD", "--query", ".T."}, 1, "cannot open BAD.DBF"},
  };
  for (const Case& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // The memo file gone: the table is refused, not read half.
  std::filesystem::remove(dir() / "L.dbt");
  // Both spellings are removed because file names may be case-sensitive; removing a missing file
  // is no error. This comes last, since the cases above need L whole.
  std::filesystem::remove(dir() / "L.DBT");
  const auto r = run({"count", "L", "--query", ".T."});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("memo file"), std::string::npos) << r.err;
}

}  // namespace
