// Files are never lost or left misleading: a new table never takes another
// table's memo file, rewrites keep the header bytes of other writers, a memo
// file with a zero next-free block opens, and an index that does not agree
// with its table (left by a stop halfway, or from another table) is found
// at open and built again, while a damaged index structure stops a walk.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dbf_test_util.h"
#include "xbase/dbf/index.h"
#include "xbase/dbf/index_format.h"

namespace xbase::testing {
namespace {

using NothingLost = DbfTest;

void setLe32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

TEST_F(NothingLost, ANewTableNeverReplacesTheMemoFileOfAnother) {
  areas.create("MYLIST", listLayout());
  areas.use("MYLIST");
  addNames({"NOTED.ZIP"});
  wa().put("NOTES", Value::memo("keep these notes"));
  areas.closeAll();
  const std::string memo = env.fileBytes("/MYLIST.DBT");
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      // MYLIST.D and MYLIST.DBF would share MYLIST.DBT.
      {"CREATE with a memo field", [&] { areas.create("MYLIST.D", listLayout()); }},
      // The table itself would be the memo file of MYLIST.DBF.
      {"CREATE named after the memo file",
       [&] {
         areas.create("MYLIST.DBT", {{"A", 'C', 5, 0}});
       }},
      {"COPY TO",
       [&] {
         areas.create("OTHER", listLayout());
         areas.use("OTHER");
         addNames({"X.ZIP"});
         wa().copyTo("MYLIST.D");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "the name was taken";
    } catch (const Error& e) {
      EXPECT_EQ(e.cls, ErrorClass::Open);
      ASSERT_FALSE(e.operands.empty());
      EXPECT_EQ(e.operands[0].str(), "MYLIST.DBT");
    }
    areas.closeAll();
    EXPECT_EQ(env.fileBytes("/MYLIST.DBT"), memo);
    EXPECT_FALSE(env.hasFile("/MYLIST.D"));
  }
  // A table without memo fields of that name makes no memo file: allowed.
  areas.create("MYLIST.D", {{"A", 'C', 5, 0}});
  EXPECT_EQ(env.fileBytes("/MYLIST.DBT"), memo);
  areas.use("MYLIST");
  EXPECT_EQ(wa().get("NOTES").str(), "keep these notes");
}

TEST_F(NothingLost, CopyOverATableWithMemosKeepsEveryStepAPair) {
  // The old target's memo file serves old and new table: the new memos are
  // appended to it and only the table is renamed into place.
  areas.create("OUT", listLayout());
  areas.use("OUT");
  addNames({"OLD.ZIP"});
  wa().put("NOTES", Value::memo("old note"));
  areas.closeAll();
  const std::string oldMemo = env.fileBytes("/OUT.DBT");
  areas.create("SRC", listLayout());
  areas.use("SRC");
  addNames({"NEW1.ZIP", "NEW2.ZIP"});
  wa().put("NOTES", Value::memo("new note"));
  wa().copyTo("OUT");
  const std::string memo = env.fileBytes("/OUT.DBT");
  EXPECT_EQ(memo.substr(4, oldMemo.size() - 4), oldMemo.substr(4));  // old blocks untouched
  areas.use("OUT");
  EXPECT_EQ(order(), (std::vector<std::string>{"NEW1.ZIP", "NEW2.ZIP"}));
  wa().goBottom();
  EXPECT_EQ(wa().get("NOTES").str(), "new note");
  auto files = env.list("/");
  for (const auto& e : *files) EXPECT_FALSE(isScratchName(e.name)) << e.name;
}

TEST_F(NothingLost, MemoFileWithNextFreeBlockZeroOpensAndGrowsPastItsBlocks) {
  areas.create("M", listLayout());
  areas.use("M");
  addNames({"A.ZIP", "B.ZIP"});
  wa().go(1);
  wa().put("NOTES", Value::memo("first"));
  wa().go(2);
  wa().put("NOTES", Value::memo("second"));
  areas.closeAll();
  std::string dbt = env.fileBytes("/M.DBT");
  setLe32(&dbt, 0, 0);
  env.putFile("/M.DBT", dbt);
  areas.use("M");
  wa().go(1);
  EXPECT_EQ(wa().get("NOTES").str(), "first");
  wa().put("NOTES", Value::memo("changed"));
  areas.closeAll();
  areas.use("M");
  wa().go(1);
  EXPECT_EQ(wa().get("NOTES").str(), "changed");
  wa().go(2);
  EXPECT_EQ(wa().get("NOTES").str(), "second");
}

TEST_F(NothingLost, RewritesKeepTheHeaderBytesOfOtherWriters) {
  struct Case {
    const char* what;
    std::function<void()> run;
    uint32_t count;
  };
  const Case cases[] = {
      {"ZAP", [&] { wa().zap(); }, 0},
      {"PACK", [&] { wa().pack(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    areas.closeAll();
    areas.create("T", listLayout());
    areas.use("T");
    addNames({"A.ZIP", "B.ZIP"});
    wa().go(1);
    wa().deleteRecord();
    areas.closeAll();
    std::string before = env.fileBytes("/T.DBF");
    before[29] = 0x01;       // the language driver
    before[12] = 0x07;       // reserved bytes of the fixed part
    before[32 + 18] = 0x05;  // a descriptor's reserved bytes
    env.putFile("/T.DBF", before);
    areas.use("T");
    c.run();
    areas.closeAll();
    std::string after = env.fileBytes("/T.DBF");
    const size_t hlen = 32 + 32 * listLayout().size() + 1;
    ASSERT_GE(after.size(), hlen);
    EXPECT_EQ(after.substr(8, hlen - 8), before.substr(8, hlen - 8));
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(uint8_t(after[4]), c.count);
  }
}

// An index that the table no longer agrees with, for each way it comes about.
TEST_F(NothingLost, AnIndexThatDoesNotMatchItsTableIsBuiltAgainAtOpen) {
  struct Case {
    const char* what;
    std::function<void()> spoil;  // with LIST open and indexed on FNAME
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a stop after ZAP emptied the table",
       [&] {
         std::string old = env.fileBytes("/LIST.NTX");
         wa().zap();
         areas.closeAll();
         env.putFile("/LIST.NTX", old);
       },
       {}},
      {"an index of another table with the same key",
       [&] {
         areas.closeAll();
         areas.create("OTHER", listLayout());
         areas.use("OTHER");
         addNames({"ZZZ.ZIP", "AAA.ZIP", "MMM.ZIP", "BBB.ZIP", "CCC.ZIP"});
         wa().indexOn("FNAME", key("FNAME"), "OTHER");
         areas.closeAll();
         env.putFile("/LIST.NTX", env.fileBytes("/OTHER.NTX"));
       },
       {"ARJ.EXE", "LHA.EXE", "PKZIP.EXE", "ZOO.EXE"}},
      {"records appended behind the index's back",
       [&] {
         std::string old = env.fileBytes("/LIST.NTX");
         addNames({"AAA.ZIP"});
         areas.closeAll();
         env.putFile("/LIST.NTX", old);
       },
       {"AAA.ZIP", "ARJ.EXE", "LHA.EXE", "PKZIP.EXE", "ZOO.EXE"}},
      {"a stop while its changes were under way",
       [&] {
         // The table's change went out, the index's did not: the run
         // ended with the change mark on the index.
         std::string x = env.fileBytes("/LIST.NTX");
         wa().go(1);
         wa().put("FNAME", Value::chr("ZZTOP.EXE"));
         areas.closeAll();
         std::memcpy(&x[ntx::kChangeMarkOffset], ntx::kChangeMark, 4);
         env.putFile("/LIST.NTX", x);
       },
       {"ARJ.EXE", "LHA.EXE", "ZOO.EXE", "ZZTOP.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    areas.closeAll();
    areas.create("LIST", listLayout());
    areas.use("LIST");
    addNames({"PKZIP.EXE", "ARJ.EXE", "LHA.EXE", "ZOO.EXE"});
    wa().indexOn("FNAME", key("FNAME"), "LIST");
    c.spoil();
    areas.closeAll();
    areas.use("LIST");
    wa().setIndex({"LIST"});
    EXPECT_EQ(order(), c.expected);
    std::vector<std::string> back(c.expected.rbegin(), c.expected.rend());
    EXPECT_EQ(orderBackward(), back);
    areas.closeAll();
    auto ix = Index::open(&env, "/LIST.NTX");
    ASSERT_TRUE(ix.isOk());
    EXPECT_FALSE(ix.value()->leftChanging());
    uint64_t n = 0;
    EXPECT_TRUE(ix.value()->verify(&n).isOk());
    EXPECT_EQ(n, c.expected.size());
  }
}

// Index pages that share a subtree: a walk comes back to an entry it passed.
TEST_F(NothingLost, AWalkOverPagesThatLeadBackStopsWithAnError) {
  areas.create("TWO", listLayout());
  areas.use("TWO");
  addNames({"A", "B"});
  areas.closeAll();
  ntx::IndexHeader h = ntx::makeHeader("FNAME", 12, 0, false);
  h.root = 1024;
  auto k = [](const char* s) { return std::string(s) + std::string(12 - std::strlen(s), ' '); };
  std::string file = ntx::encodeHeader(h);
  auto page = [&](const ntx::PageData& d) {
    std::string p(ntx::kPageSize, '\0');
    ntx::encodePage(d, h, p.data());
    file += p;
  };
  // root -> P1, P2 (the same items), each -> leaf L and leaf M.
  page({{{2048, 2, k("B")}}, 3072});
  page({{{4096, 1, k("A")}}, 5120});
  page({{{4096, 1, k("A")}}, 5120});
  page({{{0, 1, k("A")}}, 0});
  page({{{0, 2, k("B")}}, 0});
  env.putFile("/TWO.NTX", file);
  // Walked directly, the second visit is refused within a few steps.
  {
    auto ix = Index::open(&env, "/TWO.NTX");
    ASSERT_TRUE(ix.isOk());
    Status s = ix.value()->first();
    int steps = 0;
    while (s.isOk() && ix.value()->valid() && steps < 100) {
      s = ix.value()->next();
      ++steps;
    }
    EXPECT_TRUE(s.isCorruption()) << steps;
    EXPECT_LT(steps, 10);
  }
  // Opened with its table, it is found out and built again.
  areas.use("TWO");
  wa().setIndex({"TWO"});
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(orderBackward(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(NothingLost, BranchPagePointingTwiceAtOneChildIsRefusedAtOpen) {
  ntx::IndexHeader h = ntx::makeHeader("FNAME", 12, 0, false);
  h.root = 1024;
  std::string file = ntx::encodeHeader(h);
  std::string p(ntx::kPageSize, '\0');
  ntx::encodePage({{{2048, 1, std::string(12, 'A')}}, 2048}, h, p.data());
  file += p;
  ntx::encodePage({{{0, 2, std::string(12, 'B')}}, 0}, h, p.data());
  file += p;
  env.putFile("/LOOP.NTX", file);
  auto ix = Index::open(&env, "/LOOP.NTX");
  ASSERT_FALSE(ix.isOk());
  EXPECT_TRUE(ix.status().isCorruption());
}

// A consistent table of 4,294,967,295 two-byte records (a sparse file of
// 8.6 GB): its index needs more memory than the process may have. The
// build fails with the database error, which the handlers show, and leaves
// the folder as it was.
TEST(NothingLostMemory, AnIndexTooLargeForMemoryIsAnErrorNotAnEnd) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tl-memory-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  DbfHeader h;
  h.fields = {{"A", 'C', 1, 0}};
  h.year = 2024, h.month = 1, h.day = 1;
  h.recordCount = 0xFFFFFFFFu;
  h.headerLength = uint16_t(32 + 32 + 1);
  h.recordLength = 2;
  {
    std::ofstream out(dir / "HUGE.DBF", std::ios::binary);
    std::string head = dbf::encodeHeader(h);
    head += "  ";  // record 1
    out.write(head.data(), std::streamsize(head.size()));
  }
  const uintmax_t size = 65 + uintmax_t(0xFFFFFFFFu) * 2 + 1;
  std::error_code ec;
  fs::resize_file(dir / "HUGE.DBF", size, ec);
  if (ec) GTEST_SKIP() << "no sparse file of 8.6 GB here: " << ec.message();
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit lim = {size_t(1) << 30, size_t(1) << 30};
    setrlimit(RLIMIT_AS, &lim);
    auto env = newPosixEnv();
    WorkAreas areas(env.get());
    areas.setKeyCompiler([&](const std::string& t) { return compileKey(&areas, t); });
    // Every key held in memory (no runs in a scratch file), so the build
    // meets the limit of the address space.
    areas.setIndexBuildMemory(0);
    int code = 1;
    try {
      areas.use((dir / "HUGE").string());
      areas.current().indexOn("A", compileKey(&areas, "A"), (dir / "HUGE").string());
      code = 2;  // built: no limit took effect
    } catch (const Error& e) {
      code = e.description == "not enough memory" && e.cls == ErrorClass::Db ? 0 : 3;
    } catch (...) {
      code = 4;
    }
    _exit(code);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"HUGE.DBF"});
  EXPECT_EQ(fs::file_size(dir / "HUGE.DBF"), size);
  fs::remove_all(dir);
#endif
}

}  // namespace
}  // namespace xbase::testing
