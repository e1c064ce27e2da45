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

std::string sample() {
  return readFile(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT");
}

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
