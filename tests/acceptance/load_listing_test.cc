// A listing becomes a list database through the menu: extensions and speed
// are set, the listing is loaded, the new database is opened and the status
// panel names it with its records and its default index.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/program.h"
#include "xbase/dbf/workarea.h"
#include "xbase/memvar.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string sample() { return readFile(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT"); }

// From the splash screen: extensions ZIP, EXE and DOC, then 2400 bit/s.
const std::string kSettings =
    " UE"
    "ZIPEXEDOC{Enter}"
    "S{Down}{Enter}{Esc}";

TEST(LoadListing, SampleBecomesAnOpenDatabase) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = sample();
  // Load: pick the listing, name the table, no BBS names or categories yet
  // (both tables are empty), then open it.
  tltest::ProgramRun run(kSettings +
                             "FL{Enter}SAMPLE{Enter}"
                             "O{Enter}",
                         opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  // The load completes a name typed without a point with ".dbf".
  EXPECT_TRUE(run.hasFile("SAMPLE.dbf"));
  EXPECT_TRUE(run.hasFile("SAMPLE.dbt"));
  EXPECT_TRUE(run.hasFile("SAMPLE.NTX"));
  EXPECT_FALSE(run.hasFile("TEMP.DBF"));
  EXPECT_TRUE(run.hasFile("COLORS.MEM"));
  EXPECT_NE(run.line(22).find("\\SAMPLE (15 RECORDS)"), std::string::npos) << run.text();
  EXPECT_EQ(run.line(23), "   Indices: SAMPLE.NTX");
  EXPECT_EQ(run.line(24), "   Controlling index -  SAMPLE.NTX");

  xbase::WorkArea& wa = run.rt().areas->area(1);
  ASSERT_TRUE(wa.used());
  wa.goTop();
  EXPECT_EQ(wa.get("FNAME").str(), "ARKIVE31.ZIP");  // first by name
  EXPECT_EQ(wa.get("DT").str(), "06:07");
  EXPECT_EQ(wa.get("BBS").str(), "??");
}

// A damaged BBS names table: N to the retry lets its open fail, and the
// load goes on without BBS names instead of the program ending.
TEST(LoadListing, ADamagedBbsNamesTableLeavesTheLoadGoingOn) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = sample();
  const std::string bad =
      std::string("\x03\x5e\x01\x01\xff\xff\xff\x7f\x41\x00", 10) + std::string(40, 'x');
  opt.files["BCODE.TLF"] = bad;
  tltest::ProgramRun run(kSettings + "FL{Enter}SAMPLE{Enter}N" + "O{Enter}", opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_NE(run.line(22).find("\\SAMPLE (15 RECORDS)"), std::string::npos) << run.text();
  xbase::WorkArea& wa = run.rt().areas->area(1);
  ASSERT_TRUE(wa.used());
  wa.goTop();
  EXPECT_EQ(wa.get("BBS").str(), "??");
  EXPECT_EQ(run.fileBytes("BCODE.TLF"), bad);
}

// The status panel after each command that changes the current database:
// rows 22 to 24 as the run leaves them.
TEST(LoadListing, StatusPanelFollowsTheCurrentDatabase) {
  struct Case {
    const char* keys;  // after the sample was loaded and opened
    const char* row22;
    const char* row23;
    const char* row24;
  };
  const Case cases[] = {
      {"{Esc}IR", "\\SAMPLE (15 RECORDS)", "   Indices: SAMPLE.NTX",
       "   Controlling index -  SAMPLE.NTX"},
      {"{Esc}IS{Enter}", "\\SAMPLE (15 RECORDS)", "   Indices: SAMPLE.NTX",
       "   Controlling index -  SAMPLE.NTX"},
      {"{Esc}FZ{Enter}", "\\SAMPLE ( NO RECORDS)", "   Indices: SAMPLE.NTX",
       "   Controlling index -  SAMPLE.NTX"},
      {"{Esc}FD{Enter}{F10}{Enter}", "\\<no database open>", "", ""},
      // A second load while a database is open: the new table is current,
      // and no index of the old one is named or attached.
      {"{Esc}FL{Enter}OTHER{Enter}", "\\OTHER.dbf (15 RECORDS)", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    tltest::ProgramOptions opt;
    opt.files["SAMPLE.TXT"] = sample();
    tltest::ProgramRun run(kSettings + "FL{Enter}SAMPLE{Enter}O{Enter}" + c.keys, opt);
    ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
    const std::string row22 = run.line(22);
    EXPECT_EQ(row22.substr(row22.rfind('\\')), c.row22) << run.text();
    EXPECT_EQ(run.line(23), c.row23);
    EXPECT_EQ(run.line(24), c.row24);
  }
  // Zap and delete reached the files.
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = sample();
  tltest::ProgramRun run(kSettings + "FL{Enter}SAMPLE{Enter}O{Enter}{Esc}FD{Enter}{F10}{Enter}",
                         opt);
  EXPECT_FALSE(run.hasFile("SAMPLE.dbf"));
  EXPECT_FALSE(run.hasFile("SAMPLE.dbt"));
  EXPECT_FALSE(run.hasFile("SAMPLE.NTX"));
  EXPECT_FALSE(run.app().isFOpen);
}

TEST(LoadListing, EscapingThePickLeavesNoDatabaseOpen) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = sample();
  tltest::ProgramRun run(kSettings +
                             "FL{Enter}SAMPLE{Enter}"
                             "O{Enter}"
                             "L{Esc}",
                         opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_FALSE(run.app().isFOpen);
  EXPECT_NE(run.line(22).find("<no database open>"), std::string::npos) << run.text();
}

}  // namespace
