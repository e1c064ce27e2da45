/*
 * Checks that splitting listings among threads doesn't change the result. The helper loads all the
 * listings into a new table and returns the bytes of its DBF and DBT files. The test first does
 * this on one thread, checks that this result holds the difficult cases, and then repeats the load
 * on four threads with several piece sizes. Each repeat must match the first byte for byte, so
 * record order and memo placement count as well as content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/batchload.h"
#include "import/extlist.h"
#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "lists/layouts.h"
#include "xbase/dbf/table.h"

namespace tl {
namespace {

using tltest::CommandFixture;

// Listings with what a cut between two pieces could get wrong: entries
// with continuation lines, blank lines and rules ending them, skipped
// entries with theirs, NULs, lone CRs and LFs, lines longer than a line is
// kept, a Ctrl-Z with more lines after it, a DESCRIPT.ION, rules inside
// and after a description, an indented entry and a shallow continuation.
const std::vector<std::pair<std::string, std::string>> kListings = {
    {"A.TXT",
     "Files of the month\r\n"
     "------------------\r\n"
     "ARKIVE31.ZIP   88311 03-02-92 Ark-It archiver 3.1\r\n"
     "                              | continued: needs 256K\r\n"
     "                              | and a hard disk\r\n"
     "PKZ110.EXE    152131 01-15-91 the packer\r\n"
     "        This will decompress 4DOS files\r\n"
     "\r\n"
     "NOTES.DOC       1200 02-02-92\r\n"
     "                              | first line is the description\r\n"
     "------------------\r\n"
     "SKIPPED.GIF     3000 05-05-92 not in the extension list\r\n"
     "                              | goes with it\r\n"
     "FOSSIL5  ZIP   41023 04-19-92 FOSSIL driver\r\n"},
    {"B.TXT",
     "510_BBS.ZIP     5k This is a list of BBS\n"
     "4decomp1.zip  12/15/2010 06:34 PM  13785 Bytes\n"
     "  | one more\r\0\n"
     "NUL.ZIP\0  100 01-01-90 a NUL in the name\n"
     "LONG.ZIP  999 01-01-90 " +
         std::string(5000, 'x') +
         "\n"
         "   | after the long line\n"
         "CR.ZIP  1 01-01-90 ends in CR\rNEXT.ZIP  2 01-01-90 after a lone CR\n"},
    {"C.TXT", "ONLY.ZIP  10 01-01-91 a Mac listing\rTWO.ZIP  20 01-01-91 CRs only\r  | more\r"},
    {"D.TXT",
     "FIRST.ZIP   10 01-01-91 before the end mark\r\n"
     "  | its note\r\n"
     "LAST.ZIP    20 01-01-91 the last one\r\n\x1a"
     "AFTER.ZIP   30 01-01-91 never read\r\n"},
    {"DESCRIPT.ION", "\"Quarterly Report 1993.doc\" the report\r\nPLAIN.ZIP a plain one\r\n"},
    {"E.TXT",
     "RULED.ZIP   10 01-01-91 rules inside the description\r\n"
     "                        ------------------\r\n"
     "                        text past the rule\r\n"
     "                        ==================\r\n"
     "AFTRULE.ZIP 20 01-01-91 the rule above was dropped\r\n"
     "  INDENTED.ZIP 30 01-01-91 an entry indented by two\r\n"
     "    and its shallow continuation\r\n"},
    {"F.TXT",
     "PAGED.ZIP   10 01-01-91 a description that goes on\r\n"
     "                        | on this page\r\n"
     "\fHEADING OF THE NEXT PAGE                Page 2\r\n"
     "\r\n"
     "NAME        SIZE DATE     DESCRIPTION\r\n"
     "                        | and below the page heading\r\n"
     "ENDS.ZIP    20 01-01-91 a page break at the end\f\r\n"
     "  | a line of the heading\r\n"
     "\f\r\n"
     "                        | beyond the break\r\n"
     "\f\r\n"
     "One\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\nSeven\r\nEight\r\nNine\r\nTen\r\n"
     "\r\n"
     "                        | too far below the break\r\n"
     "NEXTPAGE.ZIP 30 01-01-91 the next entry\r\n"},
    {"G.TXT",
     "\r\nDOS      an area title\r\n\r\n"
     "ansi.com   lower-case names\r\n"
     "readme     without extension\r\n"
     "disk.zip   and a | line\r\n"
     "           | below it\r\n"
     "----------\r\n"
     "WINDOWS    a title between rules\r\n"
     "----------\r\n"
     "top.zip    tasks\r\n"
     "\r\n"
     "BATUTIL    an entry below a blank line\r\n"
     "go.bat     a batch file\r\n"
     "FINAL      an entry above a blank line\r\n"
     "\r\n"
     "a.zip      more\r\n"},
};

// The table and memo bytes a load of every listing gives.
std::pair<std::string, std::string> load(CommandFixture& fx, const std::string& name, Layout layout,
                                         const std::string& extList, const LoadOptions& options) {
  // bldDbf and current() work on the selected area, so the select has to come first.
  xbase::WorkAreas& areas = fx.areas();
  areas.select(kListArea);
  // EXPECT is used throughout this function because gtest's ASSERT macros need a function that
  // returns void.
  EXPECT_TRUE(bldDbf(areas, name + ".DBF", std::string_view(kLoadFieldList)));
  std::vector<std::string> paths;
  // The order of the paths is the order of kListings, the same for every load; the byte comparison
  // depends on it.
  for (const auto& l : kListings) paths.push_back(fx.path(l.first));
  {
    // The block ends the writer's life before the table under it is closed. finish() is called
    // inside it, after the last listing.
    ListWriter out(areas.current(), LoadCodes{"LH", "MIXED", 240});
    const auto results = loadListings(*fx.rt().env, paths, out, extList, layout, {}, options);
    EXPECT_EQ(results.size(), paths.size());
    for (const auto& r : results) EXPECT_TRUE(r.status.isOk()) << r.status.toString();
    out.finish();
  }
  areas.closeCurrent();
  // Read only after the table is closed. The DBT file holds the memo text, so a continuation line
  // that is lost or joined to the wrong entry shows up there even if the DBF looks right.
  return {fx.read(name + ".DBF"), fx.read(name + ".DBT")};
}

// However the listings are cut into pieces and shared among threads, the
// load writes the bytes of a load on one thread.
TEST(LoadListings, PiecesOnThreadsGiveTheRecordsOfOneThread) {
  CommandFixture fx;
  // The files are written once and then only read, so all loads see the same input.
  for (const auto& l : kListings) fx.write(l.first, l.second);
  // Three ways to load: automatic layout with no extension list, automatic with a list, and fixed
  // with a list. An empty list also lets names without an extension through, which makes telling
  // entries from titles harder.
  struct Run {
    Layout layout;
    std::string extList;
  } runs[] = {
      {Layout::Auto, ""},
      {Layout::Auto,
       kExtListStart + extListEntry("ZIP") + extListEntry("EXE") + extListEntry("DOC")},
      {Layout::Fixed, kExtListStart + extListEntry("ZIP") + extListEntry("EXE")},
  };
  // Numbers the tables, so that each load has its own file: ONE0, then MANY0_1, MANY0_37 and so
  // on.
  int n = 0;
  for (const Run& run : runs) {
    // The reference: one thread, with the piece size left at its default.
    const auto one = load(fx, "ONE" + std::to_string(n), run.layout, run.extList, LoadOptions{1});
    // What the pieces must agree on is there: entries of every listing,
    // continuation lines in the memo, nothing after the end mark.
    EXPECT_NE(one.first.find("FIRST.ZIP"), std::string::npos);
    // The listing has this name in columns, FOSSIL5 and ZIP apart; the record has it joined by a
    // dot.
    EXPECT_NE(one.first.find("FOSSIL5.ZIP"), std::string::npos);
    // A Ctrl-Z, byte 1A, ends the text of D.TXT. A piece that starts behind it must not add the
    // entries found there. In the listing that byte closes its own literal, since the A of AFTER
    // would otherwise be read as another hex digit.
    EXPECT_EQ(one.first.find("AFTER.ZIP"), std::string::npos);
    // These lines are looked for in the memo only when the automatic layout has collected
    // continuation lines into it.
    if (run.layout == Layout::Auto) {
      EXPECT_NE(one.second.find("and a hard disk"), std::string::npos);
      EXPECT_NE(one.second.find("text past the rule"), std::string::npos);
      EXPECT_NE(one.second.find("its shallow continuation"), std::string::npos);
      // A page break and its heading, blank line included, come between the entry and this line,
      // so a piece that starts on the new page needs to know the entry before it.
      EXPECT_NE(one.second.find("and below the page heading"), std::string::npos);
      EXPECT_NE(one.second.find("beyond the break"), std::string::npos);
      // An indented line right below a page break is part of the heading and not a continuation,
      // unlike the deeply indented one after the next break.
      EXPECT_EQ(one.second.find("a line of the heading"), std::string::npos);
      // Ten short lines and a blank one separate this text from the last break; by then the
      // description is over.
      EXPECT_EQ(one.second.find("too far below"), std::string::npos);
      // WINDOWS stands between two rules and is a title. BATUTIL and FINAL, checked below, have a
      // blank line on one side only and are entries. Telling them apart takes the lines before and
      // after, which may lie in other pieces.
      EXPECT_EQ(one.first.find("WINDOWS"), std::string::npos);
      if (run.extList.empty()) {
        EXPECT_NE(one.first.find("readme"), std::string::npos);
        EXPECT_NE(one.first.find("BATUTIL"), std::string::npos);
        EXPECT_NE(one.first.find("FINAL"), std::string::npos);
      }
    }
    // From one byte, the smallest piece there can be, through 37 bytes, shorter than many of the
    // lines, and 700, to 2 MiB, which is larger than any listing here and leaves each file whole.
    for (uint64_t piece : {uint64_t(1), uint64_t(37), uint64_t(700), uint64_t(2) << 20}) {
      SCOPED_TRACE(std::to_string(n) + " in pieces of " + std::to_string(piece));
      const auto many = load(fx, "MANY" + std::to_string(n) + "_" + std::to_string(piece),
                             run.layout, run.extList, LoadOptions{4, piece});
      EXPECT_EQ(many.first, one.first);
      EXPECT_EQ(many.second, one.second);
    }
    ++n;
  }
}

}  // namespace
}  // namespace tl
