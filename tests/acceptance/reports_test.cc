// Tally Downtimes and Print Lists (Reports) through the menu, on the sample listing loaded
// and opened as a user does it (the Want Lists Builder: tests/scenarios/want_list.scn).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/program.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"

namespace {

std::string sample() {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Extensions, speed, load of the sample and Open Database.
const std::string kLoaded =
    " UEZIPEXEDOC{Enter}S{Down}{Enter}{Esc}"
    "FL{Enter}SAMPLE{Enter}O{Enter}";

bool shows(const tltest::ProgramRun& run, const std::string& text) {
  return run.text().find(text) != std::string::npos;
}

TEST(ReportsMenu, TallyOfAllRecordsShowsTheTotalOfTheStoredTimes) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = sample();
  tltest::ProgramRun run(kLoaded + "{Esc}RT{Down}{Enter}", opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  xbase::WorkArea& wa = run.rt().areas->area(1);
  long total = 0;
  for (wa.goTop(); !wa.eof(); wa.skip(1)) {
    const std::string dt = wa.get("DT").str();
    total += 60 * std::stol(dt.substr(0, 2)) + std::stol(dt.substr(3, 2));
  }
  EXPECT_TRUE(shows(run, "BASED ON BAUD RATE SET DURING IMPORT")) << run.text();
  EXPECT_TRUE(shows(run, "Your Download Time Is:"));
  // The sample's times add up to more than an hour, not to whole minutes.
  ASSERT_GT(total / 3600, 0);
  ASSERT_GT(total / 60 % 60, 0);
  ASSERT_GT(total % 60, 0);
  EXPECT_TRUE(shows(run, "     " + std::to_string(total / 3600) + " :hrs")) << total;
  EXPECT_TRUE(shows(run, "     " + std::to_string(total / 60 % 60) + " :mim")) << total;
  EXPECT_TRUE(shows(run, "     " + std::to_string(total % 60) + " :secs")) << total;
  EXPECT_TRUE(shows(run, "     For All Records."));
}

// Print Lists on the loaded sample: name, size and date to a text file, in
// the order of the database's index, a page of 15 records.
TEST(ReportsMenu, PrintListsWritesTheSampleInIndexOrder) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = sample();
  tltest::ProgramRun run(kLoaded +
                             "{Esc}RPP{Enter}{Down}{Enter}{Down}{Enter}{Esc}"
                             "OTA40{Enter}{Enter}{Enter}YLIST{Enter}{Enter}Q",
                         opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  ASSERT_TRUE(run.hasFile("LIST.TXT")) << run.text();
  const std::string bytes = run.fileBytes("LIST.TXT");
  std::string expected;
  xbase::WorkArea& wa = run.rt().areas->area(1);
  for (wa.goTop(); !wa.eof(); wa.skip(1)) {
    expected += wa.get("FNAME").str() + " " + wa.get("SIZE").str() + " ";
    // The date as the run time shows it (mm/dd/yy).
    const auto d = run.rt().eval->eval("DTOC(DATE)").str();
    expected += d + " \r\n";
  }
  const size_t body = bytes.find("--\r\nFNAME");
  ASSERT_NE(body, std::string::npos) << bytes;
  EXPECT_NE(bytes.find("FNAME        SIZE    DATE     \r\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected) << bytes;
  EXPECT_EQ(bytes.rfind("\r\n\r\n", 0), 0u);
}

}  // namespace
