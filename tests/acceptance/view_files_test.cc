// View Files on the real listings of the shared folder: the listings with
// line feeds only read as well as the CR LF ones, and Ctrl-Z padding at the
// end of a file does not show.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.h"

namespace {

using tltest::ProgramOptions;
using tltest::ProgramRun;

std::string shared(const std::string& name) {
  std::ifstream in(std::string(TL_SHARED_DIR) + "/bbs-listings/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The lines of a text as a reader of the era would cut them: at CR LF, LF
// or CR, without the Ctrl-Z padding at the end, tabs set every 8 columns.
std::vector<std::string> cut(std::string s) {
  while (!s.empty() && s.back() == '\x1A') s.pop_back();
  std::vector<std::string> out;
  std::string line;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      out.push_back(line);
      line.clear();
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (s[i] == '\t') {
      line.append(8 - line.size() % 8, ' ');
    } else {
      line += s[i];
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Columns 4 to 76 of a screen row (UTF-8), trailing blanks cut.
std::string inner(const std::string& row) {
  std::string out;
  int col = 0;
  for (size_t i = 0; i < row.size();) {
    const unsigned char c = static_cast<unsigned char>(row[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (col >= 4 && col <= 76) out += row.substr(i, len);
    i += len;
    ++col;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// From the splash screen to Utilities > View Files.
constexpr const char* kViewFiles = "{Enter}UV";

TEST(ViewFiles, SharedListingsShowTheirFirstAndLastLines) {
  for (const char* name :
       {"textfiles_bbs_FILELISTS_fuzzylogic.txt", "SuperHackerDocs_FILES.BBS",
        "walnut-cpm_STARLET_GENIENEC_CPMNOV01.LST", "textfiles_bbs_FILELISTS_liberty.txt"}) {
    const std::string bytes = shared(name);
    ASSERT_FALSE(bytes.empty()) << name;
    const std::vector<std::string> lines = cut(bytes);
    ProgramOptions opt;
    opt.files["LIST.TXT"] = bytes;
    ProgramRun top(std::string(kViewFiles) + "LIST.TXT{Enter}", opt);
    ASSERT_EQ(top.end(), ProgramRun::End::ScriptExhausted) << top.text();
    EXPECT_EQ(inner(top.line(4)), lines[0].substr(0, 73)) << name << "\n" << top.text();
    EXPECT_EQ(inner(top.line(5)), lines[1].substr(0, 73)) << name << "\n" << top.text();
    ProgramRun end(std::string(kViewFiles) + "LIST.TXT{Enter}{End}", opt);
    ASSERT_EQ(end.end(), ProgramRun::End::ScriptExhausted) << end.text();
    EXPECT_EQ(inner(end.line(18)), lines.back().substr(0, 73)) << name << "\n" << end.text();
    EXPECT_EQ(inner(end.line(4)), lines[lines.size() - 15].substr(0, 73)) << name << "\n"
                                                                          << end.text();
  }
}

TEST(ViewFiles, EscReturnsToTheMenu) {
  ProgramOptions opt;
  opt.files["LIST.TXT"] = "one\r\ntwo\r\n";
  ProgramRun run(std::string(kViewFiles) + "LIST.TXT{Enter}{Esc}", opt);
  ASSERT_EQ(run.end(), ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_EQ(run.text().find("[LIST.TXT    ]"), std::string::npos) << run.text();
  EXPECT_NE(run.text().find("View Files"), std::string::npos) << run.text();
}

}  // namespace
