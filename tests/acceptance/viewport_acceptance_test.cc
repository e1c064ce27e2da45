// The view port through the menu: a BBS name added in the BBS Names Database
// is offered by the next load; Vertical Edit over the loaded list steps,
// deletes and removes the marked record through its Other Menu; other
// dBase III readers read both tables.
#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(ViewPortMenu, BbsNameAddedThenLoadedThenVerticalEdit) {
  tltest::ProgramOptions opt;
  opt.files["SAMPLE.TXT"] = readFile(std::string(TL_SOURCE_DIR) + "/samples/SAMPLE.TXT");
  tltest::ProgramRun run(
      " "
      // Utilities > BBS Names Database: add "Lighthouse Keeper", LK.
      "UBALighthouse Keeper{Enter}LKYYQY{Esc}"
      // The extensions, the speed, the load (the new name picked), the open.
      "UEZIPEXEDOC{Enter}S{Down}{Enter}{Esc}FL{Enter}SAMPLE{Enter}{Enter}O{Enter}{Esc}"
      // Edit > Vertical Edit: next record, delete it, Other Menu >
      // Remove Duplicates (the marked record goes), quit.
      "EVND"
      "O{Down}{Down}{Enter}"
      "QY",
      opt);
  ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  EXPECT_EQ(run.text().find("V·I·E·W"), std::string::npos) << run.text();
  EXPECT_NE(run.text().find("\\SAMPLE (14 RECORDS)"), std::string::npos) << run.text();
  xbase::WorkArea& wa = run.rt().areas->area(1);
  ASSERT_TRUE(wa.used());
  EXPECT_EQ(wa.lastrec(), 14u);
  EXPECT_EQ(wa.recno(), 1u) << "Vertical Edit ends on the first record";
  EXPECT_EQ(wa.get("BBS").str(), "LK");
  EXPECT_EQ(run.rt().vars->find("QUERY_EXP")->str(), "");
  run.rt().areas->closeAll();

  const std::string python =
      std::getenv("TL_PYTHON") ? std::getenv("TL_PYTHON") : "/usr/bin/python3";
  if (std::system((python + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 with dbfread is not installed";
  const std::string out = run.dir() + "/read.txt";
  const std::string cmd = python + " -c \"import dbfread; b = dbfread.DBF('" + run.dir() +
                          "/BCODE.TLF'); print([(r['BBS'], r['BBSCODE']) for r in b]); t = "
                          "dbfread.DBF('" +
                          run.dir() +
                          "/SAMPLE.dbf'); print(len(t), set(r['BBS'] for r in t))\" > " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(readFile(out), "[('Lighthouse Keeper', 'LK')]\n14 {'LK'}\n");
}

}  // namespace
