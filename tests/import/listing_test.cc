#include "import/listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/dates.h"
#include "import/extlist.h"
#include "xbase/value.h"

namespace tl {
namespace {

std::string extList(std::initializer_list<const char*> exts) {
  std::string s = kExtListStart;
  for (const char* e : exts) s += extListEntry(e);
  return s;
}

const std::string kZipExeDoc = extList({"ZIP", "EXE", "DOC"});

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string rjust(const std::string& s, size_t n) { return std::string(n - s.size(), ' ') + s; }

std::string trimRightCopy(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Example {
  const char* line;
  bool accepted;
  const char* fname;
  const char* size;  // digits, right-aligned in 7 columns; "" for blank
  int y, m, d;       // 0 for a blank date
  const char* comments;
  const char* dt;  // at 2400 bit/s
};

// The load's worked examples, then the edge cases of the same rules.
const Example kExamples[] = {
    {"PKZ110.EXE    202574  02-01-92  PKZIP compression utility", true, "PKZ110.EXE", "202574",
     1992, 2, 1, "PKZIP compression utility", "14:04"},
    {"PKZ110   EXE  202574 020192 PKZIP utility", true, "PKZ110.EXE", "202574", 1992, 2, 1,
     "PKZIP utility", "14:04"},
    {"  LHA213.EXE  77824  03-15-92  LHA archiver", true, "LHA213.EXE", "77824", 1992, 3, 15,
     "LHA archiver", "05:24"},
    {"NETMAP.ZIP   12K  09-09-92 network mapper", true, "NETMAP.ZIP", "12", 1992, 9, 9,
     "network mapper", "00:00"},
    {"README.DOC   1234 Read this first", true, "README.DOC", "1234", 0, 0, 0, "is first", "00:05"},
    {"BIGFILE.ZIP 1234567 01-01-92 big one", true, "BIGFILE.ZIP", "", 1992, 1, 1, "big one",
     "00:00"},
    // A heading that happens to end its first 12 columns in an extension.
    {"Files: ZIP  new uploads", true, "Files:.ZIP", "", 0, 0, 0, "ads", "00:00"},
    // A one-digit month: the date is read from six characters, 2-01-9.
    {"ONE.ZIP     1234 2-01-92 one digit month", true, "ONE.ZIP", "1234", 1909, 2, 1,
     "one digit month", "00:05"},
    // A name longer than 12 columns: a lone point passes, the tail spoils the size.
    {"TOOLONGNAME.ZIP  5000 01-01-92 long", true, "TOOLONGNAME.", "", 0, 0, 0, "0 01-01-92 long",
     "00:00"},
    // Year first with a blank inside.
    {"YEAR.ZIP    2400 92- 1-15 year first", true, "YEAR.ZIP", "2400", 1992, 1, 15, "year first",
     "00:10"},
    // A slash date with a blank inside reads as no date.
    {"SLASH.ZIP   2400 12/ 5/91 blank inside", true, "SLASH.ZIP", "2400", 0, 0, 0, "blank inside",
     "00:10"},
    // Containment: " DO" is a piece of " DOC .DOC ".
    {"SHORT  DO   100 01-02-93 short ext", true, "SHORT.DO", "100", 1993, 1, 2, "short ext",
     "00:00"},
    // Continuations, lower case and a name followed by its size are not taken.
    {"               | continued description", false, "", "", 0, 0, 0, "", ""},
    {"pkz204g.exe  202574 02-01-92 lower case", false, "", "", 0, 0, 0, "", ""},
    {"A.ZIP  12345 01-01-92 size in the name columns", false, "", "", 0, 0, 0, "", ""},
    // A leading tab passes the test on the raw columns, but the cut starts
    // after it, so the name columns take one character of the size.
    {"\tTAB.ZIP    100 01-01-92 leading tab", true, "TAB.ZIP    1", "00", 1992, 1, 1, "leading tab",
     "00:00"},
    {"NAME.ZIP\tdescription after a tab", false, "", "", 0, 0, 0, "", ""},
    {"", false, "", "", 0, 0, 0, "", ""},
    {"             ", false, "", "", 0, 0, 0, "", ""},
};

TEST(Listing, WorkedExamplesAndEdgeCases) {
  for (const Example& ex : kExamples) {
    SCOPED_TRACE(ex.line);
    const bool accepted = acceptLine(ex.line, kZipExeDoc);
    EXPECT_EQ(accepted, ex.accepted);
    if (!accepted) continue;
    CutFields f;
    cutLine(pad(ex.line, kLineWidth), f);
    EXPECT_EQ(f.fname, pad(ex.fname, kFnameWidth));
    EXPECT_EQ(f.size, *ex.size ? rjust(ex.size, kSizeWidth) : std::string(kSizeWidth, ' '));
    EXPECT_EQ(stodDate(f.dateText), ex.y ? xbase::dayFromYmd(ex.y, ex.m, ex.d) : 0) << f.dateText;
    EXPECT_EQ(f.comments, ex.comments);
    EXPECT_EQ(downloadTime(f.size, bytesPerSecond("2400")), ex.dt);
  }
}

TEST(Listing, AcceptanceByEitherPieceOfTheName) {
  const std::string zipExe = extList({"ZIP", "EXE"});
  EXPECT_EQ(zipExe, " ZIP .ZIP EXE .EXE ");
  // S1: a blank and the last word of the first 12 columns.
  EXPECT_TRUE(acceptLine("PKZ110   EXE", zipExe));
  // S2: the tail from the first point, shortened when the line starts with blanks.
  EXPECT_TRUE(acceptLine("PKZ110.EXE", zipExe));
  EXPECT_TRUE(acceptLine("  LHA213.EXE", zipExe));
  // Containment, not a match: any piece of the list passes.
  EXPECT_TRUE(acceptLine("X.E", zipExe));
  EXPECT_FALSE(acceptLine("PKZ110.DOC", zipExe));
  EXPECT_FALSE(acceptLine("PKZ110.EXE", " "));
  EXPECT_FALSE(acceptLine("PKZ110.EXE", ""));
  // Only the first 150 characters count.
  EXPECT_FALSE(acceptLine(std::string(150, ' ') + "PKZ110.EXE", zipExe));
}

// The set made once for a load answers as the search in the list's text,
// for short lists, odd ones and a long hand-edited list.
TEST(Listing, ExtensionSetAnswersAsTheTextSearch) {
  std::string huge;
  for (int i = 0; huge.size() < 8 * 1024; ++i)
    huge += " X" + std::to_string(i) + " .X" + std::to_string(i);
  huge += extList({"ZIP"});
  const std::string lists[] = {
      extList({"ZIP", "EXE"}), extList({"DOC"}), " ", "", "ZIPEXE", ".", huge};
  const char* lines[] = {"PKZ110   EXE",
                         "PKZ110.EXE",
                         "  LHA213.EXE",
                         "X.E",
                         "PKZ110.DOC",
                         "README",
                         "A.ZIP",
                         "A.ZI",
                         "  X12.X",
                         "NAME .ZIP",
                         "X7",
                         "X650.ZIP",
                         "ABCDEFGHIJKL",
                         "   .",
                         "",
                         "             PKZ.ZIP",
                         "A B C D E F G",
                         "Z"};
  for (const std::string& list : lists) {
    const ExtensionSet set(list);
    for (const char* line : lines) {
      SCOPED_TRACE(std::string(line) + " in a list of " + std::to_string(list.size()));
      EXPECT_EQ(acceptLine(line, set), acceptLine(line, list));
    }
  }
  const ExtensionSet set(huge);
  EXPECT_TRUE(acceptLine("PKZ110.ZIP", set));
  EXPECT_TRUE(acceptLine("X65.X65", set));
  EXPECT_FALSE(acceptLine("PKZ110.DOC", set));
}

TEST(Listing, SizeScan) {
  struct Case {
    const char* afterName;
    const char* size;
    const char* comments;
  };
  const Case cases[] = {
      {"1 01-01-92 x", "1", "x"},
      {"123456 01-01-92 x", "123456", "x"},
      {"1234567 01-01-92 x", "", "x"},       // seven digits: blank, cut after the 7th
      {"12345678 01-01-92 x", "", "-92 x"},  // the eighth digit starts the date text
      {"12K 01-01-92 x", "12", "x"},
      {"1,234 01-01-92 x", "1", "01-92 x"},  // a comma is a bad character
      {"MISSING  x", "", "x"},               // no digits: blank size
      {"123", "123", ""},                    // the line ends inside the scan
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afterName);
    CutFields f;
    cutLine(pad(std::string("NAME.ZIP    ") + c.afterName, kLineWidth), f);
    EXPECT_EQ(f.size, *c.size ? rjust(c.size, kSizeWidth) : std::string(kSizeWidth, ' '));
    EXPECT_EQ(f.comments, c.comments);
  }
}

TEST(Listing, CommentsAreCutToTheFieldWidth) {
  CutFields f;
  const std::string desc(80, 'd');
  cutLine("LONG.ZIP    100 01-01-92 " + desc, f);
  EXPECT_EQ(f.comments, std::string(52, 'd'));
  cutLine("LONG.ZIP    100 01-01-92 " + desc, f, 50);
  EXPECT_EQ(f.comments.size(), 50u);
}

std::vector<std::string> split(std::string_view bytes, size_t chunk) {
  std::vector<std::string> lines;
  LineSplitter s;
  auto on = [&](std::string_view l) { lines.emplace_back(l); };
  for (size_t i = 0; i < bytes.size(); i += chunk)
    if (!s.feed(bytes.data() + i, std::min(chunk, bytes.size() - i), on)) break;
  s.finish(on);
  return lines;
}

TEST(LineSplitter, LineEndsNulAndCtrlZ) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V lines;
  };
  const Case cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},  // line feeds only: still one line each
      {"A\rB", {"A", "B"}},
      {"A\n\nB", {"A", "", "B"}},
      {std::string("A\0B\r\nC", 6), {"AB", "C"}},
      {std::string("A\r\0\nB", 5), {"A", "B"}},
      {"A\r\nB\x1a"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"\x1a"
       "A",
       {}},
      {"no line end", {"no line end"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t(1), size_t(3), size_t(4096)}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + " chunk " + std::to_string(chunk));
      EXPECT_EQ(split(c.bytes, chunk), c.lines);
    }
  }
}

TEST(LineSplitter, KeepsTheFirst150CharactersOfALongLine) {
  const std::string big = std::string(1 << 20, 'x') + "\r\nNEXT";
  const auto lines = split(big, 65536);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kLineWidth, 'x'));
  EXPECT_EQ(lines[1], "NEXT");
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

std::string readFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

const std::string kListings = std::string(TL_SHARED_DIR) + "/bbs-listings/";

// Every real listing goes through the splitting, the test and the cutting,
// and every cut record has the shape the list record stores.
TEST(SharedListings, EveryLineCutsIntoFieldsOfTheRecordWidths) {
  const char* files[] = {"walnut-cpm_00-INDEX.TXT",
                         "walnut-cpm_STARLET_GENIENEC_CPMNOV01.LST",
                         "SuperHackerDocs_FILES.BBS",
                         "BFDS_FILES.BBS",
                         "textfiles_bbs_FILELISTS_liberty.txt",
                         "textfiles_bbs_FILELISTS_fuzzylogic.txt",
                         "textfiles_bbs_FILELISTS_mbfile_EXCERPT.txt",
                         "textfiles_bbs_FILELISTS_filelst_CircuitCellar_EXCERPT.txt"};
  const std::string exts = extList({"ZIP", "LBR", "COM", "EXE", "ARC", "DOC", "TXT", "ASM"});
  int seen = 0;
  for (const char* name : files) {
    const std::string bytes = readFile(kListings + name);
    if (bytes.empty()) {
      if (!readFile(kListings + "README.md").empty())
        ADD_FAILURE() << "missing shared listing " << name;
      continue;
    }
    ++seen;
    SCOPED_TRACE(name);
    int accepted = 0;
    for (const std::string& line : split(bytes, 65536)) {
      ASSERT_LE(line.size(), kLineWidth);
      if (!acceptLine(line, exts)) continue;
      ++accepted;
      CutFields f;
      cutLine(pad(line, kLineWidth), f);
      ASSERT_EQ(f.fname.size(), kFnameWidth);
      ASSERT_EQ(f.size.size(), kSizeWidth);
      const size_t firstDigit = f.size.find_first_not_of(' ');
      if (firstDigit != std::string::npos) {
        ASSERT_EQ(f.size.find_first_not_of("0123456789", firstDigit), std::string::npos) << f.size;
      }
      ASSERT_LE(f.comments.size(), kLoadCommentsWidth);
      ASSERT_LE(f.dateText.size(), 8u);
      stodDate(f.dateText);
    }
    EXPECT_GT(accepted, 0);
  }
  if (seen == 0) GTEST_SKIP() << "no shared listings in " << kListings;
}

// In a listing of the expected layout, the cut fields are the columns.
TEST(SharedListings, CleanLayoutCutsIntoItsColumns) {
  const std::string bytes = readFile(kListings + "walnut-cpm_00-INDEX.TXT");
  if (bytes.empty()) GTEST_SKIP() << "listing missing";
  const std::string exts = extList({"LBR", "ASM", "COM"});
  int checked = 0;
  for (const std::string& line : split(bytes, 65536)) {
    if (!acceptLine(line, exts)) continue;
    // NAME.EXT, blanks, size, blanks, mm-dd-yy, blanks, description.
    char name[64], size[64], date[64];
    if (std::sscanf(line.c_str(), "%63s %63s %63s", name, size, date) != 3) continue;
    if (std::strlen(name) > 12 || !std::strchr(name, '.') || std::strlen(size) > 6 ||
        std::strspn(size, "0123456789") != std::strlen(size) || std::strlen(date) != 8 ||
        date[2] != '-')
      continue;  // a heading that the containment test lets in
    CutFields f;
    cutLine(pad(line, kLineWidth), f);
    SCOPED_TRACE(line);
    EXPECT_EQ(trimRightCopy(f.fname), name);
    EXPECT_EQ(f.size, rjust(size, kSizeWidth));
    EXPECT_EQ(f.dateText, date);
    ++checked;
  }
  EXPECT_GT(checked, 5000);
}

}  // namespace
}  // namespace tl
