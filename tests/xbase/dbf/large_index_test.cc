// Tables whose index is far larger than the index cache: the cache is
// shrunk to a few pages instead of growing the table, so every walk, seek
// and change runs while pages leave and come back.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "dbf_test_util.h"
#include "xbase/dbf/index.h"

namespace xbase::testing {
namespace {

constexpr int kRecords = 5000;

// Run on files in memory (pages read into the cache's frames) and on real
// files (pages read in place from the mapped view, only changed pages in
// frames): the parameter is true for real files.
class LargeIndexTest : public ::testing::TestWithParam<bool> {
 protected:
  LargeIndexTest()
      : dir(GetParam() ? std::filesystem::temp_directory_path() /
                             ("tl_large_" + std::to_string(::getpid()))
                       : std::filesystem::path()),
        posix(newPosixEnv()),
        env(GetParam() ? posix.get() : &mem),
        areas(env, &sets) {
    if (!dir.empty()) std::filesystem::create_directories(dir);
  }
  void SetUp() override {
    areas.setKeyCompiler([this](const std::string& t) { return compileKey(&areas, t); });
    areas.setIndexCachePages(8);  // 8 KB against an index of about 150 pages
    areas.create(file("BIG"), {{"FNAME", 'C', 12, 0},
                               {"SIZE", 'C', 7, 0},
                               {"DATE", 'D', 8, 0},
                               {"COMMENTS", 'C', 52, 0},
                               {"NOTES", 'M', 10, 0}});
    areas.use(file("BIG"));
    uint32_t x = 12345;
    for (int i = 0; i < kRecords; ++i) {
      x = x * 1103515245u + 12345u;
      std::string name;
      for (int k = 0; k < 8; ++k) name += char('A' + (x >> (k * 3 + 5)) % 26);
      // Some names repeat, so equal keys are ordered by record number.
      if (i % 7 == 3) name = names.back();
      names.push_back(name);
      wa().appendBlank();
      wa().put("FNAME", Value::chr(name));
      if (i % 5 == 0) wa().put("NOTES", Value::memo("memo " + std::to_string(i)));
    }
    wa().indexOn("FNAME", key("FNAME"), file("BIG"));
    sorted = names;
    std::stable_sort(sorted.begin(), sorted.end());
  }
  void TearDown() override {
    areas.closeAll();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string file(const std::string& name) const {
    return dir.empty() ? name : (dir / name).string();
  }
  WorkArea& wa() { return areas.current(); }
  KeyFn key(const std::string& t) { return compileKey(&areas, t); }
  CondFn cond(std::function<bool(WorkArea&)> f) {
    return [this, f]() { return f(areas.current()); };
  }
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (wa().goTop(); !wa().eof(); wa().skip(1)) out.push_back(trimmed(wa().get("FNAME").str()));
    return out;
  }
  std::vector<std::string> orderBackward() {
    std::vector<std::string> out;
    for (wa().goBottom(); !wa().bof() && !wa().eof(); wa().skip(-1))
      out.push_back(trimmed(wa().get("FNAME").str()));
    return out;
  }
  std::filesystem::path dir;
  std::unique_ptr<Env> posix;
  MemEnv mem;
  Env* env;
  Sets sets;
  WorkAreas areas;
  std::vector<std::string> names, sorted;
};

TEST_P(LargeIndexTest, WalksCountsAndCopiesEveryRecordInBothDirections) {
  std::vector<std::string> backward(sorted.rbegin(), sorted.rend());
  EXPECT_EQ(order(), sorted);
  EXPECT_EQ(orderBackward(), backward);
  EXPECT_EQ(wa().count(), kRecords);
  EXPECT_EQ(wa().count(cond([](WorkArea& w) { return w.get("FNAME").str()[0] < 'M'; })),
            std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n[0] < 'M'; }));
  // The same after a SEEK into the middle: the walk goes on to the end.
  ASSERT_TRUE(wa().seek(Value::chr(sorted[kRecords / 2])));
  long rest = 0;
  for (; !wa().eof(); wa().skip(1)) ++rest;
  EXPECT_EQ(rest,
            kRecords - long(std::lower_bound(sorted.begin(), sorted.end(), sorted[kRecords / 2]) -
                            sorted.begin()));

  EXPECT_EQ(wa().copyTo(file("COPY")), kRecords);
  areas.select(2);
  areas.use(file("COPY"));
  EXPECT_EQ(order(), sorted);
  long memos = 0;
  for (wa().goTop(); !wa().eof(); wa().skip(1)) memos += !wa().get("NOTES").str().empty();
  EXPECT_EQ(memos, kRecords / 5);
}

TEST_P(LargeIndexTest, SeeksFindEveryKeyAndChangesKeepTheIndexWhole) {
  for (int i = 0; i < kRecords; i += 3) {
    ASSERT_TRUE(wa().seek(Value::chr(names[size_t(i)]))) << names[size_t(i)];
    EXPECT_EQ(trimmed(wa().get("FNAME").str()), names[size_t(i)]);
  }
  EXPECT_FALSE(wa().seek(Value::chr("ZZZZZZZZZ")));
  // Change every third key (moving its entry across the tree), then append.
  wa().setOrder(0);
  for (uint32_t r = 1; r <= kRecords; r += 3) {
    wa().go(r);
    std::string n = names[r - 1];
    std::reverse(n.begin(), n.end());
    wa().put("FNAME", Value::chr(n));
    names[r - 1] = n;
  }
  for (int i = 0; i < 500; ++i) {
    wa().appendBlank();
    names.push_back("NEW" + std::to_string(i));
    wa().put("FNAME", Value::chr(names.back()));
  }
  wa().flush();
  wa().setOrder(1);
  std::vector<std::string> want = names;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(order(), want);
  // The file on disk holds the same, read with a cache of its own.
  auto ix = Index::open(env, env->resolve(file("BIG.NTX")));
  ASSERT_TRUE(ix.isOk());
  (*ix)->setCachePages(8);
  uint64_t entries = 0;
  EXPECT_TRUE((*ix)->verify(&entries).isOk());
  EXPECT_EQ(entries, names.size());
}

INSTANTIATE_TEST_SUITE_P(MemoryAndMapped, LargeIndexTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "RealFiles" : "InMemory";
                         });

// On real files the records and index pages are read from the files'
// mapped views: a walk sees every record, another area on the same file
// sees a change, and records appended after the view was made are read.
// Work areas over real files in a folder of their own.
class MappedFiles : public ::testing::Test {
 protected:
  MappedFiles()
      : dir_(std::filesystem::temp_directory_path() / ("tl_mapped_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    env_ = newPosixEnv();
    areas_ = std::make_unique<WorkAreas>(env_.get());
    WorkAreas* a = areas_.get();
    areas_->setKeyCompiler([a](const std::string& t) { return compileKey(a, t); });
  }
  ~MappedFiles() override {
    areas_->closeAll();
    areas_.reset();
    env_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::unique_ptr<Env> env_;
  std::unique_ptr<WorkAreas> areas_;
};

TEST_F(MappedFiles, ReadWhatEveryAreaWrote) {
  namespace fs = std::filesystem;
  const fs::path& dir = dir_;
  {
    Env* env = env_.get();
    WorkAreas& areas = *areas_;
    areas.setIndexCachePages(8);
    const std::string table = (dir / "MAPPED").string();
    areas.create(table, {{"FNAME", 'C', 12, 0}, {"N", 'N', 6, 0}});
    areas.use(table);
    WorkArea& w = areas.current();
    for (int i = 0; i < 3000; ++i) {
      w.appendBlank();
      w.put("FNAME", Value::chr(std::string(1, char('A' + i % 26)) + std::to_string(3000 - i)));
      w.put("N", Value::num(i, 6, 0));
    }
    w.indexOn("FNAME", compileKey(&areas, "FNAME"), table);
    long walked = 0;
    std::string last;
    for (w.goTop(); !w.eof(); w.skip(1), ++walked) {
      std::string k = w.get("FNAME").str();
      EXPECT_LE(last, k);
      last = k;
    }
    EXPECT_EQ(walked, 3000);
    EXPECT_EQ(w.count(), 3000);

    areas.select(2);
    areas.use(table, "OTHER");  // the same file, for reading
    WorkArea& o = areas.current();
    o.go(1500);
    EXPECT_EQ(o.get("N").num(), 1499);
    areas.select(1);
    w.setOrder(0);
    w.go(1500);
    w.put("N", Value::num(777777, 6, 0));
    for (int i = 0; i < 10; ++i) {
      w.appendBlank();
      w.put("N", Value::num(5000 + i, 6, 0));
    }
    areas.flushAll();
    o.go(1500);
    EXPECT_EQ(o.get("N").num(), 777777);
    areas.select(1);
    w.go(3010);
    EXPECT_EQ(w.get("N").num(), 5009);
    w.setOrder(1);
    EXPECT_EQ(w.count(), 3010);

    // A file emptied behind the table's back (as FCREATE of its name does,
    // after the areas wrote what they held) gives a read error, not a
    // fault of the process.
    areas.flushAll();
    ASSERT_TRUE(env->create(table + ".DBF").isOk());
    ASSERT_TRUE(env->create(table + ".NTX").isOk());
    w.setOrder(0);
    w.go(2000);
    EXPECT_THROW(w.get("N"), Error);
    w.setOrder(1);
    EXPECT_THROW(w.seek(Value::chr("Q")), Error);
    areas.closeAll();
  }
}

// A scan in index order copies the records of its next steps ahead of
// time; a record changed meanwhile through another area open on the same
// file, or by the scan's own area, still reads as it is now.
TEST_F(MappedFiles, AScanInIndexOrderReadsRecordsChangedAheadOfIt) {
  const std::filesystem::path& dir = dir_;
  {
    WorkAreas& areas = *areas_;
    const std::string table = (dir / "AHEAD").string();
    areas.create(table, {{"FNAME", 'C', 12, 0}, {"N", 'N', 6, 0}});
    areas.use(table);
    WorkArea& w = areas.current();
    for (int i = 0; i < 5000; ++i) {
      w.appendBlank();
      w.put("FNAME", Value::chr(std::to_string((i * 7919) % 5000 + 10000)));
      w.put("N", Value::num(i, 6, 0));
    }
    w.indexOn("FNAME", compileKey(&areas, "FNAME"), table);
    std::vector<uint32_t> order;
    for (w.goTop(); !w.eof(); w.skip(1)) order.push_back(w.recno());
    ASSERT_EQ(order.size(), 5000u);

    // The scan reads through a second area on the file (it opens it for
    // reading); the first one writes.
    areas.select(2);
    areas.use(table, "OTHER");
    WorkArea& o = areas.current();
    o.setIndex({table});
    o.setOrder(1);
    long step = 0, seen = 0;
    for (o.goTop(); !o.eof(); o.skip(1), ++step) {
      if (step % 500 == 100) {
        // A record some steps ahead, changed through the other area.
        w.go(order[size_t(step + 30)]);
        w.put("N", Value::num(900000 + double(step), 6, 0));
        areas.flushAll();
      }
      if (step % 500 == 130) {
        EXPECT_EQ(o.get("N").num(), 900000 + double(step - 30)) << "step " << step;
        ++seen;
      }
    }
    EXPECT_EQ(step, 5000);
    EXPECT_EQ(seen, 10);
    // And the scan's own area changing the record it is on.
    step = 0;
    w.setOrder(1);
    for (w.goTop(); !w.eof(); w.skip(1), ++step)
      if (step % 500 == 200) w.put("N", Value::num(800000 + double(step), 6, 0));
    EXPECT_EQ(step, 5000);
    for (o.goTop(), step = 0; !o.eof(); o.skip(1), ++step) {
      if (step % 500 == 200) {
        EXPECT_EQ(o.get("N").num(), 800000 + double(step));
      }
    }
    areas.closeAll();
  }
}

// The folder lookups (stat and list) made through it, on files in memory.
class CountingEnv : public Env {
 public:
  Result<std::unique_ptr<File>> open(const std::string& p, OpenMode m) override {
    return mem.open(p, m);
  }
  Result<std::unique_ptr<File>> create(const std::string& p) override { return mem.create(p); }
  Status remove(const std::string& p) override { return mem.remove(p); }
  Status rename(const std::string& a, const std::string& b) override { return mem.rename(a, b); }
  Result<std::vector<DirEntry>> list(const std::string& d) override {
    ++lookups;
    return mem.list(d);
  }
  Result<DirEntry> stat(const std::string& p) override {
    ++lookups;
    return mem.stat(p);
  }
  std::string currentDir() override { return mem.currentDir(); }
  Result<uint64_t> freeSpace(const std::string& d) override { return mem.freeSpace(d); }
  MemEnv mem;
  long lookups = 0;
};

// A transfer looks its files up once, whatever number of records it moves.
TEST(Transfers, LookUpTheirFilesOnceNotPerRecord) {
  struct Case {
    const char* what;
    std::function<void(WorkAreas&)> run;
  };
  const Case cases[] = {
      {"COPY TO", [](WorkAreas& a) { a.current().copyTo("OUT"); }},
      {"COPY TO SDF", [](WorkAreas& a) { a.current().copyToSdf("OUT"); }},
      {"APPEND FROM",
       [](WorkAreas& a) {
         a.select(2);
         a.use("DEST");
         a.current().appendFrom("SRC");
         a.select(1);
       }},
  };
  for (const Case& c : cases) {
    long lookups[2];
    const int sizes[2] = {3, 300};
    for (int k = 0; k < 2; ++k) {
      CountingEnv env;
      WorkAreas areas(&env);
      const std::vector<FieldDesc> layout = {{"FNAME", 'C', 12, 0}, {"NOTES", 'M', 10, 0}};
      areas.create("SRC", layout);
      areas.create("DEST", layout);
      areas.use("SRC");
      for (int i = 0; i < sizes[k]; ++i) {
        areas.current().appendBlank();
        areas.current().put("FNAME", Value::chr("F" + std::to_string(i)));
        areas.current().put("NOTES", Value::memo("memo " + std::to_string(i)));
      }
      areas.flushAll();
      env.lookups = 0;
      c.run(areas);
      lookups[k] = env.lookups;
    }
    EXPECT_EQ(lookups[0], lookups[1]) << c.what;
  }
}

}  // namespace
}  // namespace xbase::testing
