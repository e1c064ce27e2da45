// Damaged files give clean errors of the right class and are never written.
#include <functional>
#include <random>

#include "dbf_test_util.h"
#include "xbase/dbf/index.h"

namespace xbase::testing {
namespace {

class CorruptionTest : public DbfTest {
 protected:
  void SetUp() override {
    areas.create("LIST", listLayout());
    areas.use("LIST");
    for (int i = 0; i < 40; ++i) {
      wa().appendBlank();
      wa().put("FNAME", Value::chr("FILE" + std::to_string(i * 37 % 40) + ".ZIP"));
      wa().put("DATE", Value::date(dayFromYmd(1993, 1 + i % 12, 1 + i % 28)));
      wa().put("NOTES", Value::memo(std::string(size_t(100 + i * 30), char('a' + i % 26))));
    }
    wa().indexOn("FNAME", key("FNAME"), "LIST");
    areas.closeAll();
    dbf = env.fileBytes("/LIST.DBF");
    dbt = env.fileBytes("/LIST.DBT");
    ntx = env.fileBytes("/LIST.NTX");
  }

  // Opens the files as they are and reads everything; returns the class of
  // the first error, or -1 when all went through.
  int readAll() {
    try {
      areas.closeAll();
      areas.use("LIST");
      for (wa().goTop(); !wa().eof(); wa().skip(1))
        for (int i = 0; i < wa().fieldCount(); ++i) (void)wa().get(i);
      wa().setIndex({"LIST"});
      int n = 0;
      for (wa().goTop(); !wa().eof() && n < 1000; wa().skip(1)) ++n;
      for (wa().goBottom(); !wa().bof() && n < 2000; wa().skip(-1)) ++n;
      (void)wa().seek(Value::chr("FILE1"));
      areas.closeAll();
      return -1;
    } catch (const Error& e) {
      lastError = e;
      try {
        areas.closeAll();
      } catch (const Error&) {
      }
      return int(e.cls);
    }
  }

  std::string dbf, dbt, ntx;
  Error lastError{ErrorClass::Misc, ""};
};

TEST_F(CorruptionTest, HeaderFieldsThatDisagreeAreRefusedAtOpen) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"record count beyond the file", 4, 0xFF},
      {"header length too small", 8, 0x10},
      {"header length not the field list's", 8, 0x40},
      {"record length not the widths' sum", 10, 0x11},
      {"not a table", 0, 0x41},
      {"a dBase IV table with its own memo layout", 0, 0x8B},
      {"field type unknown", 32 + 11, 'X'},
      {"date width wrong", 32 + 32 * 2 + 16, 9},
  };
  for (const Case& c : cases) {
    std::string bad = dbf;
    bad[c.at] = char(c.value);
    env.putFile("/LIST.DBF", bad);
    try {
      areas.use("LIST");
      FAIL() << c.what;
    } catch (const Error& e) {
      EXPECT_EQ(e.cls, ErrorClass::Open) << c.what;
      EXPECT_EQ(e.description, "corruption detected") << c.what;
      EXPECT_EQ(e.operation, "USE");
    }
    EXPECT_FALSE(wa().used());
    EXPECT_EQ(env.fileBytes("/LIST.DBF"), bad) << "written into: " << c.what;
  }
}

TEST_F(CorruptionTest, TruncatedFilesGiveCleanErrors) {
  // A table cut anywhere: refused at open, or readable up to what is there.
  for (size_t len = 0; len < dbf.size(); len += (len < 400 ? 1 : 97)) {
    env.putFile("/LIST.DBF", dbf.substr(0, len));
    int cls = readAll();
    EXPECT_TRUE(cls == -1 || cls == int(ErrorClass::Open) || cls == int(ErrorClass::Db)) << len;
    EXPECT_EQ(env.fileBytes("/LIST.DBF"), dbf.substr(0, len)) << "written into at " << len;
  }
  env.putFile("/LIST.DBF", dbf);
  // A truncated memo file: the memo text that runs off the end is an error.
  env.putFile("/LIST.DBT", dbt.substr(0, dbt.size() - 600));
  EXPECT_EQ(readAll(), int(ErrorClass::Db));
  EXPECT_EQ(lastError.description, "memo file corrupted");
  EXPECT_EQ(env.fileBytes("/LIST.DBT"), dbt.substr(0, dbt.size() - 600));
  env.putFile("/LIST.DBT", dbt.substr(0, 3));
  EXPECT_EQ(readAll(), int(ErrorClass::Open));
  // A missing memo file is an open error naming it, with DOS code 2.
  ASSERT_TRUE(env.remove("/LIST.DBT").isOk());
  EXPECT_EQ(readAll(), int(ErrorClass::Open));
  EXPECT_EQ(lastError.dosCode, 2);
  EXPECT_EQ(lastError.operands.at(0).str(), "LIST.DBT");
  EXPECT_FALSE(env.hasFile("/LIST.DBT"));
  env.putFile("/LIST.DBT", dbt);
  // A truncated index is refused or reported, never followed out of the file.
  for (size_t len : {size_t(0), size_t(100), size_t(1024), ntx.size() - 1024, ntx.size() - 1}) {
    env.putFile("/LIST.NTX", ntx.substr(0, len));
    EXPECT_EQ(readAll(), int(ErrorClass::Db)) << len;
    EXPECT_EQ(lastError.description, "index file corrupted") << len;
    EXPECT_EQ(env.fileBytes("/LIST.NTX"), ntx.substr(0, len)) << "written into at " << len;
  }
}

TEST_F(CorruptionTest, ForeignIndexHeaderIsRefused) {
  std::string bad = ntx;
  bad[0] = 7;  // another program's signature
  env.putFile("/LIST.NTX", bad);
  EXPECT_EQ(readAll(), int(ErrorClass::Db));
  EXPECT_EQ(lastError.description, "index file corrupted");
  EXPECT_EQ(env.fileBytes("/LIST.NTX"), bad);
  // A root that points at itself or a child loop must not hang.
  bad = ntx;
  bad[4] = 0, bad[5] = 0, bad[6] = 0, bad[7] = 0;
  env.putFile("/LIST.NTX", bad);
  EXPECT_EQ(readAll(), int(ErrorClass::Db));
}

TEST_F(CorruptionTest, FlippedBytesNeverCrashOrHang) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string d = dbf, m = dbt, x = ntx;
    std::string* target = round % 3 == 0 ? &d : round % 3 == 1 ? &m : &x;
    for (int k = 0; k < 1 + int(rng() % 4); ++k) {
      size_t at = rng() % (round % 2 ? std::min<size_t>(target->size(), 1100) : target->size());
      (*target)[at] = char(rng());
    }
    env.putFile("/LIST.DBF", d);
    env.putFile("/LIST.DBT", m);
    env.putFile("/LIST.NTX", x);
    int cls = readAll();
    // A changed key text or field name leaves the key naming nothing: the key's own error.
    EXPECT_TRUE(
        cls == -1 || cls == int(ErrorClass::Open) || cls == int(ErrorClass::Db) ||
        (cls == int(ErrorClass::Undef) && lastError.description == "variable does not exist"))
        << round << " " << lastError.description;
    // Reading never writes the table or the memo file. An index that does
    // not agree with the table is built again at open; otherwise it stays
    // as it was.
    EXPECT_EQ(env.fileBytes("/LIST.DBF"), d) << round;
    EXPECT_EQ(env.fileBytes("/LIST.DBT"), m) << round;
    if (env.fileBytes("/LIST.NTX") != x) {
      auto ix = Index::open(&env, "/LIST.NTX");
      ASSERT_TRUE(ix.isOk()) << round << " " << ix.status().toString();
      EXPECT_TRUE(ix.value()->verify().isOk()) << round;
    }
  }
}

// Full disk and short reads in the middle of the writers.
class FaultTest : public ::testing::Test {
 protected:
  FaultTest() : fault(&mem), areas(&fault, &sets) {
    areas.setKeyCompiler([this](const std::string& t) { return compileKey(&areas, t); });
  }
  void fill(int n) {
    areas.create("T", {{"NAME", 'C', 20, 0}, {"NOTES", 'M', 10, 0}});
    areas.use("T");
    for (int i = 0; i < n; ++i) {
      areas.current().appendBlank();
      areas.current().put(0, Value::chr("R" + std::to_string((i * 7) % n)));
      if (i % 3 == 0) areas.current().put(1, Value::memo("memo " + std::to_string(i)));
      if (i % 4 == 0) areas.current().deleteRecord();
    }
    areas.current().flush();
  }
  MemEnv mem;
  FaultEnv fault;
  Sets sets;
  WorkAreas areas;
};

TEST_F(FaultTest, PackOnAFullDiskLeavesTheOldTable) {
  fill(200);
  areas.current().indexOn("NAME", compileKey(&areas, "NAME"), "T");
  areas.current().flush();
  const std::string before = mem.fileBytes("/T.DBF");
  const std::string ixBefore = mem.fileBytes("/T.NTX");
  for (uint64_t budget : {0, 100, 3000}) {
    fault.failWritesAfter(budget);
    EXPECT_THROW(areas.current().pack(), Error) << budget;
    fault.clear();
    EXPECT_EQ(mem.fileBytes("/T.DBF"), before) << budget;
    auto files = mem.list("/");
    for (const auto& e : *files) EXPECT_EQ(e.name.find("~TL"), std::string::npos) << e.name;
  }
  // The area still works; a PACK with room succeeds.
  EXPECT_EQ(areas.current().lastrec(), 200u);
  areas.current().pack();
  EXPECT_EQ(areas.current().lastrec(), 150u);
  (void)ixBefore;
}

TEST_F(FaultTest, PackWhoseIndexCannotBeRebuiltLeavesNoStaleIndex) {
  fill(200);
  areas.current().indexOn("NAME", compileKey(&areas, "NAME"), "T");
  areas.current().flush();
  // Room for the new table, none for the new index.
  fault.failWritesAfter(6400);
  EXPECT_THROW(areas.current().pack(), Error);
  fault.clear();
  EXPECT_EQ(areas.current().lastrec(), 150u);
  EXPECT_EQ(areas.current().indexCount(), 0);
  // An index whose record numbers point at the old table would mislead.
  EXPECT_FALSE(mem.hasFile("/T.NTX"));
}

TEST_F(FaultTest, FailedRenameKeepsTheOldFiles) {
  fill(50);
  const std::string before = mem.fileBytes("/T.DBF");
  fault.failRenames(true);
  EXPECT_THROW(areas.current().pack(), Error);
  EXPECT_THROW(areas.current().zap(), Error);
  fault.clear();
  EXPECT_EQ(mem.fileBytes("/T.DBF"), before);
  EXPECT_EQ(areas.current().lastrec(), 50u);
}

// Every whole-file write goes through a scratch file; when it fails, the
// error names the file the user asked for, never the scratch file.
TEST_F(FaultTest, ScratchFileFailuresNameTheFileAskedFor) {
  fill(30);
  areas.current().indexOn("NAME", compileKey(&areas, "NAME"), "T");
  areas.current().flush();
  struct Op {
    const char* what;
    std::function<void()> run;
    const char* file;
  };
  WorkArea& w = areas.current();
  const Op ops[] = {
      {"INDEX ON", [&] { w.indexOn("NAME", compileKey(&areas, "NAME"), "BYNAME"); }, "BYNAME.NTX"},
      {"REINDEX", [&] { w.reindex(); }, "T.NTX"},
      {"COPY TO", [&] { w.copyTo("OUT"); }, "OUT.DBF"},
      {"COPY TO SDF", [&] { w.copyToSdf("OUT"); }, "OUT.TXT"},
      {"COPY STRUCTURE EXTENDED", [&] { w.copyStructureExtended("EXT"); }, "EXT.DBF"},
      {"CREATE",
       [&] {
         areas.create("NEW", {{"A", 'C', 5, 0}});
       },
       "NEW.DBF"},
      {"PACK", [&] { w.pack(); }, "T.DBF"},
      {"ZAP", [&] { w.zap(); }, "T.DBF"},
  };
  struct Fault {
    const char* what;
    std::function<void()> arm;
    ErrorClass cls;
  };
  const Fault faults[] = {
      {"create refused", [&] { fault.failCreates(true); }, ErrorClass::Open},
      {"disk full", [&] { fault.failWritesAfter(0); }, ErrorClass::Db},
      {"rename failed", [&] { fault.failRenames(true); }, ErrorClass::Db},
  };
  for (const Fault& f : faults) {
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(f.what) + " / " + op.what);
      if (std::string(op.what) == "CREATE" && std::string(f.what) == "disk full")
        continue;  // nothing written yet
      // A failed INDEX ON leaves the area without indexes, as a successful one
      // closes the others.
      if (w.indexCount() == 0) {
        ASSERT_NO_THROW(w.setIndex({"T"}));
      }
      f.arm();
      try {
        op.run();
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.cls, f.cls) << e.description;
        ASSERT_FALSE(e.operands.empty());
        // A table with memos may fail on its memo file first; that name is
        // as good (both are the user's files).
        std::string memo = std::string(op.file).substr(0, std::string(op.file).size() - 4) + ".DBT";
        if (e.operands[0].str() != memo) {
          EXPECT_EQ(e.operands[0].str(), op.file);
        }
      }
      fault.clear();
      // The old index still describes the records: a failed REINDEX keeps it.
      if (std::string(op.what) == "REINDEX") {
        EXPECT_EQ(w.indexCount(), 1);
      }
      auto files = mem.list("/");
      for (const auto& e : *files) {
        EXPECT_EQ(e.name.find("~TL"), std::string::npos) << e.name;
      }
    }
  }
  // Nothing was lost on the way.
  EXPECT_EQ(w.lastrec(), 30u);
  EXPECT_EQ(w.indexCount(), 1);
}

// A directory in the way of an index: the open error names the index file
// with the path under which it was tried.
TEST_F(DbfTest, IndexThatCannotReplaceADirectoryNamesTheIndex) {
  env.mkdir("/data/LIBERTY.NTX");
  areas.create("/data/LIBERTY", {{"FNAME", 'C', 12, 0}});
  areas.use("/data/LIBERTY");
  addNames({"B", "A"});
  try {
    wa().indexOn("FNAME", key("FNAME"), "/data/LIBERTY");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.cls, ErrorClass::Open);
    EXPECT_EQ(e.dosCode, 5);
    EXPECT_EQ(e.operands.at(0).str(), "/data/LIBERTY.NTX");
  }
  auto files = env.list("/data");
  for (const auto& e : *files) EXPECT_EQ(e.name.find("~TL"), std::string::npos) << e.name;
  EXPECT_EQ(order(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(FaultTest, AppendOnAFullDiskNeverCountsAPartialRecord) {
  fill(10);
  fault.failWritesAfter(30);
  WorkArea& w = areas.current();
  EXPECT_THROW(
      {
        for (int i = 0; i < 10; ++i) {
          w.appendBlank();
          w.put(0, Value::chr("more"));
        }
        w.flush();
      },
      Error);
  // While the disk is full, the header counts only complete records.
  std::string b = mem.fileBytes("/T.DBF");
  uint32_t count = uint32_t(uint8_t(b[4])) | uint32_t(uint8_t(b[5])) << 8;
  EXPECT_EQ(count, 10u);
  EXPECT_GE(b.size(), size_t(32 + 64 + 1) + size_t(count) * 31);
  // With room again, the appended records were kept and reach the file.
  fault.clear();
  areas.closeAll();
  b = mem.fileBytes("/T.DBF");
  count = uint32_t(uint8_t(b[4])) | uint32_t(uint8_t(b[5])) << 8;
  EXPECT_EQ(count, 20u);
  EXPECT_EQ(b.size(), size_t(32 + 64 + 1) + size_t(count) * 31 + 1);
  areas.use("T");
  EXPECT_EQ(areas.current().lastrec(), count);
  areas.current().goBottom();
  EXPECT_NE(areas.current().get(0).str(), std::string(20, '\0'));
}

TEST_F(FaultTest, AChangeThatCannotBeWrittenIsKeptForTheNextTry) {
  fill(10);
  WorkArea& w = areas.current();
  w.go(3);
  w.put(0, Value::chr("changed"));
  fault.failWritesAfter(0);
  EXPECT_THROW(w.go(4), Error);
  fault.clear();
  w.flush();
  areas.closeAll();
  areas.use("T");
  areas.current().go(3);
  EXPECT_EQ(trimmed(areas.current().get(0).str()), "changed");
}

TEST_F(FaultTest, CloseOnAFullDiskReportsTheLossAndStillCloses) {
  fill(10);
  areas.current().appendBlank();
  areas.current().put(0, Value::chr("pending"));
  fault.failWritesAfter(0);
  try {
    areas.closeAll();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.cls, ErrorClass::Db);
    EXPECT_EQ(e.description, "write error");
    EXPECT_EQ(e.dosCode, 29);
  }
  fault.clear();
  EXPECT_FALSE(areas.area(1).used());
  areas.use("T");
  EXPECT_EQ(areas.current().lastrec(), 10u);
}

// A held append (APPEND FROM, Add Records) that cannot be written leaves
// the table as it was on disk and in the area, with an index that agrees;
// one whose filling fails halfway keeps what it had appended, indexed.
TEST_F(FaultTest, AHeldAppendLeavesTheTableAndItsIndexAgreeing) {
  struct Case {
    const char* what;
    std::function<void()> arm;  // after five records are appended
    uint32_t kept;
  };
  const Case cases[] = {
      {"rename refused", [&] { fault.failRenames(true); }, 0},
      {"disk full", [&] { fault.failWritesAfter(0); }, 0},
      {"disk full after a little", [&] { fault.failWritesAfter(700); }, 0},
      {"the filling fails", [] { throw Error(ErrorClass::Db, "write error", "APPEND", {}, 29); },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    areas.closeAll();
    fill(20);
    WorkArea& w = areas.current();
    w.indexOn("NAME", compileKey(&areas, "NAME"), "T");
    w.flush();
    const std::string table = mem.fileBytes("/T.DBF");
    EXPECT_THROW(w.appendHeld([&] {
      for (int i = 0; i < 5; ++i) {
        w.appendBlank();
        w.put(0, Value::chr("A" + std::to_string(i)));
        w.put(1, Value::memo("held memo " + std::to_string(i)));
      }
      c.arm();
      w.appendBlank();
      w.put(0, Value::chr("Z"));
    }),
                 Error);
    fault.clear();
    if (c.kept == 0) {
      EXPECT_EQ(mem.fileBytes("/T.DBF"), table);
    }
    // In the area and after a new open alike: the records and their keys
    // (the area may have had to leave a marked index to the next open).
    for (int round = 0; round < 2; ++round) {
      WorkArea& a = areas.current();
      ASSERT_TRUE(a.used());
      ASSERT_EQ(a.indexCount(), round == 1 || a.indexCount() == 1 ? 1 : 0);
      EXPECT_EQ(a.lastrec(), 20u + c.kept) << round;
      uint32_t n = 0;
      std::string prev;
      for (a.goTop(); !a.eof(); a.skip(1), ++n) {
        const std::string k = a.get(0).str();
        if (a.indexCount() == 1) {
          EXPECT_LE(prev, k) << round;
        }
        prev = k;
      }
      EXPECT_EQ(n, a.lastrec()) << round;
      a.go(21);
      EXPECT_EQ(a.get(1).str(), c.kept ? "held memo 0" : "") << round;
      areas.closeAll();
      areas.use("T");
      areas.current().setIndex({"T"});
    }
    auto files = mem.list("/");
    for (const auto& e : *files) EXPECT_EQ(e.name.find("~TL"), std::string::npos) << e.name;
  }
}

TEST_F(FaultTest, ShortReadsHalfwayAreErrorsNotCrashes) {
  fill(300);
  areas.closeAll();
  for (uint64_t budget : {10, 500, 5000, 20000}) {
    fault.failReadsAfter(budget);
    try {
      areas.use("T");
      for (WorkArea& w = areas.current(); !w.eof(); w.skip(1)) (void)w.get(1);
    } catch (const Error& e) {
      EXPECT_TRUE(e.cls == ErrorClass::Open || e.cls == ErrorClass::Db) << budget;
    }
    fault.clear();
    areas.closeAll();
  }
}

}  // namespace
}  // namespace xbase::testing
