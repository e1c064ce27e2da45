// Browse Edit through the menu on a loaded listing: a record added in the
// form, a field edited in place and a record deleted reach the table, which
// other dBase III readers then read.
#include <gtest/gtest.h>

#include <cstdlib>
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

// From the splash screen: extensions ZIP, EXE and DOC, 2400 bit/s, the
// sample loaded as SAMPLE and opened.
const std::string kOpenSample =
    " UE"
    "ZIPEXEDOC{Enter}"
    "S{Down}{Enter}{Esc}"
    "FL{Enter}SAMPLE{Enter}"
    "O{Enter}";

TEST(BrowseEdit, EditsThroughTheMenuReachTheTable) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = readFile(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT");
  // Edit > Browse Edit, all fields. The first record (by name) gets a new
  // name in place; a record is added in the form; the second is deleted.
  tltest::ProgramRun run(kOpenSample +
                             "{Esc}EB{Enter}"
                             "{Enter}{Ctrl-Y}AAA.ZIP{Enter}"
                             "A{Ctrl-Y}ZZZ.ZIP{F10}{Enter}"
                             "{Ctrl-PgUp}{Down}D{Enter}"
                             "Q{Enter}",
                         opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_NE(run.line(22).find("\\SAMPLE (16 RECORDS)"), std::string::npos) << run.text();
  EXPECT_EQ(run.line(0).find("[Browse Window]"), std::string::npos)
      << run.text();  // screen put back

  xbase::WorkArea& wa = run.rt().areas->area(1);
  ASSERT_TRUE(wa.used());
  wa.goTop();
  EXPECT_EQ(wa.get("FNAME").str(), "AAA.ZIP     ");
  wa.skip(1);
  EXPECT_TRUE(wa.deleted());
  wa.goBottom();
  EXPECT_EQ(wa.get("FNAME").str(), "ZZZ.ZIP     ");
  run.rt().areas->closeAll();

  const std::string python =
      std::getenv("TL_PYTHON") ? std::getenv("TL_PYTHON") : "/usr/bin/python3";
  if (std::system((python + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 with dbfread is not installed";
  const std::string out = run.dir() + "/names.txt";
  const std::string cmd =
      python + " -c \"import dbfread; t = dbfread.DBF('" + run.dir() +
      "/SAMPLE.dbf'); print(len(t), len(t.deleted)); "
      "print(sorted(r['FNAME'] for r in t)[0], sorted(r['FNAME'] for r in t)[-1])\" > " +
      out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(readFile(out), "15 1\nAAA.ZIP ZZZ.ZIP\n");
}

}  // namespace
