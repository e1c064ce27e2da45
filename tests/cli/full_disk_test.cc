#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "xbase/env.h"

namespace {

using tltest::CliFixture;

// The command line over a disk that fills up.
class FullDisk : public CliFixture {
 protected:
  tltest::SessionOptions options() const override {
    tltest::SessionOptions o;
    o.faultEnv = true;
    return o;
  }
  xbase::FaultEnv& faults() { return session_->faults(); }
};

// Each writer, stopped by a full disk at its first write and halfway:
// a clear message naming the file asked for (never a scratch file), exit
// status 1, and the folder as it was.
TEST_F(FullDisk, EveryWriterTellsItAndLeavesTheFolderAsItWas) {
  write("A.TXT",
        "TWO.ZIP        200 01-03-93 second archive\r\n"
        "ONE.ZIP        100 01-02-93 first archive\r\n"
        "                              | more about one\r\n"
        "GAME.EXE      3000 02-03-94 a game\r\n");
  write("B.TXT", read("A.TXT"));
  ASSERT_EQ(run({"load", "A.TXT", "--db", "L", "--rate", "2400"}).status, 0);
  ASSERT_EQ(run({"export", "L", "--format", "csv", "--out", "l.csv"}).status, 0);
  struct Writer {
    std::vector<std::string> args;
    std::string err;
  } writers[] = {
      {{"load", "A.TXT", "B.TXT", "--db", "NEW", "--rate", "2400"},
       "tollery load: cannot write NEW.dbf: write error\n"},
      {{"load", "B.TXT", "--db", "L", "--rate", "2400", "--append"},
       "tollery load: cannot write L.dbf: write error\n"},
      {{"check", "L", "--repair"}, "tollery check: cannot write L_R.DBF: write error\n"},
      {{"export", "L", "--format", "csv", "--out", "out.csv"},
       "tollery export: cannot write out.csv: the disk is full\n"},
      {{"import-csv", "l.csv", "--db", "FROMCSV"},
       "tollery import-csv: cannot write FROMCSV.dbf: write error\n"},
      {{"have", "L", ".", "--want", "want.txt"},
       "tollery have: cannot write want.txt: the disk is full\n"},
  };
  const auto before = files();
  for (const Writer& w : writers) {
    for (uint64_t budget : {uint64_t(0), uint64_t(40)}) {
      SCOPED_TRACE(w.args[0] + " " + w.args.back() + " after " + std::to_string(budget));
      faults().failWritesAfter(budget);
      const auto r = run(w.args);
      faults().clear();
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, w.err);
      EXPECT_EQ(files(), before);
    }
  }
}

}  // namespace
