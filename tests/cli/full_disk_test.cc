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

// A load stopped by a full disk at any of its writes (the table's, the
// memo file's, written beside them, and the index's) fails the same way.
TEST_F(FullDisk, ALoadStoppedAtAnyWriteLeavesTheFolderAsItWas) {
  std::string listing;
  for (int i = 0; i < 400; ++i)
    listing += "F" + std::to_string(i) + ".ZIP  " + std::to_string(100 + i) +
               " 01-02-93 entry\r\n                              | more about it\r\n";
  write("A.TXT", listing);
  const uint64_t start = faults().bytesWritten();
  ASSERT_EQ(run({"load", "A.TXT", "--db", "WHOLE", "--rate", "2400"}).status, 0);
  const uint64_t all = faults().bytesWritten() - start;
  std::filesystem::remove(dir() / "WHOLE.dbf");
  std::filesystem::remove(dir() / "WHOLE.dbt");
  std::filesystem::remove(dir() / "WHOLE.NTX");
  const auto before = files();
  for (uint64_t budget = 0; budget < all; budget += all / 16 + 1) {
    SCOPED_TRACE(budget);
    faults().failWritesAfter(budget);
    const auto r = run({"load", "A.TXT", "--db", "NEW", "--rate", "2400"});
    faults().clear();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("tollery load: cannot write NEW.dbf: ", 0), 0u) << r.err;
    EXPECT_EQ(files(), before);
  }
}

}  // namespace
