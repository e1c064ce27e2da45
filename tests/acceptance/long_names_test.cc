// A file name longer than the screen in the data folder: the pick box and the
// message about it keep their frames and their own texts in view.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program.h"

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

}  // namespace
