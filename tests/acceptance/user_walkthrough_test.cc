// Faults met while using the whole program as a user would, each kept as the
// key script that showed it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/program.h"
#include "xbase/dbf/workarea.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

tltest::ProgramOptions withSample() {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = readFile(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT");
  return opt;
}

// From the splash screen: extensions ZIP, EXE and DOC, 2400 bit/s, the
// sample loaded as SAMPLE and opened (its default index SAMPLE.NTX on FNAME).
const std::string kOpenSample =
    " UE"
    "ZIPEXEDOC{Enter}"
    "S{Down}{Enter}{Esc}"
    "FL{Enter}SAMPLE{Enter}"
    "O{Enter}";

// Walks the open table in its controlling order: the names, and whether the
// walk met every record once.
std::vector<std::string> namesInOrder(xbase::WorkArea& wa) {
  std::vector<std::string> names;
  for (wa.goTop(); !wa.eof(); wa.skip(1)) names.push_back(wa.get("FNAME").str());
  return names;
}

// New Index under the name of an index that is already open (here the
// default one, rebuilt on another key) must leave that file open once: two
// handles on one file each keep their own pages, and the next edit leaves
// the index out of step with the table.
TEST(UserWalkthrough, NewIndexOverAnOpenIndexIsOpenedOnce) {
  tltest::ProgramRun run(kOpenSample +
                             // Index > New Index: key FNAME+SIZE, written
                             // over SAMPLE.NTX, no progress shown, quit.
                             "{Esc}IN"
                             "{Enter}{Enter}{Down}{Enter}{Esc}"
                             "{Down}{Enter}Y"
                             "SAMPLE{Enter}YN"
                             "{Esc}"
                             // Browse Edit: the first name becomes ZZZ.ZIP.
                             "{Esc}EB{Enter}"
                             "{Enter}{Ctrl-Y}ZZZ.ZIP{Enter}"
                             "Q{Enter}",
                         withSample());
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_NE(run.line(23).find("Indices: SAMPLE.NTX"), std::string::npos) << run.text();
  EXPECT_EQ(run.line(23).find("SAMPLE.NTX SAMPLE.NTX"), std::string::npos) << run.text();

  xbase::WorkArea& wa = run.rt().areas->area(1);
  ASSERT_TRUE(wa.used());
  EXPECT_EQ(wa.indexCount(), 1);
  const std::vector<std::string> names = namesInOrder(wa);
  EXPECT_EQ(names.size(), wa.lastrec());
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "ZZZ.ZIP     ");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
