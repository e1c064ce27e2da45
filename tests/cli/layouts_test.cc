// Whole listings of the free layouts through `tollery load --layout auto`:
// small hand-written listings with the untidy parts real ones have, read
// record by record and memo by memo, and the real listings of the shared
// folder, which must keep every entry they give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace {

using tltest::CliFixture;

class ListingLayouts : public CliFixture {
 protected:
  // Loads `listing` (a copy of the fixture under the name given) into a
  // new database and gives its records as FNAME|SIZE|DATE|COMMENTS|NOTES,
  // the size without its padding, the date as yyyy-mm-dd, the memo's line
  // ends as " / ".
  std::vector<std::string> loaded(const std::string& bytes, const std::string& name) {
    write(name, bytes);
    const auto r = run({"load", name, "--db", "L", "--rate", "2400", "--layout", "auto"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    for (const auto& row : table("L.dbf")) {
      std::string size = row[1];
      size.erase(0, size.find_first_not_of(' '));
      std::string date;
      if (!row[2].empty() && row[2] != "0") {
        int y, m, d;
        xbase::ymdFromDay(std::stol(row[2]), y, m, d);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        date = buf;
      }
      std::string notes = row[7];
      for (size_t p; (p = notes.find("\r\n")) != std::string::npos;) notes.replace(p, 2, " / ");
      out.push_back(row[0] + "|" + size + "|" + date + "|" + row[3] + "|" + notes);
    }
    std::filesystem::remove(dir() / "L.dbf");
    std::filesystem::remove(dir() / "L.dbt");
    std::filesystem::remove(dir() / "L.NTX");
    return out;
  }
};

// Each listing read as a person reads it: banners, headings, rules, page
// breaks and totals are no records; every entry is one, with its size and
// date; every continuation line is in NOTES.
TEST_F(ListingLayouts, HandWrittenListingsReadAsTheirEntries) {
  struct Case {
    const char* fixture;
    const char* loadAs;
    std::vector<std::string> records;
  } cases[] = {
      // A box-drawn banner, capital column headings over a rule of equal
      // signs, "|" continuations, a page break glued to the page heading,
      // an area title in capitals, an offline file, code page 437 text, a
      // name without extension, a total line, CR LF and a Ctrl-Z at the end.
      {"BOXED.TXT",
       "RUSTY3.DIR",
       {"WAVTERM3.ZIP|312456|1993-03-15|WaveTerm 3.0 terminal program, the|"
        "shareware release with the script / compiler and host mode.",
        "PKX204.EXE|202574|1993-02-01|Self-extracting archiver 2.04|",
        "UNPAK241.ZIP|26114|1992-10-11|Unpacker source in C|Compiles with any K&R compiler.",
        "ZDRV0920.ZIP|||Offline Zmodem driver (ask the sysop to mount it)|",
        "GIFVU12.ZIP|88001|1992-11-30|GIF viewer \x96 256 colours, 640\xd7"
        "480|",
        "MAZE.EXE|9216|1991-07-04||", "README|870|1991-07-04|Read me first!|"}},
      // FILES.BBS without sizes or dates: lone CR line ends, comment lines,
      // a tab after a name, "|" at the margin and after two blanks, upload
      // counters, an entry whose description is on the next line, one
      // without any, a description that begins with a number, a last line
      // with no line end.
      {"PLAIN.TXT",
       "FILES.BBS",
       {"ANSICLR.COM|||Clears the screen in colour [0]|",
        "DISKCAT.ZIP|||Disk cataloguer, keeps a database of all your|"
        "floppies, with search by name and date.",
        "HEXED20.ZIP|||Hex editor v2.0 (12)|Needs 512K and DOS 3.3 or later. / Mouse optional.",
        "LOWER.ZIP|||Lower-cases file names|Lower-cases file names", "EMPTY.ZIP||||",
        "BATUTIL|||Batch file utilities (3)|", "GAME.ZIP|||3 levels of fun|",
        "UUDE.ZIP|||uuencode/uudecode pair|"}},
      // Line feeds only: area headings between rules, sizes in K, M, KB and
      // "Bytes", dates as d Mon yy, yy-mm-dd, m-d-yy, yyyy-mm-dd, mm/dd/yy
      // before the size and dd.mm.yy, a tab-indented continuation, rules
      // inside and below a description, a CP/M name padded to eight
      // columns, a long name, an offline file.
      {"NEWFILES.TXT",
       "NEWFILES.TXT",
       {"SPACEWAR.ZIP|122880|1994-01-12|Space battle for two players|Supports joysticks.",
        "CHESS4.ZIP|1258291|1994-02-03|Chess with an opening book|",
        "TETRIX.ZIP|12345|1994-02-11|Falling blocks|",
        "STARTREK.ZIP|98765|1991-07-04|[12] Trek game|"
        "----------------------------- / Registered version has more ships.",
        "HISTORY.TXT|46080|1994-03-01|History of a club|",
        "OLDFILE.ARC|12345|1988-01-05|Date before size|", "STAT.COM|4096||CP/M status|",
        "Club_Newslet|12288|1994-03-14|Long name|Club_Newsletter_Spring.txt",
        "ANSI.ZIP|||[offline] ANSI art pack|"}},
      // Every entry indented by two blanks, its continuation lines by
      // five, dates with the month's name first, a centred banner.
      {"INDENTED.TXT",
       "UTILS.LST",
       {"QEDIT30.ZIP|98304|1994-01-12|Quick editor 3.0|Macros, windows, undo.",
        "DU.COM|8192|1994-02-03|Disk usage|",
        "MENUGEN.ZIP|45056|1994-02-28|Builds menus for the board|"
        "Builds menus for the board / from a text file.",
        "XREF.ZIP|12288|1994-03-01|Cross reference|See also XREF2.ZIP below.",
        "XREF2.ZIP|16384|1994-03-02|Cross reference 2|"}},
      // A byte order mark, the day before the month (shown by 25/12/93 and
      // 13-01-94, so 05/06/93 is the fifth of June), sizes in KB apart,
      // thousands points, a decimal comma, code page 437 letters.
      {"EUROPE.TXT",
       "DATEIEN.TXT",
       {"KALENDER.ZIP|122880|1993-12-25|Kalender f\x81r 1994|mit Feiertagen",
        "PACKER.ZIP|90112|1993-06-05|Packprogramm|",
        "UHR.COM|2048|1994-02-01|Uhr im Bildschirmeck|",
        "SPIEL.ZIP|1572864|1994-01-13|Ein Spiel|"}},
      // Descriptions that go on below a page break and the page heading
      // (after a blank line, the column headings or a rule), a page break
      // at the end of an entry's line, an area title below the heading
      // that ends the entry above.
      {"PAGED.TXT",
       "HARBOUR.LST",
       {"TIDES12.ZIP|34567|1993-04-02|Tide tables for the coast, with a|"
        "printer driver and the phases of / the moon for 1993 to 1999.",
        "KNOTS.ZIP|12000|1993-04-03|Knots and splices|illustrated in ASCII",
        "NETS.ZIP|8800|1993-04-04|Net mending|needs CGA", "ANCHOR.ZIP|4000|1993-04-05|Anchors|"}},
      // A FILES.BBS without sizes, its names in lower case: area titles in
      // capitals alone between blank lines or rules are no records,
      // lower-case names without extension are.
      {"AREAS.TXT",
       "FILES.BBS",
       {"ansicolr.com|||Clears the screen in colour|", "readme|||Read this first|",
        "diskcat.zip|||Disk cataloguer|with search by name", "wintop.zip|||Task list for Windows|",
        "makefile|||Builds wintop from its sources|", "go.bat|||Starts the menu|"}},
      // DESCRIPT.ION: quoted long names (kept whole in NOTES), names
      // without extension, entries without a description, code page 437.
      {"DESCRIPT.TXT",
       "DESCRIPT.ION",
       {"Annual Repor|||The annual report, draft 3|Annual Report 1995.doc",
        "README.TXT|||Read this first|", "SETUP.EXE||||",
        "My Letters|||letters to Gr\x84"
        "fin|",
        "MAKEFILE|||builds everything|", "budget 96.xl||||budget 96.xls"}},
      // The same DESCRIPT.ION under another name, recognised by its lines.
      {"DESCRIPT.TXT",
       "NOTES.TXT",
       {"Annual Repor|||The annual report, draft 3|Annual Report 1995.doc",
        "README.TXT|||Read this first|", "SETUP.EXE||||",
        "My Letters|||letters to Gr\x84"
        "fin|",
        "MAKEFILE|||builds everything|", "budget 96.xl||||budget 96.xls"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto got =
        loaded(source(std::string("tests/import/fixtures/layouts/") + c.fixture), c.loadAs);
    EXPECT_EQ(got, c.records);
  }
}

// The shared real listings keep every entry, and the text of a description
// below a rule line is no longer lost.
TEST_F(ListingLayouts, SharedListingsKeepEveryEntry) {
  const std::string shared = std::string(TL_SHARED_DIR) + "/bbs-listings/";
  if (!std::ifstream(shared + "README.md").good()) GTEST_SKIP() << "no shared listings";
  struct Case {
    const char* file;
    size_t records;
    const char* name;   // a record of it
    const char* notes;  // text its NOTES holds
  } cases[] = {
      {"walnut-cpm_00-INDEX.TXT", 19840, "", ""},
      {"BFDS_FILES.BBS", 842, "almdn102.zip", "+ DOS based alarm clock"},
      {"walnut-cpm_STARLET_GENIENEC_CPMNOV01.LST", 4022, "MBAS/XR.BQS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(shared + c.file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto rows = loaded(bytes, "LISTING.TXT");
    EXPECT_EQ(rows.size(), c.records);
    if (*c.name == 0) continue;
    bool found = false;
    for (const std::string& r : rows) {
      if (r.compare(0, std::strlen(c.name) + 1, std::string(c.name) + "|") != 0) continue;
      found = true;
      EXPECT_NE(r.find(c.notes), std::string::npos) << r;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

}  // namespace
