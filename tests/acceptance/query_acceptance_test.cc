// The query builder and Global Mark-Delete through the menu, on the sample
// listing: a query built by menu is counted, stored, used to mark and pack
// records, and restored after a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/program.h"
#include "xbase/dbf/workarea.h"
#include "xbase/memvar.h"

namespace {

std::string sample() {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// From the splash screen: extensions ZIP, EXE and DOC, 2400 bit/s, the
// sample loaded and opened, back on the menu bar.
const std::string kLoaded =
    " UEZIPEXEDOC{Enter}S{Down}{Enter}{Esc}FL{Enter}SAMPLE{Enter}O{Enter}{Esc}";
// Reports > Query Builder: a new query, FNAME with "?*" and *.EXE*, DONE.
const std::string kBuildExe = "RQB{Down}{Enter}{Enter}?{Enter}{Enter}*.EXE*{Enter}D";

long exeRecords(xbase::WorkArea& wa) {
  long n = 0;
  for (wa.goTop(); !wa.eof(); wa.skip())
    n += wa.get("FNAME").str().find(".EXE") != std::string::npos;
  return n;
}

TEST(QueryMenu, BuildCountStoreMarkDeleteAndRestoreAfterARestart) {
  tltest::TempDir dir;
  dir.write("SAMPLE.TXT", sample());
  tltest::ProgramOptions opt;
  opt.workDir = dir.path();
  long exes = 0;
  {
    // Count: the run ends while the count waits for a key.
    tltest::ProgramOptions fresh;
    fresh.files["SAMPLE.TXT"] = sample();
    tltest::ProgramRun run(kLoaded + kBuildExe + "C", fresh);
    ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
    exes = exeRecords(run.rt().areas->area(1));
    ASSERT_GT(exes, 0);
    EXPECT_NE(run.text().find(std::to_string(exes) + " matches found"), std::string::npos)
        << run.text();
    EXPECT_NE(run.text().find("15 records counted"), std::string::npos) << run.text();
  }
  {
    // Store it, then Utilities > Global Mark-Delete keeps it and packs.
    tltest::ProgramRun run(kLoaded + kBuildExe + "Sexe files{Enter}Q" + "{Esc}UGQ{Enter}", opt);
    ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
    EXPECT_EQ(run.rt().vars->find("QUERY_EXP")->str(), "(_WILDCARD(\"*.EXE*\",FNAME))");
    xbase::WorkArea& wa = run.rt().areas->area(1);
    EXPECT_EQ(wa.lastrec(), static_cast<uint32_t>(15 - exes));
    EXPECT_EQ(exeRecords(wa), 0);
    EXPECT_TRUE(run.hasFile("QUERIES.DBF"));
  }
  {
    // A new run: open the database, restore the stored query.
    // The pick list offers QUERIES before SAMPLE.
    tltest::ProgramRun run("{Enter}FO{Down}{Enter}{Esc}RQR{Enter}Q", opt);
    ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
    EXPECT_EQ(run.rt().vars->find("QUERY_EXP")->str(), "(_WILDCARD(\"*.EXE*\",FNAME))")
        << run.text();
  }
}

}  // namespace
