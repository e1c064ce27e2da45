// Runs every scenario file (*.scn) of this folder as a test of its own, and
// checks that a mistake in a scenario file is reported with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace {

// TL_SOURCE_DIR is set by the build, so the folder is found whatever directory the tests are
// started from.
const std::string kFolder = std::string(TL_SOURCE_DIR) + "/tests/scenarios";

// Lists the names without their folder, leaving subfolders out. The directory gives its entries in
// no fixed order, so the sort keeps the order of the tests stable.
std::vector<std::string> scenarioFiles() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(kFolder))
    if (e.path().extension() == ".scn") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Carries no state of its own; the parameter is the bare name of one scenario file.
class Scenarios : public ::testing::TestWithParam<std::string> {};

TEST_P(Scenarios, Run) {
  // A malformed file throws here, which fails this one test and leaves the other scenarios to run.
  const tltest::Scenario sc = tltest::readScenario(kFolder + "/" + GetParam(), TL_SOURCE_DIR);
  EXPECT_TRUE(tltest::runScenario(sc));
}

// The list is read when the program runs, so a new .scn file becomes a test with no change here.
INSTANTIATE_TEST_SUITE_P(Files, Scenarios, ::testing::ValuesIn(scenarioFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Drops the four characters of ".scn", which the filter in
                           // scenarioFiles() guarantees are there.
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           // Test names may hold only letters, digits and underscores, so
                           // "a-b.scn" becomes "a_b". Names must also be unique: "a-b.scn" and
                           // "a_b.scn" side by side would collide.
                           return name;
                         });

TEST(ScenarioFormat, MistakesNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"keys {Enter}\nscreem 3\n|x\n",
       "bad.scn:2: unknown directive 'screem' (copy, file, folder, colour, terminal, keys, end,"
       " message, screen, at, attr, shows, hides, terminal-shows, exists, missing, expect-file,"
       " table)"},
      {"keys x\nterminal 80 by 24\n", "bad.scn:2: 'terminal' needs a size: terminal 80x24"},
      {"# no keys at all\nshows x\n", "bad.scn:0: no keys: a scenario needs a 'keys' line"},
      {"keys x\n|stray\n",
       "bad.scn:2: a '|' line belongs under file, screen, at, expect-file or table"},
      {"keys x\nscreen 25\n|x\n", "bad.scn:2: the row 25 is outside 0..24"},
      {"keys x\nat 3 x\n|x\n", "bad.scn:2: the column is not a number: 'x'"},
      {"keys x\nscreen 3\nshows y\n",
       "bad.scn:2: 'screen' needs the expected text on '|' lines below it"},
      {"keys x\nscreen 24\n|a\n|b\n", "bad.scn:4: the rows run past row 24"},
      {"keys x\nattr 1 2 XYZ\n", "bad.scn:2: the attribute is two hex digits, not 'XYZ'"},
      {"keys x\nend finished\n",
       "bad.scn:2: unknown end 'finished' (exhausted, exit or program-end)"},
      {"keys x\nmessage Proc TL5\n",
       "bad.scn:2: 'message' is the message of a program end: add 'end program-end'"},
      {"keys x\ncopy samples/NO-SUCH.TXT\n",
       "bad.scn:2: cannot read 'samples/NO-SUCH.TXT' (a path below the source tree)"},
      {"keys x\nfile ../OUT.TXT\n",
       "bad.scn:2: '../OUT.TXT' is not a plain file name of the working folder"},
      {"keys x\nexpect-file A.TXT dos\n",
       "bad.scn:2: unknown line end 'dos' (lf, crlf, lfcr or none)"},
      {"keys x\ncolour\n", "bad.scn:2: 'colour' needs on or off"},
      {"keys x\n  shows y\n", "bad.scn:2: a line begins with a blank; body lines begin with '|'"},
  };
  for (const Case& c : cases) {
    try {
      // The text is passed in directly, so "bad.scn" is just a label for the messages and need not
      // exist.
      tltest::parseScenario("bad.scn", c.text, TL_SOURCE_DIR);
      ADD_FAILURE() << "no error for:\n" << c.text;
    } catch (const tltest::ScenarioError& e) {
      // Compares the whole message, so a new directive in the parser also has to be added to the
      // list in the first case.
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
  try {
    tltest::readScenario(kFolder + "/no-such.scn", TL_SOURCE_DIR);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const tltest::ScenarioError& e) {
    // A file that cannot be read has no line to name, so the message carries the path alone.
    EXPECT_EQ(std::string(e.what()), kFolder + "/no-such.scn: cannot read the scenario file");
  }
}

// A scenario whose checks do not hold fails with each check's line.
TEST(ScenarioFormat, FailedChecksNameTheirLines) {
  // Each directive has its own line, so the numbers 2, 3 and 4 expected below belong to shows,
  // exists and end.
  const tltest::Scenario sc = tltest::parseScenario("wrong.scn",
                                                    "keys {Enter}\n"
                                                    "shows No such text\n"
                                                    "exists NOSUCH.DBF\n"
                                                    "end exit\n",
                                                    TL_SOURCE_DIR);
  // The outcome comes back as a value instead of being reported at once, so this test can expect
  // the failure and read its text.
  const ::testing::AssertionResult r = tltest::runScenario(sc);
  ASSERT_FALSE(r);
  const std::string m = r.message();
  // All three failed checks have to be in one message: the run may not stop at the first.
  EXPECT_NE(m.find("wrong.scn:2: the screen does not show |No such text|"), std::string::npos) << m;
  EXPECT_NE(m.find("wrong.scn:3: no file NOSUCH.DBF in the folder"), std::string::npos) << m;
  // The single Enter does not end the program, so it runs out of keys, while the scenario asks for
  // an exit.
  EXPECT_NE(
      m.find("wrong.scn:4: the run ended as exhausted (the program waited for a key), not as exit"),
      std::string::npos)
      << m;
  // The message also carries the screen, so a failed scenario can be understood from the test log.
  EXPECT_NE(m.find("the screen:\n"), std::string::npos) << m;
}

}  // namespace
