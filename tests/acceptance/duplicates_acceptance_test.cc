// Remove Duplicates through the menu on a listing loaded twice: one record of
// every name is left, the index list is open again, and other dBase III
// readers read the packed table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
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
// listing loaded as SAMPLE and opened, back on the menu bar.
const std::string kLoaded =
    " UEZIPEXEDOC{Enter}S{Down}{Enter}{Esc}FL{Enter}SAMPLE{Enter}O{Enter}{Esc}";

TEST(RemoveDuplicates, AListingLoadedTwiceKeepsOneRecordOfEachName) {
  const std::string sample = readFile(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT");
  tltest::ProgramOptions opt;
  // The first copy without its end-of-file byte, so the load reads both.
  std::string first = sample;
  if (!first.empty() && first.back() == '\x1a') first.pop_back();
  opt.files["SAMPLE.TXT"] = first + sample;
  {
    tltest::ProgramRun loaded(kLoaded, opt);
    ASSERT_EQ(loaded.rt().areas->area(1).lastrec(), 30u) << loaded.text();
  }
  tltest::ProgramRun run(kLoaded + "ER", opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_NE(run.text().find("\\SAMPLE (15 RECORDS)"), std::string::npos) << run.text();
  EXPECT_EQ(run.text().find("Removing Duplicates"), std::string::npos) << "box gone\n"
                                                                       << run.text();

  xbase::WorkArea& wa = run.rt().areas->area(1);
  ASSERT_TRUE(wa.used());
  EXPECT_GE(wa.indexOrd(), 1) << "the index list is open again";
  std::set<std::string> names;
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    EXPECT_FALSE(wa.deleted());
    EXPECT_TRUE(names.insert(wa.get("FNAME").str()).second) << wa.get("FNAME").str();
  }
  EXPECT_EQ(names.size(), 15u);
  run.rt().areas->closeAll();

  const std::string python =
      std::getenv("TL_PYTHON") ? std::getenv("TL_PYTHON") : "/usr/bin/python3";
  if (std::system((python + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 with dbfread is not installed";
  const std::string out = run.dir() + "/count.txt";
  const std::string cmd = python + " -c \"import dbfread; t = dbfread.DBF('" + run.dir() +
                          "/SAMPLE.dbf'); print(len(t), len(t.deleted), "
                          "len(set(r['FNAME'] for r in t)))\" > " +
                          out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(readFile(out), "15 0 15\n");
}

}  // namespace
