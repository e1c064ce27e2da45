// Index builds in bounded memory: past the memory allowed the keys are
// sorted in runs kept in a scratch file and merged into the pages. The file
// is the same, byte for byte, as the one built from all keys in memory, and
// no scratch file outlives the build, whatever stops it.
#include <functional>

#include "dbf_test_util.h"
#include "xbase/dbf/index.h"

namespace xbase::testing {
namespace {

bool noScratchFiles(MemEnv& env, const std::string& dir = "/") {
  auto files = env.list(dir);
  if (!files.isOk()) return false;
  for (const auto& e : *files)
    if (isScratchName(e.name)) return false;
  return true;
}

TEST(IndexBuilder, RunsMergeToTheBytesOfTheBuildInMemory) {
  struct Case {
    int keySize;
    int count;
    bool unique;
    int distinct;  // keys drawn from this many values, so many repeat
  } cases[] = {
      {12, 5000, false, 700}, {12, 5000, true, 700}, {3, 2000, false, 20}, {250, 300, false, 50},
      {12, 0, false, 1},      {12, 37, false, 37},   {12, 38, false, 10},  {8, 4000, true, 4000},
  };
  for (const Case& c : cases) {
    MemEnv env;
    uint32_t x = 777;
    Index::KeyList all(c.keySize);
    // A limit of 37 entries a run: the larger cases make dozens of runs.
    const size_t limit = 37 * (size_t(c.keySize) + 20);
    Index::Builder runs(&env, "/RUNS.NTX", c.keySize, limit);
    for (int i = 0; i < c.count; ++i) {
      x = x * 1103515245u + 12345u;
      std::string k = "K" + std::to_string((x >> 8) % uint32_t(c.distinct));
      all.add(k, uint32_t(i + 1));
      ASSERT_TRUE(runs.add(k, uint32_t(i + 1)).isOk());
    }
    if (c.count > 74) {
      EXPECT_GT(runs.runs(), 1u) << c.keySize << " " << c.count;
    }
    const ntx::IndexHeader h = ntx::makeHeader("K", c.keySize, 0, c.unique);
    auto a = Index::build(&env, "/MEM.NTX", h, std::move(all));
    auto b = runs.finish(h);
    ASSERT_TRUE(a.isOk() && b.isOk());
    uint64_t entries = 0;
    EXPECT_TRUE((*b)->verify(&entries).isOk());
    if (!c.unique) {
      EXPECT_EQ(entries, uint64_t(c.count));
    }
    EXPECT_EQ(env.fileBytes("/RUNS.NTX"), env.fileBytes("/MEM.NTX"))
        << c.keySize << " " << c.count << (c.unique ? " unique" : "");
    EXPECT_TRUE(noScratchFiles(env));
  }
}

class BoundedBuildTest : public DbfTest {
 protected:
  void SetUp() override {
    areas.create("LIST", listLayout());
    areas.use("LIST");
    uint32_t x = 99;
    for (int i = 0; i < 3000; ++i) {
      x = x * 1103515245u + 12345u;
      wa().appendBlank();
      wa().put("FNAME", Value::chr("F" + std::to_string((x >> 9) % 900) + ".ZIP"));
      wa().put("DATE", Value::date(dayFromYmd(1990 + int(x % 6), 1 + int(x % 12), 1)));
      if (i % 10 == 0) wa().deleteRecord();
    }
    wa().flush();
  }
  // Runs `build` with everything in memory, then with runs of 100 keys;
  // both leave the same index files.
  void sameBytes(const std::function<void()>& build, const std::vector<std::string>& files) {
    areas.setIndexBuildMemory(0);
    build();
    areas.flushAll();
    std::vector<std::string> inMemory;
    for (const auto& f : files) inMemory.push_back(env.fileBytes(f));
    areas.setIndexBuildMemory(100 * 40);
    build();
    areas.flushAll();
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(env.fileBytes(files[i]), inMemory[i]) << files[i];
    EXPECT_TRUE(noScratchFiles(env));
  }
};

TEST_F(BoundedBuildTest, IndexOnReindexAndPackWriteTheSameFilesInRuns) {
  sameBytes([&] { wa().indexOn("FNAME", key("FNAME"), "BYNAME"); }, {"/BYNAME.NTX"});
  sameBytes([&] { wa().indexOn("DTOS(DATE)+FNAME", key("DTOS(DATE)+FNAME"), "BYDATE", true); },
            {"/BYDATE.NTX"});
  wa().setIndex({"BYNAME", "BYDATE"});
  sameBytes([&] { wa().reindex(); }, {"/BYNAME.NTX", "/BYDATE.NTX"});
  // PACK once, then compare a REINDEX of the packed table with its PACK.
  areas.setIndexBuildMemory(100 * 40);
  wa().pack();
  areas.flushAll();
  const std::string packed = env.fileBytes("/BYNAME.NTX");
  areas.setIndexBuildMemory(0);
  wa().reindex();
  areas.flushAll();
  EXPECT_EQ(env.fileBytes("/BYNAME.NTX"), packed);
  EXPECT_EQ(wa().lastrec(), 2700u);
  EXPECT_EQ(order().size(), 2700u);
}

// A build stopped by a full disk or a failing read while its runs are
// written or merged reports the error, leaves the index it was to replace
// as it was, and removes its scratch file.
TEST(BoundedBuildFaults, AFailedBuildKeepsTheOldIndexAndLeavesNoScratchFile) {
  MemEnv mem;
  FaultEnv fault(&mem);
  Sets sets;
  WorkAreas areas(&fault, &sets);
  areas.setKeyCompiler([&](const std::string& t) { return compileKey(&areas, t); });
  areas.create("T", {{"NAME", 'C', 20, 0}});
  areas.use("T");
  for (int i = 0; i < 2000; ++i) {
    areas.current().appendBlank();
    areas.current().put(0, Value::chr("R" + std::to_string((i * 7919) % 2000)));
  }
  areas.current().indexOn("NAME", compileKey(&areas, "NAME"), "T");
  areas.current().flush();
  const std::string before = mem.fileBytes("/T.NTX");
  areas.setIndexBuildMemory(200 * 44);  // runs of 200 keys of 24 bytes: 10 runs, 48 KB
  struct Fault {
    const char* what;
    std::function<void()> arm;
  } faults[] = {
      {"disk full in the first run", [&] { fault.failWritesAfter(1000); }},
      {"disk full in a later run", [&] { fault.failWritesAfter(30000); }},
      {"disk full while the pages are written", [&] { fault.failWritesAfter(48000 + 20000); }},
      {"a short read while merging", [&] { fault.failReadsAfter(5000); }},
      {"the scratch file cannot be made", [&] { fault.failCreates(true); }},
  };
  for (const Fault& f : faults) {
    f.arm();
    EXPECT_THROW(areas.current().indexOn("NAME", compileKey(&areas, "NAME"), "T"), Error) << f.what;
    fault.clear();
    EXPECT_EQ(mem.fileBytes("/T.NTX"), before) << f.what;
    EXPECT_TRUE(noScratchFiles(mem)) << f.what;
    areas.use("T");
  }
  areas.current().indexOn("NAME", compileKey(&areas, "NAME"), "T");
  areas.current().flush();
  EXPECT_EQ(mem.fileBytes("/T.NTX"), before);
}

}  // namespace
}  // namespace xbase::testing
