#include "import/entries.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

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
      {"TOOLONGNAME.ZIP 100 01-01-93 x", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    Entry e;
    EXPECT_EQ(parseEntry(c.line, EntryForm::FilesBbs, e), c.entry) << c.line;
    if (!c.entry) continue;
    EXPECT_EQ(e.name, c.name) << c.line;
    EXPECT_EQ(e.size, c.size) << c.line;
    EXPECT_EQ(ymd(e.date), c.date) << c.line;
    EXPECT_EQ(e.description, c.description) << c.line;
  }
}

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
  survey.line("386.doc  80386 processor manual");
  const Columns c = survey.columns();
  EXPECT_FALSE(c.sizes);
  Entry e;
  ASSERT_TRUE(parseEntry("386.doc  80386 processor manual", EntryForm::FilesBbs, e, c));
  EXPECT_EQ(e.size, "");
  EXPECT_EQ(e.description, "80386 processor manual");
}

TEST(Entries, ContinuationLines) {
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
  };
  for (const Case& c : cases) {
    std::string t;
    EXPECT_EQ(continuationText(c.line, t), c.more) << c.line;
    if (c.more) {
      EXPECT_EQ(t, c.text);
    }
  }
}

}  // namespace
}  // namespace tl
