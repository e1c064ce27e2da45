/*
 * Runs the load command from end to end: a test writes listings into the fixture's folder, passes
 * an argument list to run(), and looks at the status, the output and the files left behind. Where
 * the right result is itself a table or an index, a second one is made by calling the library
 * through rt().areas, and the two are compared. Those comparisons come after closeAll, once
 * neither file is open in a work area any more. The later suite covers how the automatic layout
 * turns varied listings into fields.
 */
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "import/loadin.h"
#include "lists/blddbf.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "xbase/dbf/workarea.h"

namespace {

using tltest::CliFixture;

class LoadCommand : public CliFixture {};

// The rate and the category are given as a user types them. The reference table below is made with
// the codes they must turn into, 240 for 2400 and UTILS for utils, so this list and those codes
// have to be changed together.
const std::vector<std::string> kLoad = {"load",        "SAMPLE.TXT", "--db",     "ALL",   "--ext",
                                        "ZIP,EXE,DOC", "--rate",     "2400",     "--bbs", "LH",
                                        "--category",  "utils",      "--layout", "fixed"};

// --layout fixed gives the menu's records: the same two passes of the
// menu's load over the same listing give the same rows.
TEST_F(LoadCommand, FixedLayoutGivesTheMenusRecords) {
  write("SAMPLE.TXT", source("samples/SAMPLE.TXT"));
  const auto r = run(kLoad);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ALL.dbf: 15 records from 1 listing\n");

  xbase::WorkAreas& areas = *rt().areas;
  // Staging and list tables sit in two different areas, because the second pass reads one while it
  // writes the other. Each select must come before its bldDbf, as the new table is then reached
  // through areas.current().
  areas.select(tl::kStagingArea);
  ASSERT_TRUE(tl::bldDbf(areas, "STAGE.DBF", std::string_view(tl::kStagingFieldList)));
  // The extension list is written out in the form the pass takes: each extension from --ext once
  // bare and once with its dot, set off by blanks.
  const auto staged =
      tl::stageListing(rt(), areas.current(), "SAMPLE.TXT", " ZIP .ZIP EXE .EXE DOC .DOC ");
  ASSERT_TRUE(staged.status.isOk());
  areas.select(tl::kListArea);
  ASSERT_TRUE(tl::bldDbf(areas, "MENU.DBF", std::string_view(tl::kLoadFieldList)));
  tl::LoadCodes codes{"LH", "UTILS", 240};
  tl::convertStaged(areas.area(tl::kStagingArea), areas.current(), codes);
  // Closes both tables first, so that MENU.DBF is no longer open for writing when it is read by
  // name.
  areas.closeAll();
  EXPECT_EQ(table("ALL.dbf"), table("MENU.DBF"));
  // The default index was built, and orders by FNAME.
  EXPECT_TRUE(std::filesystem::exists(dir() / "ALL.NTX"));
}

TEST_F(LoadCommand, ManyListingsAppendAndTheIndex) {
  // The names are chosen so that the order of loading and the order of the index differ, which
  // lets the test tell record order from key order.
  write("A.TXT", "ONE.ZIP        100 01-02-93 first\r\nTWO.ZIP        200 01-03-93 second\r\n");
  write("B.TXT", "THREE.ZIP      300 01-04-93 third\r\n");
  // B.TXT is named first, so its one entry becomes the first record: listings are loaded in the
  // order of the command line, not by name.
  auto r = run({"load", "B.TXT", "A.TXT", "--db", "L", "--ext", "zip", "--rate", "9600", "--layout",
                "fixed"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "L.dbf: 3 records from 2 listings\n");
  // Adds the two entries of A.TXT a second time: 3 + 2 gives 5 records, and the names already
  // there are kept as duplicates.
  r = run({"load", "A.TXT", "--db", "L", "--ext", "zip", "--rate", "9600", "--layout", "fixed",
           "--append"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = table("L.dbf");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "THREE.ZIP");
  EXPECT_EQ(rows[4][0], "TWO.ZIP");
  // In the order of the default index.
  rt().areas->use("L.dbf");
  // With the index set, goTop and skip follow the keys instead of the record numbers. The appended
  // records must therefore be in L.NTX too, or the walk would miss them.
  rt().areas->current().setIndex({"L.NTX"});
  std::vector<std::string> names;
  xbase::WorkArea& wa = rt().areas->current();
  // FNAME comes back padded with blanks. Nine characters hold the longest name here, THREE.ZIP,
  // and leave two blanks on ONE.ZIP and TWO.ZIP.
  for (wa.goTop(); !wa.eof(); wa.skip()) names.push_back(wa.get(0).str().substr(0, 9));
  EXPECT_EQ(names, (std::vector<std::string>{"ONE.ZIP  ", "ONE.ZIP  ", "THREE.ZIP", "TWO.ZIP  ",
                                             "TWO.ZIP  "}));
}

// Refusals: a message on stderr, status 1 or 2, and no file left behind.
TEST_F(LoadCommand, RefusalsLeaveNothing) {
  write("A.TXT", "ONE.ZIP        100 01-02-93 first\r\n");
  // The control bytes come ahead of a line that has a file name in it, so the refusal has to come
  // from the bytes and not from a lack of entries.
  write("JUNK.TXT", std::string("\x01\x02\x03\x04junk\x08\x05", 10) + "ONE.ZIP 1 2\n");
  write("PROSE.TXT", "Nothing but words here.\r\n");
  // A folder under a listing's name: the path exists, yet there is nothing to read as text.
  std::filesystem::create_directory(dir() / "SUB.TXT");
  // Status 2 goes with a command line that is wrong in itself, status 1 with what is found on disk
  // once the arguments are accepted. The err text is only a part of the message, looked up with
  // find.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"load", "--db", "X", "--ext", "ZIP", "--rate", "2400"}, 2, "no listing given"},
      {{"load", "A.TXT", "--ext", "ZIP", "--rate", "2400"}, 2, "--db NAME is needed"},
      {{"load", "A.TXT", "--db", "X", "--ext", "ZIP"}, 2, "--rate BPS is needed"},
      {{"load", "A.TXT", "--db", "X", "--ext", "ZIP", "--rate", "300"}, 2, "--rate: '300'"},
      {{"load", "A.TXT", "--db", "X", "--layout", "fixed", "--rate", "2400"}, 2, "--ext is needed"},
      {{"load", "A.TXT", "--db", "X", "--ext", "ZIPS", "--rate", "2400"}, 2, "longer than three"},
      {{"load", "A.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400", "--layout", "csv"},
       2,
       "--layout: 'csv'"},
      {{"load", "A.TXT", "--db", "../X", "--ext", "ZIP", "--rate", "2400"}, 2, "without a folder"},
      {{"load", "A.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400", "--bbs", "ABC"},
       2,
       "at most two"},
      {{"load", "A.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400", "--colour"},
       2,
       "unknown option --colour"},
      {{"load", "NONE.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400"},
       1,
       "cannot read NONE.TXT"},
      {{"load", "SUB.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400"}, 1, "is a directory"},
      {{"load", "A.TXT", "JUNK.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400"},
       1,
       "Non-Text File"},
      {{"load", "PROSE.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400", "--layout", "fixed"},
       1,
       "No Text Lines Were Found Containing Program Names"},
      {{"load", "A.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400", "--append"},
       1,
       "no database X.dbf to append to"},
  };
  // Taken after the listings are written and before the first run. Comparing after each case pins
  // a stray file on the case that left it.
  const auto before = files();
  for (const Case& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files(), before) << r.err;
  }
  // An existing database is not loaded over.
  ASSERT_EQ(run({"load", "A.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400"}).status, 0);
  // The bytes are kept, not a record count: loading the same listing over the table would give the
  // same count again.
  const std::string old = read("X.dbf");
  const auto r = run({"load", "A.TXT", "--db", "X", "--ext", "ZIP", "--rate", "2400"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("database X.dbf already exists (--append adds to it)"), std::string::npos);
  EXPECT_EQ(read("X.dbf"), old);
}

// The default index a load gives is built from the records as the load
// writes them (and, for --append, those the table held); it is the file the
// menu's index build writes from the table, whether its keys fit in memory
// or are sorted in runs on disk.
TEST_F(LoadCommand, TheIndexBuiltBesideTheLoadIsTheOneBuiltFromTheTable) {
  // Names repeated out of order (ties go by record number), blank-padded
  // ones, and entries across two listings.
  std::string a, b;
  // Since 37 and 101 have no common factor, k takes all 101 values before it repeats, in a
  // scattered order: 0, 37, 74, 10 and so on. Over 300 entries each name comes up two or three
  // times. The extension depends on k alone, so a repeated number repeats the whole name, as in
  // F0.ARC or F37.ZIP.
  for (int i = 0; i < 300; ++i) {
    const int k = (i * 37) % 101;
    std::string line = "F" + std::to_string(k) + (k % 3 ? ".ZIP" : ".ARC") + "  " +
                       std::to_string(100 + i) + " 01-02-93 entry " + std::to_string(i) + "\r\n";
    (i % 2 ? a : b) += line;
  }
  write("A.TXT", a);
  write("B.TXT", b);
  // The first limit, 64 MiB, has room for all the keys. The second, 700 bytes, is far below 300
  // names of 12 characters, 3600 bytes, and so forces the sort in runs.
  for (size_t memory : {size_t(64) << 20, size_t(700)}) {
    SCOPED_TRACE(memory);
    rt().areas->setIndexBuildMemory(memory);
    // Without --append a load refuses a database that exists, so the second round would fail if
    // the first one's table were left here.
    std::filesystem::remove(dir() / "L.dbf");
    std::filesystem::remove(dir() / "L.NTX");
    const auto r = run({"load", "A.TXT", "B.TXT", "--db", "L", "--rate", "9600"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, "L.dbf: 300 records from 2 listings\n");
    rt().areas->use("L.dbf");
    tl::buildDefaultIndex(rt(), "FROMTABLE");
    rt().areas->closeAll();
    // Both files are read after closeAll. L.NTX comes from the load, FROMTABLE.NTX from the
    // finished table.
    const std::string fed = read("L.NTX"), built = read("FROMTABLE.NTX");
    // An NTX file is made of 1024-byte pages, the first of them the header. A larger size shows
    // that key pages were written, so two empty indexes can't pass as equal.
    EXPECT_GT(fed.size(), 1024u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary strings on a failure.
    EXPECT_TRUE(fed == built) << "the two index files differ";
    // An append builds it from the records there were and those it adds.
    ASSERT_EQ(run({"load", "B.TXT", "--db", "L", "--rate", "9600", "--append"}).status, 0);
    rt().areas->use("L.dbf");
    // B.TXT holds the 150 entries with even i, so the append brings 300 records to 450.
    ASSERT_EQ(rt().areas->current().lastrec(), 450u);
    tl::buildDefaultIndex(rt(), "FROMTABLE");
    rt().areas->closeAll();
    EXPECT_TRUE(read("L.NTX") == read("FROMTABLE.NTX")) << "the index after the append differs";
  }
}

TEST_F(LoadCommand, HelpAndUsage) {
  auto r = run({"load", "--help"});
  EXPECT_EQ(r.status, 0);
  // A result of 0 from rfind with position 0 means that the output starts with this text; a match
  // further in doesn't count.
  EXPECT_EQ(r.out.rfind("usage: tollery load LISTING... --db NAME", 0), 0u) << r.out;
  r = run({"frobnicate"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tollery: unknown subcommand 'frobnicate'"), std::string::npos);
  r = run({});
  EXPECT_EQ(r.status, 2);
}

}  // namespace

namespace {

using tltest::CliFixture;

class LoadLayouts : public CliFixture {};

// --layout auto: the layouts side by side, continuation lines in NOTES.
TEST_F(LoadLayouts, AutoKeepsContinuationLinesInNotes) {
  write("MIXED.TXT",
        "              THE TEST BBS - MASTER FILE LIST\r\n"
        "Area 1 - Archivers\r\n"
        "ARKIVE31.ZIP   88311 03-02-92 Ark-It archiver 3.1\r\n"
        "                              | continued: needs 256K\r\n"
        "                              | and DOS 3.0\r\n"
        "4decomp1.zip  12/15/2010 06:34 PM  13785 Bytes\r\n"
        "                                 4DECOMP.EXE v1.01 (8k)\r\n"
        "                                 decompresses batch files\r\n"
        "\r\n"
        "    A heading after a blank line\r\n"
        "NOLAN.ZIP     1 Jan 80    39958 Nolan Political Chart (same as above, but\r\n"
        "                                not compressed.)\r\n"
        "ARRAYLIB.LBR\tSubroutines for array accessing\r\n"
        "LONGDESC.ZIP 5k " +
            std::string(70, 'd') +
            "\r\n"
            "SKIPPED.TXT  100 01-01-93 not an extension asked for\r\n"
            "                                | its continuation goes with it\r\n");
  // With ZIP and LBR asked for, SKIPPED.TXT gives no record, and its continuation line must not
  // end up in the notes of LONGDESC.ZIP above it.
  const auto r = run({"load", "MIXED.TXT", "--db", "M", "--ext", "ZIP,LBR", "--rate", "2400"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = table("M.dbf");
  // FNAME SIZE DATE COMMENTS DT BBS CATALOG NOTES
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "ARKIVE31.ZIP");
  // Sizes are right-aligned in seven characters, so 88311 has two blanks before it.
  EXPECT_EQ(rows[0][1], "  88311");
  EXPECT_EQ(rows[0][3], "Ark-It archiver 3.1");
  EXPECT_EQ(rows[0][7], "continued: needs 256K\r\nand DOS 3.0");
  EXPECT_EQ(rows[1][0], "4decomp1.zip");
  EXPECT_EQ(rows[1][1], "  13785");
  // This entry has no description on its own line. The first continuation line fills COMMENTS and
  // is still kept in NOTES, which ends before the heading below the blank line.
  EXPECT_EQ(rows[1][3], "4DECOMP.EXE v1.01 (8k)");
  EXPECT_EQ(rows[1][7], "4DECOMP.EXE v1.01 (8k)\r\ndecompresses batch files");
  EXPECT_EQ(rows[2][0], "NOLAN.ZIP");
  EXPECT_EQ(rows[2][1], "  39958");
  // The description on the entry's line fits COMMENTS, so NOTES gets the continuation alone.
  EXPECT_EQ(rows[2][7], "not compressed.)");
  EXPECT_EQ(rows[3][0], "ARRAYLIB.LBR");
  EXPECT_EQ(rows[3][1], "");
  EXPECT_EQ(rows[3][7], "");
  // 5k is counted in units of 1024: 5 * 1024 = 5120.
  EXPECT_EQ(rows[4][1], "   5120");
  // COMMENTS holds 52 characters. The 70 given are cut there, and NOTES keeps the whole text so
  // that nothing is lost.
  EXPECT_EQ(rows[4][3], std::string(52, 'd'));
  EXPECT_EQ(rows[4][7], std::string(70, 'd'));
}

TEST_F(LoadLayouts, DescriptIonAndLongNames) {
  write("DESCRIPT.ION",
        "GAME.ZIP 3 levels of fun\r\n"
        "\"Quarterly Report 1993.doc\" the report\r\n");
  const auto r = run({"load", "DESCRIPT.ION", "--db", "D", "--rate", "2400"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = table("D.dbf");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "GAME.ZIP");
  EXPECT_EQ(rows[0][1], "");
  // The leading 3 belongs to the description and must not be taken for a size, which is why SIZE
  // is empty above.
  EXPECT_EQ(rows[0][3], "3 levels of fun");
  // The quoted name has 25 characters and FNAME takes 12. The cut name goes in the field and the
  // full one in NOTES.
  EXPECT_EQ(rows[1][0], "Quarterly Re");
  EXPECT_EQ(rows[1][7], "Quarterly Report 1993.doc");
}

}  // namespace
