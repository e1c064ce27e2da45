// Another program cutting a mapped file short while it is open: the pages
// past the new end read as zeros instead of ending the program with a bus
// error, and the readers report the file as damaged.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dbf_test_util.h"

namespace xbase::testing {
namespace {

namespace fs = std::filesystem;

class CutShortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tl_cut_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::unique_ptr<Env> env = newPosixEnv();
};

TEST_F(CutShortTest, AViewReadsZerosPastTheNewEndAndSaysSo) {
  const std::string path = (dir / "BIG.BIN").string();
  std::ofstream(path, std::ios::binary) << std::string(1 << 20, 'x');
  auto f = env->open(path, OpenMode::Read);
  ASSERT_TRUE(f.isOk());
  uint64_t size = 0;
  const char* v = f.value()->view(&size);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(size, uint64_t(1) << 20);
  EXPECT_EQ(v[600000], 'x');
  EXPECT_FALSE(f.value()->viewLost());
  fs::resize_file(path, 100);
  EXPECT_EQ(v[0], 'x');        // still in the file
  EXPECT_EQ(v[700000], '\0');  // past its new end: no bus error
  EXPECT_EQ(v[(1 << 20) - 1], '\0');
  EXPECT_TRUE(f.value()->viewLost());
}

// Whether the call fails with the run time's error rather than going on
// with bytes the file no longer has.
template <class F>
bool failsAsError(F f) {
  try {
    f();
  } catch (const Error&) {
    return true;
  }
  return false;
}

TEST_F(CutShortTest, ReadersOfATableAndItsIndexReportTheDamage) {
  const std::string list = (dir / "LIST.DBF").string();
  const std::string ntx = (dir / "LIST.NTX").string();
  constexpr uint32_t kRecords = 20000;
  auto name = [](uint32_t r) { return "F" + std::to_string(100000 + r); };
  auto build = [&] {
    WorkAreas a(env.get());
    a.setKeyCompiler([&a](const std::string& t) { return compileKey(&a, t); });
    a.create(list, {{"FNAME", 'C', 12, 0}, {"SIZE", 'C', 7, 0}});
    a.use(list);
    for (uint32_t r = 1; r <= kRecords; ++r) {
      a.current().appendBlank();
      a.current().put(0, Value::chr(name(r)));
    }
    a.current().indexOn("FNAME", compileKey(&a, "FNAME"), ntx);
    a.closeAll();
  };
  build();
  {  // natural order
    WorkAreas a(env.get());
    a.use(list);
    WorkArea& w = a.current();
    w.go(kRecords);
    EXPECT_EQ(trimmed(w.get(0).str()), name(kRecords));
    fs::resize_file(list, 4096);
    EXPECT_TRUE(failsAsError([&] {
      w.go(kRecords - 1);
      (void)w.get(0);
    }));
  }
  build();
  {  // the record read in place, read again once the file lost it
    WorkAreas a(env.get());
    a.use(list);
    WorkArea& w = a.current();
    w.go(kRecords);
    EXPECT_EQ(trimmed(w.get(0).str()), name(kRecords));
    fs::resize_file(list, 4096);
    EXPECT_TRUE(failsAsError([&] { (void)w.get(0); }));
    EXPECT_TRUE(failsAsError([&] {
      w.skip(-1);
      (void)w.get(0);
    }));
  }
  build();
  {  // a scan over every record
    WorkAreas a(env.get());
    a.use(list);
    WorkArea& w = a.current();
    w.go(1);
    fs::resize_file(list, 4096);
    EXPECT_TRUE(failsAsError([&] { (void)w.count([&w] { return w.get(0).str()[0] == 'F'; }); }));
  }
  build();
  {  // index order
    WorkAreas a(env.get());
    a.setKeyCompiler([&a](const std::string& t) { return compileKey(&a, t); });
    a.use(list);
    WorkArea& w = a.current();
    w.setIndex({ntx});
    w.goBottom();
    EXPECT_EQ(trimmed(w.get(0).str()), name(kRecords));
    fs::resize_file(ntx, 1024);
    EXPECT_TRUE(failsAsError([&] {
      w.goTop();
      for (int i = 0; i < 100 && !w.eof(); ++i) w.skip();
    }));
  }
}

}  // namespace
}  // namespace xbase::testing
