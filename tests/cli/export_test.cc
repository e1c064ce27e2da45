/*
 * Checks the export subcommand in its three formats: csv, jsonl and sqlite. The fixture builds a
 * table directly through the work areas, with a deleted record between two live ones, and closes
 * it so that the command can open it afresh. The tests compare exact output bytes, read the files
 * back with Python, check column kinds over thousands of rows, and make sure that a refused export
 * leaves the directory's file names unchanged.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

#include "cli/cli_fixture.h"
#include "lists/blddbf.h"
#include "lists/layouts.h"
#include "xbase/dbf/workarea.h"

namespace {

using tltest::CliFixture;
using xbase::Value;

class ExportCommand : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    xbase::WorkAreas& a = *rt().areas;
    a.select(1);
    ASSERT_TRUE(tl::bldDbf(a, "L.DBF", std::string_view(tl::kLoadFieldList)));
    xbase::WorkArea& w = a.current();
    // Appends one record and leaves it current. A year of 0 leaves DATE blank, otherwise it is the
    // first of February; DT, BBS and CATALOG stay blank in each record.
    auto add = [&](const char* name, const char* size, int y, const std::string& comments,
                   const std::string& notes) {
      w.appendBlank();
      w.put("FNAME", Value::chr(name));
      w.put("SIZE", Value::chr(size));
      if (y) w.put("DATE", Value::date(xbase::dayFromYmd(y, 2, 1)));
      w.put("COMMENTS", Value::chr(comments));
      w.put("NOTES", Value::memo(notes));
    };
    // This record carries what an exporter can get wrong: a padded size, quotes and a comma, two
    // code page 437 letters (0x82 is e acute, 0xE9 is capital theta), and a memo with a line end
    // and a tab.
    add("PKZ204G.EXE", " 202574", 1993, "He said \"hi\", then \x82t\xE9",
        "line one\r\nline two\ttab");
    add("GONE.ZIP", "      1", 1990, "marked for deletion", "");
    // Marks the record just appended, so it has to come before the next add moves on.
    w.deleteRecord();
    add("UC2.ZIP", "", 0, "", "");
    a.closeAll();
  }
};

TEST_F(ExportCommand, CsvAndJsonLines) {
  auto r = run({"export", "L", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // GONE.ZIP is missing because it is marked deleted. Fields holding a quote, comma or line end
  // are quoted, with inner quotes doubled. The size loses its leading blank, and the two letters
  // come out as UTF-8, two bytes each.
  EXPECT_EQ(r.out,
            "FNAME,SIZE,DATE,COMMENTS,DT,BBS,CATALOG,NOTES\r\n"
            "PKZ204G.EXE,202574,1993-02-01,\"He said \"\"hi\"\", then \xC3\xA9t\xCE\x98\","
            ",,,\"line one\r\nline two\ttab\"\r\n"
            "UC2.ZIP,,,,,,,\r\n");
  // Field names are accepted in lower case but written as the table spells them. A blank date
  // becomes null, while an empty memo stays an empty string.
  r = run({"export", "L", "--format", "jsonl", "--fields", "fname,date,notes"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"FNAME\":\"PKZ204G.EXE\",\"DATE\":\"1993-02-01\",\"NOTES\":\"line one\\r\\nline two\\ttab\"}\n"
      "{\"FNAME\":\"UC2.ZIP\",\"DATE\":null,\"NOTES\":\"\"}\n");
  r = run({"export", "L", "--format", "csv", "--query", "\"UC2\" $ FNAME", "--fields", "FNAME"});
  EXPECT_EQ(r.out, "FNAME\r\nUC2.ZIP\r\n");
  // No match gives status 1, as with count, yet the heading line is still written.
  r = run({"export", "L", "--format", "csv", "--query", "FNAME = \"NONE\"", "--fields", "FNAME"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "FNAME\r\n");
}

// The files open in other programs: Python's csv and json modules and
// sqlite3 read back the values that were written.
TEST_F(ExportCommand, OtherProgramsReadTheFiles) {
  ASSERT_EQ(run({"export", "L", "--format", "csv", "--out", "l.csv"}).status, 0);
  ASSERT_EQ(run({"export", "L", "--format", "jsonl", "--out", "l.jsonl"}).status, 0);
  ASSERT_EQ(run({"export", "L", "--format", "sqlite", "--out", "l.db"}).status, 0);
  // Prints one line per format, in a shape that must come out identical. CSV has no null, so a
  // missing date from the other two is turned into an empty string. Opening the CSV with
  // newline='' keeps the CR LF inside the memo from being translated.
  const std::string script =
      "import csv, json, sqlite3, sys\n"
      "c = list(csv.DictReader(open('l.csv', newline='', encoding='utf-8')))\n"
      "j = [json.loads(l) for l in open('l.jsonl', encoding='utf-8')]\n"
      "s = sqlite3.connect('l.db').execute('select FNAME, COMMENTS, NOTES, DATE from L').fetchall()\n"
      "for rows in ([(r['FNAME'], r['COMMENTS'], r['NOTES'], r['DATE']) for r in c],\n"
      "             [(r['FNAME'], r['COMMENTS'], r['NOTES'], r['DATE'] or '') for r in j],\n"
      "             [(a, b, c_, d or '') for a, b, c_, d in s]):\n"
      "    print(repr(rows))\n";
  write("check.py", script);
  // The script opens its files by relative name, hence the cd. Its error output goes to out.txt
  // too, so a Python traceback shows up in the failure message.
  const std::string cmd = "cd '" + dir().string() + "' && /usr/bin/python3 check.py > out.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read("out.txt");
  // The backslashes are doubled because repr prints the memo's line end and tab as escapes, not as
  // raw bytes.
  const std::string want =
      "[('PKZ204G.EXE', 'He said \"hi\", then \xC3\xA9t\xCE\x98', 'line one\\r\\nline two\\ttab', "
      "'1993-02-01'), ('UC2.ZIP', '', '', '')]\n";
  EXPECT_EQ(read("out.txt"), want + want + want);
}

// Numbers, logicals and dates go to SQLite as their kinds, and a table of
// many rows arrives whole and in order (the rows are inserted in batches).
TEST_F(ExportCommand, SqliteTakesEveryRowWithItsKind) {
  xbase::WorkAreas& a = *rt().areas;
  a.select(1);
  // COUNT has no decimals and is expected as an SQLite integer; PRICE has two and is expected as a
  // real.
  ASSERT_TRUE(tl::bldDbf(a, "KINDS.DBF", "NAME,C,10:COUNT,N,6:PRICE,N,8,2:OK,L,1:WHEN,D,8:"));
  xbase::WorkArea& w = a.current();
  const int rows = 9001;
  for (int i = 1; i <= rows; ++i) {
    w.appendBlank();
    w.put("NAME", Value::chr("N" + std::to_string(i)));
    // Skipped puts leave blanks that must arrive as NULL, at a different step for each field: row
    // 3 lacks COUNT, row 5 PRICE and row 7 OK. Row 2 alone has a date.
    if (i % 3) w.put("COUNT", Value::num(i - 4500));
    // Quarters fit two decimals and are exact in binary, so the printed values compare exactly:
    // row 9001 gives 2250.25.
    if (i % 5) w.put("PRICE", Value::num(i / 4.0));
    if (i % 7) w.put("OK", Value::logic(i % 2 == 0));
    if (i == 2) w.put("WHEN", Value::date(xbase::dayFromYmd(1994, 12, 31)));
  }
  a.closeAll();
  ASSERT_EQ(run({"export", "KINDS", "--format", "sqlite", "--out", "k.db"}).status, 0);
  // The second query counts rows whose NAME differs from N plus their rowid, so 0 proves that the
  // order was kept throughout. WHEN is quoted because it is an SQL keyword.
  write("check.py",
        "import sqlite3\n"
        "db = sqlite3.connect('k.db')\n"
        "print(db.execute('select count(*), min(rowid), max(rowid) from KINDS').fetchone())\n"
        "print(db.execute(\"select count(*) from KINDS where NAME != 'N' || rowid\").fetchone())\n"
        "for r in (1, 2, 3, 5, 7, 9001):\n"
        "    print(db.execute('select NAME, COUNT, typeof(COUNT), PRICE, typeof(PRICE), OK, "
        "typeof(OK), \"WHEN\" from KINDS where rowid = ?', (r,)).fetchone())\n");
  const std::string cmd = "cd '" + dir().string() + "' && /usr/bin/python3 check.py > out.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read("out.txt");
  EXPECT_EQ(read("out.txt"),
            "(9001, 1, 9001)\n"
            "(0,)\n"
            "('N1', -4499, 'integer', 0.25, 'real', 0, 'integer', None)\n"
            "('N2', -4498, 'integer', 0.5, 'real', 1, 'integer', '1994-12-31')\n"
            "('N3', None, 'null', 0.75, 'real', 0, 'integer', None)\n"
            "('N5', -4495, 'integer', None, 'null', 0, 'integer', None)\n"
            "('N7', -4493, 'integer', 1.75, 'real', None, 'null', None)\n"
            "('N9001', 4501, 'integer', 2250.25, 'real', 0, 'integer', None)\n");
}

TEST_F(ExportCommand, RefusalsLeaveNoFile) {
  write("BAD.DBF", "no table");
  write("COLORS.MEM", "settings");
  write("OTHER.DBF", "another database");
  // The listing compared below does not descend into sub, so this case rests on the status and
  // message.
  std::filesystem::create_directories(dir() / "sub");
  write("sub/KEPT.NTX", "an index elsewhere");
  // Status 2 goes with a wrong command line, including a field the table lacks; status 1 with a
  // refused target, a bad query or a failure to open or write. Targets such as colors.mem and
  // ./l.ntx show that neither letter case nor a leading ./ gets past the check on kept files.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"export", "L"}, 2, "--format csv|jsonl|sqlite is needed"},
      {{"export", "L", "--format", "xml"}, 2, "--format: 'xml'"},
      {{"export", "L", "--format", "sqlite"}, 2, "--out FILE is needed"},
      {{"export", "L", "--format", "csv", "--fields", "FNAME,COLOUR"}, 2, "has no field COLOUR"},
      {{"export", "L", "--format", "csv", "--out", "colors.mem"}, 1, "a file the program keeps"},
      {{"export", "L", "--format", "csv", "--out", "L.DBT"}, 1, "a file the program keeps"},
      {{"export", "L", "--format", "sqlite", "--out", "./l.ntx"}, 1, "a file the program keeps"},
      {{"export", "L", "--format", "csv", "--out", "other.dbf"},
       1,
       "would replace a database file"},
      {{"export", "L", "--format", "jsonl", "--out", "sub/KEPT.NTX"},
       1,
       "would replace a database file"},
      {{"export", "L", "--format", "csv", "--query", "FNAME +", "--out", "x.csv"},
       1,
       "not a valid expression"},
      {{"export", "BAD", "--format", "csv", "--out", "x.csv"}, 1, "cannot open BAD.DBF"},
      {{"export", "L", "--format", "csv", "--out", "nodir/x.csv"}, 1, "cannot create nodir/x.csv"},
      // SQLite refuses the table itself: no scratch file is left.
      {{"export", "L", "--format", "sqlite", "--fields", "FNAME,fname", "--out", "d.db"},
       1,
       "cannot write d.db: duplicate column name"},
  };
  // Taken after the extra files are written, so that they count as part of the expected state.
  const auto before = files();
  for (const Case& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // Compares names only; an overwritten file would pass here, which is why two contents are read
    // back after the loop.
    EXPECT_EQ(files(), before);
  }
  EXPECT_EQ(read("COLORS.MEM"), "settings");
  EXPECT_EQ(read("OTHER.DBF"), "another database");
}

}  // namespace
