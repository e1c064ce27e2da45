// Unusual file names in the data folder: a name longer than the screen keeps
// the pick box's frames and the message's own text in view; a UTF-8 name
// shows as its characters and still opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program.h"
#include "xbase/dbf/workarea.h"

namespace {

using tltest::ProgramOptions;
using tltest::ProgramRun;

// A listing named with 100 L's that cannot be opened (a link to nothing),
// next to a short one.
struct LongNameFolder {
  LongNameFolder() {
    dir.write("SHORT.TXT", "");
    std::filesystem::create_symlink(dir.file("missing-target"), dir.file(longName));
    opt.workDir = dir.path();
  }
  const std::string longName = std::string(100, 'L') + ".TXT";
  tltest::TempDir dir;
  ProgramOptions opt;
};

// From the splash screen to File > Load Text File.
constexpr const char* kLoadText = "{Enter}FL";

TEST(LongFileName, PickBoxKeepsItsFramesAndHelpLine) {
  LongNameFolder f;
  ProgramRun run(kLoadText, f.opt);
  ASSERT_EQ(run.end(), ProgramRun::End::ScriptExhausted) << run.text();
  // Two entries: the box spans rows 8 to 15, the whole width of the screen.
  EXPECT_EQ(run.at(8, 0, 1), "┌") << run.text();
  EXPECT_EQ(run.at(8, 79, 1), "┐") << run.text();
  EXPECT_EQ(run.at(15, 79, 1), "┘") << run.text();
  EXPECT_EQ(run.at(9, 30, 20), " Select A Text File ") << run.text();
  EXPECT_EQ(run.at(14, 0, 32), "│  ↑↓  Enter=Select  Esc=Cancel ") << run.text();
  const std::string entries = run.at(11, 0, 80) + run.at(12, 0, 80);
  EXPECT_NE(entries.find("│  " + f.longName.substr(0, 74) + "  │"), std::string::npos)
      << run.text();
}

TEST(LongFileName, OpenErrorKeepsItsLeadingText) {
  LongNameFolder f;
  // L moves to the long name, Enter picks it; the message waits for its OK.
  ProgramRun run(std::string(kLoadText) + "L{Enter}", f.opt);
  ASSERT_EQ(run.end(), ProgramRun::End::ScriptExhausted) << run.text();
  const std::string text = run.text();
  EXPECT_NE(text.find("│  ERROR OPENNING " + std::string(59, 'L') + "  │"), std::string::npos)
      << text;
  EXPECT_NE(text.find("< OK >"), std::string::npos) << text;
}

std::string sample() {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "é" in UTF-8, as the directory gives it.
const std::string kEAcute = "\xC3\xA9";

// From the splash screen: extensions ZIP, EXE and DOC, then 2400 bit/s.
const std::string kSettings = "{Enter}UEZIPEXEDOC{Enter}S{Down}{Enter}{Esc}";

TEST(Utf8FileName, ListingShowsItsCharactersAndLoads) {
  tltest::TempDir dir;
  dir.write("UTF8" + kEAcute + ".TXT", sample());
  ProgramOptions opt;
  opt.workDir = dir.path();
  {
    ProgramRun pick(kSettings + "FL", opt);
    EXPECT_NE(pick.text().find("│  UTF8é.TXT "), std::string::npos) << pick.text();
    EXPECT_EQ(pick.text().find("├⌐"), std::string::npos) << pick.text();
  }
  // Picked, loaded under the typed name and opened: the listing was read
  // from the file of the directory's own name.
  ProgramRun run(kSettings + "FL{Enter}SAMPLE{Enter}O{Enter}", opt);
  ASSERT_EQ(run.end(), ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_NE(run.line(22).find("\\SAMPLE (15 RECORDS)"), std::string::npos) << run.text();
}

TEST(Utf8FileName, TableShowsItsCharactersAndOpens) {
  tltest::TempDir dir;
  ProgramOptions opt;
  opt.workDir = dir.path();
  {
    dir.write("SAMPLE.TXT", sample());
    ProgramRun load(kSettings + "FL{Enter}SAMPLE{Enter}{Esc}", opt);
    ASSERT_TRUE(dir.has("SAMPLE.dbf")) << load.text();
  }
  const std::string base = "CAF" + kEAcute;
  for (const char* ext : {".dbf", ".dbt"})
    std::filesystem::rename(dir.file(std::string("SAMPLE") + ext), dir.file(base + ext));
  std::filesystem::remove(dir.file("SAMPLE.NTX"));
  {
    ProgramRun pick(kSettings + "FO", opt);
    EXPECT_NE(pick.text().find("│  CAFé.dbf "), std::string::npos) << pick.text();
  }
  ProgramRun run(kSettings + "FO{Enter}", opt);
  ASSERT_EQ(run.end(), ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_TRUE(run.app().isFOpen) << run.text();
  EXPECT_EQ(run.app().dbfName, base);
  EXPECT_EQ(run.rt().areas->area(1).lastrec(), 15u);
  EXPECT_TRUE(dir.has(base + ".NTX"));
}

}  // namespace
