// Copy Records, Add Records and the structure editor through the menu, on
// the sample listing: the records copied out are appended back, and the
// list database changed in "User Define" keeps its records.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/program.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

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
    "{Enter} UEZIPEXEDOC{Enter}S{Down}{Enter}{Esc}FL{Enter}SAMPLE{Enter}O{Enter}{Esc}";

// "NAME C 12|..." and the record count of a table in the folder.
std::string structureOf(const tltest::TempDir& dir, const std::string& file, uint32_t* count) {
  auto env = xbase::newPosixEnv();
  auto t = xbase::Table::open(env.get(), env->resolve(dir.file(file)), true);
  if (!t.isOk()) return "<" + t.status().toString() + ">";
  std::string s;
  for (const xbase::FieldDesc& f : t.value()->fields()) {
    if (!s.empty()) s += "|";
    s += f.name + " " + f.type + " " + std::to_string(f.width);
  }
  *count = t.value()->recordCount();
  return s;
}

TEST(TransferMenu, CopyOutAppendBackAndChangeTheStructure) {
  tltest::TempDir dir;
  dir.write("SAMPLE.TXT", sample());
  tltest::ProgramOptions opt;
  opt.workDir = dir.path();
  uint32_t copied = 0, appended = 0, after = 0;
  {
    // File > Copy Records: all records into OUT; then File > Add Records
    // from OUT (the first table offered), all records, F10 and yes.
    tltest::ProgramRun run(kLoaded + "FC{Down}{Down}{Enter}OUT{Enter}{Enter}" +
                               "FA{Enter}{Esc}{F10}{Enter}",
                           opt);
    ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
    // The database is open again with its index.
    EXPECT_EQ(run.rt().areas->area(1).indexCount(), 1);
  }
  const std::string layout = structureOf(dir, "OUT.DBF", &copied);
  EXPECT_EQ(layout,
            "FNAME C 12|SIZE C 7|DATE D 8|COMMENTS C 52|DT C 5|BBS C 2|CATALOG C 15|NOTES M 10");
  EXPECT_GT(copied, 0u);
  EXPECT_EQ(structureOf(dir, "SAMPLE.DBF", &appended), layout);
  EXPECT_EQ(appended, 2 * copied);
  {
    // File > Make Database, "User Define": SAMPLE.DBF (the table
    // offered with an S), a field added at the end.
    tltest::ProgramRun run(
        "{Enter}FM{Right}{Enter}S{Enter}{End}{Ins}RATING{Enter}N3{Enter}0{Enter}"
        "{F10}{Enter}",
        opt);
    ASSERT_EQ(run.end(), tltest::ProgramRun::End::ScriptExhausted) << run.text();
  }
  EXPECT_EQ(structureOf(dir, "SAMPLE.DBF", &after), layout + "|RATING N 3");
  EXPECT_EQ(after, 2 * copied);
  EXPECT_FALSE(dir.has("SAMPLE.NTX"));  // built again from the new structure at the next open
}

}  // namespace
