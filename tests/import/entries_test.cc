/*
 * Checks the reading of file listings one line at a time: which lines are entries, which carry on
 * a description, and which break a page or end its heading. parseEntry fills an Entry from a line
 * according to an EntryForm and, if given, the Columns of the listing. Those come from a
 * ColumnSurvey that has been shown lines beforehand, so the same line can be an entry in one
 * listing and a heading in another. The continuation functions divide the other lines by indent
 * and content, and continuesEntry has to agree with them.
 */
#include "import/entries.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl {
namespace {

// Day number 0 is the blank date and gives an empty string, so a case writes "" where no date is
// expected.
std::string ymd(xbase::DayNumber d) {
  if (d == 0) return "";
  int y, m, dd;
  xbase::ymdFromDay(d, y, m, dd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
  return buf;
}

// One line of every layout the free reader takes, and lines it must not take.
TEST(Entries, ProgramLinesOfTheLayouts) {
  // The four texts count only where entry is true; rows that are refused leave them empty. The
  // size is expected as a plain number of bytes in text form, and the date in the form ymd gives,
  // whatever the line itself used.
  struct Case {
    const char* line;
    bool entry;
    const char* name;
    const char* size;
    const char* date;
    const char* description;
  } cases[] = {
      // the fixed columns
      {"ARKIVE31.ZIP   88311 03-02-92 Ark-It archiver 3.1", true, "ARKIVE31.ZIP", "88311",
       "1992-03-02", "Ark-It archiver 3.1"},
      {"FOSSIL5  ZIP   41023 04-19-92 FOSSIL driver", true, "FOSSIL5.ZIP", "41023", "1992-04-19",
       "FOSSIL driver"},
      {"TINYZIP.ZIP      12K 01-05-93 Tiny unzipper", true, "TINYZIP.ZIP", "12288", "1993-01-05",
       "Tiny unzipper"},
      // FILES.BBS without size and date, with lower case and no extension
      {"BP70-OW.doc  Borland Pascal 7", true, "BP70-OW.doc", "", "", "Borland Pascal 7"},
      {"DNS          Domain Name Service", true, "DNS", "", "", "Domain Name Service"},
      // sizes in kilobytes, with "Bytes", with commas; dates before sizes
      {"510_BBS.ZIP     5k This is a list", true, "510_BBS.ZIP", "5120", "", "This is a list"},
      {"4decomp1.zip  12/15/2010 06:34 PM  13785 Bytes", true, "4decomp1.zip", "13785",
       "2010-12-15", ""},
      {"SFDOC.ZIP   5,248  05-01-91  docs", true, "SFDOC.ZIP", "5248", "1991-05-01", "docs"},
      {"NOLAN.ZIP     1 Jan 80    39958 Nolan Political Chart", true, "NOLAN.ZIP", "39958",
       "1980-01-01", "Nolan Political Chart"},
      {"RUSMEANS.ZIP 22 Jan 90     3863 Short BIO", true, "RUSMEANS.ZIP", "3863", "1990-01-22",
       "Short BIO"},
      {" VIDEOED.ZIP    57380  01/29/92  Software for video", true, "VIDEOED.ZIP", "57380",
       "1992-01-29", "Software for video"},
      {"CRASH45.ZIP  104220 12-31-94*  [00] Crash a BBS", true, "CRASH45.ZIP", "104220",
       "1994-12-31", "[00] Crash a BBS"},
      {"MYZ80102.ZIP   59392  07-23-102  emulator", true, "MYZ80102.ZIP", "59392", "2002-07-23",
       "emulator"},
      {"1-128           16189  03-24-93  copier", true, "1-128", "16189", "1993-03-24", "copier"},
      {"ISO.ZIP  100  1993-02-28  year first", true, "ISO.ZIP", "100", "1993-02-28", "year first"},
      {"BAD.ZIP  100  02-30-93  impossible date", true, "BAD.ZIP", "100", "", "impossible date"},
      // more dates: year first with two digits, day first with points, day-Mon-year
      {"TETRIX.ZIP   12345 Bytes  94-02-11  Falling blocks", true, "TETRIX.ZIP", "12345",
       "1994-02-11", "Falling blocks"},
      {"QBLAST.ZIP   45,120 05.06.93 Quick blaster", true, "QBLAST.ZIP", "45120", "1993-06-05",
       "Quick blaster"},
      {"RFC1149.TXT     3,102 01-Apr-94  Avian carrier", true, "RFC1149.TXT", "3102", "1994-04-01",
       "Avian carrier"},
      {"VERSION.ZIP  1.20.3 is out", true, "VERSION.ZIP", "", "", "1.20.3 is out"},
      {"TIMED.ZIP  100  01-02-93 12:30p  a time of day", true, "TIMED.ZIP", "100", "1993-01-02",
       "a time of day"},
      {"BAZ.ZIP  100 Jan 12 94 month first", true, "BAZ.ZIP", "100", "1994-01-12", "month first"},
      {"QUX.ZIP  100 Jan 12, 1994 with a comma", true, "QUX.ZIP", "100", "1994-01-12",
       "with a comma"},
      {"MAR.ZIP  Mar 3 versions", true, "MAR.ZIP", "", "", "Mar 3 versions"},
      {"SLASH.ZIP  12345  1993/01/02  year first", true, "SLASH.ZIP", "12345", "1993-01-02",
       "year first"},
      {"JAN.ZIP  100  January 2, 1993  the month in full", true, "JAN.ZIP", "100", "1993-01-02",
       "the month in full"},
      {"SEP.ZIP  100  2 Sept 93  four letters", true, "SEP.ZIP", "100", "1993-09-02",
       "four letters"},
      {"DEC.ZIP  100  25-December-1993  dashes", true, "DEC.ZIP", "100", "1993-12-25", "dashes"},
      {"MAYDAY.ZIP  100  Mayday 3 93  no month", true, "MAYDAY.ZIP", "100", "",
       "Mayday 3 93  no month"},
      {"EURO.ZIP  1000  31/01/93  day first, since no month 31", true, "EURO.ZIP", "1000",
       "1993-01-31", "day first, since no month 31"},
      {"\xEF\xBB\xBF"
       "BOM.ZIP  10  01-02-93  after a byte order mark",
       true, "BOM.ZIP", "10", "1993-01-02", "after a byte order mark"},
      {"\x1b[1;33mCOLOUR.ZIP\x1b[0m   12345  01-02-93  \x1b[36mCaptured in colour\x1b[0m", true,
       "COLOUR.ZIP", "12345", "1993-01-02", "Captured in colour"},
      // entries indented by two or three blanks, with a size or a date
      {"  FOO.ZIP   12345  01-02-93  Indented entry", true, "FOO.ZIP", "12345", "1993-01-02",
       "Indented entry"},
      {"   BAR.ZIP  01-03-93", true, "BAR.ZIP", "", "1993-01-03", ""},
      // more sizes: a fraction of megabytes, KB apart or joined
      {"CHESS4.ZIP      1.2M 03 Feb 94  Chess", true, "CHESS4.ZIP", "1258291", "1994-02-03",
       "Chess"},
      {"DOSUTIL  EXE     12 KB  03-04-94  apart", true, "DOSUTIL.EXE", "12288", "1994-03-04",
       "apart"},
      {"SND.ZIP  1.5kb  sound", true, "SND.ZIP", "1536", "", "sound"},
      {"V2.ZIP  1.5 upgrade", true, "V2.ZIP", "", "", "1.5 upgrade"},
      {"UHR.COM   2.048    01.02.1994  points for thousands", true, "UHR.COM", "2048", "1994-02-01",
       "points for thousands"},
      {"SPIEL.ZIP  1,5 MB  13-01-94  a decimal comma", true, "SPIEL.ZIP", "1572864", "1994-01-13",
       "a decimal comma"},
      {"BIG.ZIP  1,234K  thousands of K", true, "BIG.ZIP", "1263616", "", "thousands of K"},
      {"ODD.ZIP  1,5  not a size", true, "ODD.ZIP", "", "", "1,5  not a size"},
      // offline markers where the size stands
      {"ZDRV0920.ZIP  Offline           Zmodem driver", true, "ZDRV0920.ZIP", "", "",
       "Offline Zmodem driver"},
      {"SHAW.487                MISSING \"Entrepreneurs\"", true, "SHAW.487", "", "",
       "MISSING \"Entrepreneurs\""},
      {"ANSI.ZIP        [offline]       ANSI art pack", true, "ANSI.ZIP", "", "",
       "[offline] ANSI art pack"},
      // fillers for a missing size or date, counters before the columns
      {"FOO.ZIP  -  01-01-93 unknown size", true, "FOO.ZIP", "", "1993-01-01", "unknown size"},
      {"FOO2.ZIP  12345  --", true, "FOO2.ZIP", "12345", "", ""},
      {"DASH.ZIP  - a utility", true, "DASH.ZIP", "", "", "- a utility"},
      {"NODATE.ZIP  12345  -  the date column's filler", true, "NODATE.ZIP", "12345", "",
       "the date column's filler"},
      {"BAR.ZIP  [3]  12345  01-01-93  counter first", true, "BAR.ZIP", "12345", "1993-01-01",
       "[3] counter first"},
      {"BAZ.ZIP  (12) Jan 12 94 counter", true, "BAZ.ZIP", "", "1994-01-12", "(12) counter"},
      {"QUX.ZIP  [3]  not before a column", true, "QUX.ZIP", "", "", "[3]  not before a column"},
      // a page break before the line; CP/M names padded to eight columns
      {"\fQBLAST.ZIP   45120 06-05-93 game", true, "QBLAST.ZIP", "45120", "1993-06-05", "game"},
      {"STAT    .COM    4K  CP/M status", true, "STAT.COM", "4096", "", "CP/M status"},
      {"XDIR     .COM  2k x", true, "XDIR.COM", "2048", "", "x"},
      // long names, with a size, a date or a tab
      {"TOOLONGNAME.ZIP 100 01-01-93 x", true, "TOOLONGNAME.ZIP", "100", "1993-01-01", "x"},
      {"linux-1.2.13.tar.gz\t2.1MB\t1995-08-02\tKernel", true, "linux-1.2.13.tar.gz", "2202009",
       "1995-08-02", "Kernel"},
      {"MBAS/XR.BQS\tLists cross-ref of variables", true, "MBAS/XR.BQS", "", "",
       "Lists cross-ref of variables"},
      {"-FILES.DOC\tInfo about files", true, "-FILES.DOC", "", "", "Info about files"},
      {"HP+.LBR \tA calculator", true, "HP+.LBR", "", "", "A calculator"},
      // names that begin as a column heading does
      {"NAME0001.TXT  File description with no size", true, "NAME0001.TXT", "", "",
       "File description with no size"},
      {"FILE_ID.DIZ   Description of the file", true, "FILE_ID.DIZ", "", "",
       "Description of the file"},
      // tab-separated, a quoted long name
      {"ARRAYLIB.LBR\tSubroutines for array accessing", true, "ARRAYLIB.LBR", "", "",
       "Subroutines for array accessing"},
      {"\"My Long Document.txt\" notes of the meeting", true, "My Long Document.txt", "", "",
       "notes of the meeting"},
      // not program lines
      {"", false, "", "", "", ""},
      {"Area 1 - Archivers and compression", false, "", "", "", ""},
      {"Name          Size   Date     Description", false, "", "", "", ""},
      {"BBS files for Beehive", false, "", "", "", ""},
      {"                              | continued: needs 256K", false, "", "", "", ""},
      {"------------  ------ -------- -----", false, "", "", "", ""},
      {"  Circuit Cellar BBS Master File List", false, "", "", "", ""},
      {"README", false, "", "", "", ""},
      {"  README.TXT tells more", false, "", "", "", ""},
      {"    QUX.ZIP  100 01-01-93 four blanks", false, "", "", "", ""},
      {"Thisisaverylongword.and more prose", false, "", "", "", ""},
      {"bbs.example.org  telnet to us", false, "", "", "", ""},
      // column headings, page headings and totals
      {"FILENAME     SIZE   DATE     DESCRIPTION", false, "", "", "", ""},
      {"NAME.EXT     SIZE      DATE  DESCRIPTION", false, "", "", "", ""},
      {"File Name.Ext   Bytes   Uploaded", false, "", "", "", ""},
      {"PAGE 2", false, "", "", "", ""},
      {"TOTALS   12 files  1,234,567 bytes", false, "", "", "", ""},
      {"\xba      THE RUSTY ANCHOR  *  File Area 3      \xba", false, "", "", "", ""},
      {"\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb", false, "", "", "", ""},
      {"- Destroy  Destroyes floppy disks", false, "", "", "", ""},
  };
  // No Columns are passed here, so every line is judged by itself. The Entry is made anew for each
  // case, so a field left over from one line can't pass as the result of the next.
  for (const Case& c : cases) {
    Entry e;
    // Indent and evidence work together. With two or three blanks in front, FOO.ZIP is an entry
    // because a size or date follows, while "  README.TXT tells more" has neither and is refused.
    // Four blanks are refused even with both columns present. At the margin a name without an
    // extension can pass, but column headings, page headings and totals can't.
    EXPECT_EQ(parseEntry(c.line, EntryForm::FilesBbs, e), c.entry) << c.line;
    if (!c.entry) continue;
    EXPECT_EQ(e.name, c.name) << c.line;
    // K and M count in steps of 1024, and a fraction of a byte is dropped: 2.1MB is 2202009.6 and
    // gives 2202009. A point or comma followed by three digits separates thousands, so 2.048 is
    // 2048 and 1,234K is 1234 * 1024 = 1263616. Otherwise it is a decimal sign and needs a unit:
    // "1,5 MB" is 1572864, but a bare "1.5" or "1,5" stays in the description.
    EXPECT_EQ(e.size, c.size) << c.line;
    // Numeric dates read month first unless the numbers or the separators say otherwise. 31/01/93
    // has no month 31 and 94-02-11 no month 94, and points mean day first, so 05.06.93 is 5 June.
    // A year of three digits counts on from 1900: 102 gives 2002. The impossible 02-30-93 yields
    // no date, yet it is still taken out of the description.
    EXPECT_EQ(ymd(e.date), c.date) << c.line;
    // What stood in the columns must not return in the description. A lone "-" in place of a size
    // or date is dropped, but in "- a utility" no column follows it and it stays. A counter such
    // as [3] before the columns moves to the front of the description, and a time of day after the
    // date disappears.
    EXPECT_EQ(e.description, c.description) << c.line;
  }
}

// In this form a number behind the name is text, so "3 levels of fun" gives no size. A quoted name
// may hold blanks and ends at the closing quote; without that quote the line is refused.
TEST(Entries, DescriptIonTakesTheDescriptionAsItStands) {
  Entry e;
  ASSERT_TRUE(parseEntry("GAME.ZIP 3 levels of fun", EntryForm::DescriptIon, e));
  EXPECT_EQ(e.name, "GAME.ZIP");
  EXPECT_EQ(e.size, "");
  EXPECT_EQ(e.description, "3 levels of fun");
  ASSERT_TRUE(parseEntry("\"Quarterly Report 1993.doc\" the report", EntryForm::DescriptIon, e));
  EXPECT_EQ(e.name, "Quarterly Report 1993.doc");
  EXPECT_EQ(e.description, "the report");
  EXPECT_FALSE(parseEntry("\"open quote never closed", EntryForm::DescriptIon, e));
}

TEST(Entries, ListingsWithoutASizeColumnReadNumbersAsText) {
  ColumnSurvey survey;
  for (int i = 0; i < 20; ++i) survey.line("FILE" + std::to_string(i) + ".DOC  manual of things");
  // One number after a name in 21 lines is not enough to count as a size column. Passing the
  // surveyed columns to parseEntry is what keeps 80386 in the description.
  survey.line("386.doc  80386 processor manual");
  const Columns c = survey.columns();
  EXPECT_FALSE(c.sizes);
  Entry e;
  ASSERT_TRUE(parseEntry("386.doc  80386 processor manual", EntryForm::FilesBbs, e, c));
  EXPECT_EQ(e.size, "");
  EXPECT_EQ(e.description, "80386 processor manual");
}

// In a listing whose entries have sizes, a name without extension needs a
// size (or an offline marker): area codes and headings are no entries.
TEST(Entries, SizedListingsTakeNoHeadingsForNames) {
  ColumnSurvey survey;
  for (int i = 0; i < 12; ++i) survey.line("F" + std::to_string(i) + ".ZIP  100  01-01-93  a file");
  const Columns c = survey.columns();
  EXPECT_TRUE(c.sized);
  struct Case {
    const char* line;
    bool entry;
  } cases[] = {
      {"GAMES    Shareware games", false},
      {"UPDATED  01-02-93", false},
      {"UTILS        <DIR>     01-01-93  12:00p", false},
      {"README            870 07-04-91  Read me first!", true},
      {"README        MISSING  Read me first!", true},
      {"README.1ST  Read this first!", true},
  };
  // A date alone does not help a name without extension: "UPDATED  01-02-93" is refused, and so is
  // the <DIR> line with its date and time. README passes with 870 or with MISSING in the size's
  // place, and README.1ST needs neither because it has an extension.
  for (const Case& k : cases) {
    Entry e;
    EXPECT_EQ(parseEntry(k.line, EntryForm::FilesBbs, e, c), k.entry) << k.line;
  }
  // Without the sizes the same names are entries (a plain FILES.BBS).
  Entry e;
  EXPECT_TRUE(parseEntry("GAMES    Shareware games", EntryForm::FilesBbs, e));
}

// What the first lines of a listing show of its form.
TEST(Entries, TheSurveyRecognisesTheFormOfAListing) {
  // A quoted name is needed for descriptIon, and a single size, date, continuation line or rule
  // among the lines is enough to deny it. A name standing alone and an empty line do no harm.
  // lowerNames wants a clear majority: four lower-case names against one are enough, three against
  // one are not. One name with an extension among three does not set extensions.
  struct Case {
    const char* what;
    std::vector<const char*> lines;
    bool extensions, lowerNames, descriptIon;
  } cases[] = {
      {"a DESCRIPT.ION",
       {"\"Annual Report.doc\" the report", "README.TXT Read this first", "setup.exe", ""},
       true,
       false,
       true},
      {"quoted names, and a size",
       {"\"Annual Report.doc\" the report", "GAME.ZIP  12345  a game", "X.ZIP  10  x"},
       true,
       false,
       false},
      {"quoted names, and a date",
       {"\"Annual Report.doc\" the report", "GAME.ZIP  01-02-93  a game"},
       true,
       false,
       false},
      {"quoted names, and a continuation line",
       {"\"Annual Report.doc\" the report", "README.TXT Read this first", "    | more"},
       true,
       false,
       false},
      {"quoted names, and a rule",
       {"\"Annual Report.doc\" the report", "========"},
       true,
       false,
       false},
      {"no quoted name", {"README.TXT Read this first", "GAME.ZIP  a game"}, true, false, false},
      {"lower-case names",
       {"ansi.com  colours", "disk.zip  a cataloguer", "TOP.ZIP  tasks", "a.zip  b", "c.zip  d"},
       true,
       true,
       false},
      {"names in both cases",
       {"ansi.com  colours", "disk.zip  a cataloguer", "TOP.ZIP  tasks", "a.zip  b"},
       true,
       false,
       false},
      {"names without extension", {"DNS  names", "FIDO  mail", "A.ZIP  a"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A survey adds up what it is shown, so each case needs its own.
    ColumnSurvey survey;
    for (const char* l : c.lines) survey.line(l);
    const Columns columns = survey.columns();
    EXPECT_EQ(columns.extensions, c.extensions);
    EXPECT_EQ(columns.lowerNames, c.lowerNames);
    EXPECT_EQ(columns.descriptIon, c.descriptIon);
  }
}

// In a listing of lower-case names a lower-case name without extension is
// an entry; one of mixed case, or without the gap of a name column, is not.
TEST(Entries, LowerCaseNamesWithoutExtension) {
  // Setting the flag by hand tests its effect on parseEntry apart from how a survey arrives at it.
  Columns lower;
  lower.lowerNames = true;
  struct Case {
    const char* line;
    bool inLowerListing, elsewhere;
  } cases[] = {
      {"readme   Read this first", true, false},
      {"makefile\tBuilds it", true, false},
      {"Readme   Mixed case", false, false},
      {"see the file below", false, false},
      {"DNS          Domain Name Service", true, true},
      {"go.bat  Starts the menu", true, true},
  };
  // Each line is read twice, with and without the flag, and only the verdict is compared. A tab is
  // gap enough after a name, as in the makefile line, while the single blank in "see the file
  // below" is not. DNS and go.bat pass both times, since the flag only adds names and takes none
  // away.
  for (const Case& c : cases) {
    Entry e;
    EXPECT_EQ(parseEntry(c.line, EntryForm::FilesBbs, e, lower), c.inLowerListing) << c.line;
    EXPECT_EQ(parseEntry(c.line, EntryForm::FilesBbs, e), c.elsewhere) << c.line;
  }
}

// A listing whose dates show the day first reads every numeric date so.
TEST(Entries, DayFirstListingsReadEveryDateDayFirst) {
  // Only dates that can be read one way are evidence. 25/12/93 and 13-01-94 speak for the day
  // first; 05/06/93 fits both orders and decides nothing, but is then read as the others show.
  ColumnSurvey survey;
  survey.line("A.ZIP  100  25/12/93  Christmas");
  survey.line("B.ZIP  100  05/06/93  could be either");
  survey.line("C.ZIP  100  13-01-94  the thirteenth");
  Columns c = survey.columns();
  EXPECT_TRUE(c.dayFirst);
  Entry e;
  ASSERT_TRUE(parseEntry("B.ZIP  100  05/06/93  could be either", EntryForm::FilesBbs, e, c));
  EXPECT_EQ(ymd(e.date), "1993-06-05");
  // Dates that could only be month first keep the month first.
  survey.line("D.ZIP  100  12/25/93  Christmas");
  // Now two dates speak for each order, and a tie goes to the month first.
  survey.line("E.ZIP  100  12/31/93  New Year's Eve");
  // The columns must be asked for again: the value taken earlier does not follow lines added to
  // the survey later.
  c = survey.columns();
  EXPECT_FALSE(c.dayFirst);
  ASSERT_TRUE(parseEntry("B.ZIP  100  05/06/93  could be either", EntryForm::FilesBbs, e, c));
  EXPECT_EQ(ymd(e.date), "1993-05-06");
}

TEST(Entries, ContinuationLines) {
  // A bar marks a continuation at any indent, even at the margin, and is removed from the text.
  // Without a bar the line needs a deep indent or a tab, so the four blanks before "Library" are
  // too few here. Frames of drawn boxes are kept as they stand, while an indented rule is refused
  // because continuationRule deals with it.
  struct Case {
    const char* line;
    bool more;
    const char* text;
  } cases[] = {
      {"                              | continued: needs 256K", true, "continued: needs 256K"},
      {"| piped at the margin", true, "piped at the margin"},
      {"                                 This will decompress", true, "This will decompress"},
      {"\tby tab", true, "by tab"},
      {"    Library  1. ASM Utilities", false, ""},
      {"", false, ""},
      {"        ", false, ""},
      {"          ----------------", false, ""},
      {"NEXT.ZIP 100 01-01-93 x", false, ""},
      {"\fTHE RUSTY ANCHOR                     Page 2", false, ""},
      {"  |  needs a VGA card", true, "needs a VGA card"},
      {"\x1b[0;37m                    | in colour\x1b[0m", true, "in colour"},
      {"                +------------------+", true, "+------------------+"},
      {"        \xb3 inside a drawn box \xb3", true, "\xb3 inside a drawn box \xb3"},
  };
  for (const Case& c : cases) {
    std::string t;
    EXPECT_EQ(continuationText(c.line, t), c.more) << c.line;
    if (c.more) {
      EXPECT_EQ(t, c.text);
    }
  }
}

// Lines indented less than a continuation usually is: more of the
// description unless they are entries or rules.
TEST(Entries, ShallowContinuations) {
  // The range is two to seven blanks. One blank is too few, and from eight on, as well as with a
  // bar, the line belongs to continuationText. Within the range an entry with its columns or a
  // rule is refused, but "  README.TXT tells more" is taken, just as parseEntry refuses it for
  // want of a size or date.
  struct Case {
    const char* line;
    bool more;
    const char* text;
  } cases[] = {
      {"    with a shallow continuation", true, "with a shallow continuation"},
      {"  README.TXT tells more", true, "README.TXT tells more"},
      {"       seven blanks", true, "seven blanks"},
      {"  FOO.ZIP   12345  01-02-93  an entry", false, ""},
      {"   -----------", false, ""},
      {" one blank", false, ""},
      {"        eight blanks: a continuation line", false, ""},
      {"   | piped", false, ""},
      {"   ", false, ""},
  };
  for (const Case& c : cases) {
    std::string t;
    EXPECT_EQ(shallowContinuation(c.line, t), c.more) << c.line;
    if (c.more) {
      EXPECT_EQ(t, c.text);
      // continuesEntry has to cover the shallow lines too, not only the deep ones and the rules.
      EXPECT_TRUE(continuesEntry(c.line)) << c.line;
    }
  }
}

// Page breaks, and the lines that end the page heading below one.
TEST(Entries, PageBreaksAndTheEndOfAPageHeading) {
  // A form feed breaks the page only at an end of the line, with blanks before it or a carriage
  // return after it allowed; inside the text it does not count. The second flag tells where the
  // line belongs: with the feed last, as after "Knots", the line is still part of the old page,
  // and with text behind the feed it opens the new one. A page heading ends at a blank line, or at
  // column headings or a rule standing at the margin.
  struct Case {
    const char* line;
    bool pageBreak, after, endsHeading;
  } cases[] = {
      {"\f", true, true, true},
      {"\fTHE RUSTY ANCHOR                     Page 2", true, false, false},
      {"  \fPage 3", true, false, false},
      {"KNOTS.ZIP  12000 04-03-93 Knots\f", true, true, false},
      {"                | the last line of a page\f\r", true, true, false},
      {"A form\ffeed inside", false, false, false},
      {"", false, false, true},
      {"   \r", false, false, true},
      {"FILENAME     SIZE   DATE     DESCRIPTION", false, false, true},
      {"------------ ------ -------- -----------", false, false, true},
      {"\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd", false, false, true},
      {"        ----------", false, false, false},  // indented: below an entry, not a heading's end
      {"     FILENAME     SIZE   DATE", false, false, false},
      {"THE RUSTY ANCHOR  -  Directory 3", false, false, false},
  };
  // All three functions get the raw line, with form feeds and carriage returns still in it. A lone
  // form feed answers yes to each: it breaks the page, nothing follows it, and the line is
  // otherwise blank.
  for (const Case& c : cases) {
    EXPECT_EQ(pageBreak(c.line), c.pageBreak) << c.line;
    EXPECT_EQ(pageBreakAfter(c.line), c.after) << c.line;
    EXPECT_EQ(endsPageHeading(c.line), c.endsHeading) << c.line;
  }
}

// Rules below an entry: held by the reader, kept when more text follows.
TEST(Entries, ContinuationRules) {
  // The same dashes mean different things by position: indented or behind a bar they are a rule
  // below the entry, at the margin they are not. A word among them, as in "-- see below --", makes
  // the line ordinary text.
  struct Case {
    const char* line;
    bool rule;
    const char* text;
  } cases[] = {
      {"          ----------------", true, "----------------"},
      {"                    ==== ====", true, "==== ===="},
      {"| ______", true, "______"},
      {"        \xc4\xc4\xc4\xc4\xc4\xc4", true, "\xc4\xc4\xc4\xc4\xc4\xc4"},
      {"------------  ------ -------- -----", false, ""},  // at the margin: ends the entry
      {"          -- see below --", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string t;
    EXPECT_EQ(continuationRule(c.line, t), c.rule) << c.line;
    // Both functions write to t, and the order of this condition protects it: for a rule
    // continuationText is not called, so t still holds the rule's text for the comparison below.
    // The equation leaves out shallowContinuation, which is right only while no case here is
    // indented by two to seven blanks; such a line would need a third term.
    EXPECT_EQ(continuesEntry(c.line), c.rule || continuationText(c.line, t)) << c.line;
    if (c.rule) {
      EXPECT_EQ(t, c.text);
    }
  }
}

}  // namespace
}  // namespace tl
