// Format/Print Labels (Reports) through the menu, on the sample listing
// loaded and opened as a user does it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/program.h"
#include "xbase/dbf/workarea.h"
#include "xbase/expr/evaluator.h"
#include "xbase/runtime/host.h"

namespace {

std::string sample() {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::string kLoaded =
    " UEZIPEXEDOC{Enter}S{Down}{Enter}{Esc}"
    "FL{Enter}SAMPLE{Enter}O{Enter}";

// Trimmed, runs of blanks reduced to one, padded to the label's 35.
std::string padded(const std::string& text) {
  std::string s;
  std::istringstream words(text);
  for (std::string w; words >> w;) s += (s.empty() ? "" : " ") + w;
  return s + std::string(35 - s.size(), ' ') + "\r\n";
}

TEST(ReportsMenu, LabelsOfEveryRecordInIndexOrder) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = sample();
  // A new label file with two lines, every record once, continuous stock;
  // "Process Complete" and Quit.
  tltest::ProgramRun run(kLoaded +
                             "{Esc}RFNFILES{Enter}CFNAME{Enter}SIZE+'  '+DTOC(DATE){Ctrl-W}Y"
                             "G{Enter}{Enter}{Enter}{Enter}Q",
                         opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  ASSERT_TRUE(run.hasFile("FILES.LBL")) << run.text();
  const std::string lbl = run.fileBytes("FILES.LBL");
  ASSERT_EQ(lbl.size(), 1034u);
  EXPECT_EQ(lbl.substr(73, 5), "FNAME");
  EXPECT_EQ(lbl.substr(133, 20), "SIZE+'  '+DTOC(DATE)");
  ASSERT_NE(run.host().printer(), nullptr);
  ASSERT_EQ(run.host().printer()->jobs().size(), 1u) << run.text();
  const std::string& job = run.host().printer()->jobs()[0].second;
  // Each label: its two lines (blanks reduced to one), three empty lines of
  // the height and the line between.
  std::string expected;
  xbase::WorkArea& wa = run.rt().areas->area(1);
  for (wa.goTop(); !wa.eof(); wa.skip(1)) {
    expected += padded(wa.get("FNAME").str()) +
                padded(wa.get("SIZE").str() + " " + run.rt().eval->eval("DTOC(DATE)").str()) +
                padded("") + padded("") + padded("") + "\r\n";
  }
  ASSERT_GT(expected.size(), 0u);
  EXPECT_EQ(job, expected);
}

}  // namespace
