// Index pages on real files are read in place from the file's mapped view
// and checked once, the first time they are used: damaged pages are still
// refused there, and a page changed in the file after a flush is checked
// again before it is read.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "dbf_test_util.h"
#include "xbase/dbf/index.h"

namespace xbase::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 10000;  // three levels of pages

class MappedIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tl_mapix_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = (dir / "K.NTX").string();
    Index::KeyList keys(8);
    for (int i = 0; i < kKeys; ++i) keys.add(key(i), uint32_t(i + 1));
    auto built = Index::build(env.get(), path, ntx::makeHeader("K", 8, 0, false), std::move(keys));
    ASSERT_TRUE(built.isOk()) << built.status().toString();
    built.value()->discard();
    good = bytes();
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string key(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "K%07d", i);
    return b;
  }
  std::string bytes() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes bytes over the file in place (same inode, so an open view sees them).
  void overwrite(const std::string& b) const {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(b.data(), std::streamsize(b.size()));
  }
  uint32_t get32(const std::string& b, size_t at) const { return le::get32(b.data() + at); }
  void put32(std::string& b, size_t at, uint32_t v) const { le::put32(&b[at], v); }
  // The byte offset of slot i of the page at `page`.
  size_t slotAt(const std::string& b, uint32_t page, int i) const {
    return page + le::get16(b.data() + page + 2 + 2 * i);
  }
  // Walks forward, backward and seeks; the first error, or ok. Entries
  // seen in either walk never exceed those of the file.
  Status useAll(Index* ix) {
    uint64_t seen = 0;
    Status s = ix->first();
    while (s.isOk() && ix->valid() && seen <= kKeys) s = (++seen, ix->next());
    EXPECT_LE(seen, uint64_t(kKeys));
    if (!s.isOk()) return s;
    seen = 0;
    s = ix->last();
    while (s.isOk() && ix->valid() && seen <= kKeys) s = (++seen, ix->prev());
    EXPECT_LE(seen, uint64_t(kKeys));
    if (!s.isOk()) return s;
    for (int i = 0; i < kKeys && s.isOk(); i += 97) s = ix->seek(key(i));
    return s.isOk() ? ix->verify() : s;
  }
  fs::path dir;
  std::string path, good;
  std::unique_ptr<Env> env = newPosixEnv();
};

TEST_F(MappedIndexTest, DamagedPagesAreRefusedWhereTheyAreRead) {
  const uint32_t root = get32(good, 4);
  const uint32_t child0 = get32(good, slotAt(good, root, 0));
  const uint32_t child1 = get32(good, slotAt(good, root, 1));
  const uint32_t leaf = get32(good, slotAt(good, child1, 0));
  ASSERT_NE(leaf, 0u);
  ASSERT_EQ(get32(good, slotAt(good, leaf, 0)), 0u);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"a branch page pointing twice at one child",
       [&](std::string& b) { put32(b, slotAt(b, root, 1), child0); }},
      {"a child pointing back at its parent",
       [&](std::string& b) { put32(b, slotAt(b, child1, 1), root); }},
      {"a leaf counting more items than fit", [&](std::string& b) { le::put16(&b[leaf], 400); }},
      {"a leaf slot offset past the page", [&](std::string& b) { le::put16(&b[leaf + 4], 1020); }},
      {"a leaf with record number 0", [&](std::string& b) { put32(b, slotAt(b, leaf, 2) + 4, 0); }},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    c.damage(bad);
    overwrite(bad);
    auto ix = Index::open(env.get(), path);
    Status s = ix.isOk() ? useAll(ix.value().get()) : ix.status();
    EXPECT_EQ(s.code(), Status::Code::Corruption) << c.what << ": " << s.toString();
    if (ix.isOk()) ix.value()->discard();
    EXPECT_EQ(bytes(), bad) << c.what;  // reading never writes
  }
  overwrite(good);
  auto ix = Index::open(env.get(), path);
  ASSERT_TRUE(ix.isOk());
  EXPECT_TRUE(useAll(ix.value().get()).isOk());
}

// Entries out of order inside one leaf stop a walk in either direction
// where it reaches them, with the walk's own refusal.
TEST_F(MappedIndexTest, AWalkStopsWhereALeafGoesBackwards) {
  const uint32_t root = get32(good, 4);
  const uint32_t leaf = get32(good, slotAt(good, get32(good, slotAt(good, root, 1)), 0));
  ASSERT_EQ(get32(good, slotAt(good, leaf, 0)), 0u);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"two entries swapped",
       [&](std::string& b) {
         std::swap_ranges(&b[slotAt(b, leaf, 2)], &b[slotAt(b, leaf, 2) + 16],
                          &b[slotAt(b, leaf, 3)]);
       }},
      {"an entry repeated",
       [&](std::string& b) { std::copy_n(&b[slotAt(b, leaf, 4)], 16, &b[slotAt(b, leaf, 5)]); }},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    c.damage(bad);
    overwrite(bad);
    auto ix = Index::open(env.get(), path);
    ASSERT_TRUE(ix.isOk()) << c.what;
    Index& x = *ix.value();
    for (bool forward : {true, false}) {
      uint64_t seen = 0;
      Status s = forward ? x.first() : x.last();
      while (s.isOk() && x.valid() && seen <= kKeys) s = (++seen, forward ? x.next() : x.prev());
      EXPECT_LT(seen, uint64_t(kKeys)) << c.what;
      EXPECT_FALSE(x.valid()) << c.what;
      EXPECT_NE(s.toString().find("index pages lead back to an entry already passed"),
                std::string::npos)
          << c.what << ": " << s.toString();
    }
    x.discard();
  }
}

TEST_F(MappedIndexTest, APageChangedInTheFileIsCheckedAgainAfterAFlush) {
  auto ix = Index::open(env.get(), path);
  ASSERT_TRUE(ix.isOk());
  ASSERT_TRUE(useAll(ix.value().get()).isOk());  // every page checked once
  // Another hand writes rubbish over the last leaf (near the end of the
  // file) while it is open: its slot offsets would lead past the file's end.
  const uint32_t root = get32(good, 4);
  const int rootItems = le::get16(good.data() + root);
  const uint32_t right = get32(good, slotAt(good, root, rootItems));
  const uint32_t leaf = get32(good, slotAt(good, right, le::get16(good.data() + right)));
  ASSERT_NE(leaf, 0u);
  ASSERT_GT(leaf + 0xFFF0u, good.size());
  std::string bad = good;
  for (size_t i = 2; i < ntx::kPageSize; i += 2) le::put16(&bad[leaf + i], 0xFFF0);
  overwrite(bad);
  ix.value()->dropView();  // what every command's end does
  // Refused by the page's own check, before any slot is followed.
  Status s = useAll(ix.value().get());
  EXPECT_EQ(s.code(), Status::Code::Corruption);
  EXPECT_NE(s.toString().find("slot offset out of range"), std::string::npos) << s.toString();
  ix.value()->discard();
}

// The record numbers a scan reads ahead are those its next steps reach,
// from every position: the first entry, inside a leaf, at the last entry
// of a leaf (the next one in a branch page), near the end.
TEST_F(MappedIndexTest, PeekAheadGivesTheEntriesTheNextStepsReach) {
  auto ix = Index::open(env.get(), path);
  ASSERT_TRUE(ix.isOk());
  Index& x = *ix.value();
  for (int from : {0, 1, 54, 55, 56, 3079, 5000, kKeys - 40, kKeys - 1}) {
    for (size_t n : {size_t(1), size_t(33), size_t(500)}) {
      ASSERT_TRUE(x.seek(key(from)).isOk());
      std::vector<uint32_t> peeked;
      ASSERT_TRUE(x.peekAhead(n, &peeked).isOk());
      EXPECT_EQ(x.recno(), uint32_t(from + 1));  // the cursor stays
      std::vector<uint32_t> walked;
      for (size_t k = 0; k < n; ++k) {
        ASSERT_TRUE(x.next().isOk());
        if (!x.valid()) break;
        walked.push_back(x.recno());
      }
      EXPECT_EQ(peeked, walked) << from << " " << n;
    }
  }
  x.discard();
}

// Random damage never crashes a walk over pages read in place, nor makes it
// run past the entries the file holds.
TEST_F(MappedIndexTest, FlippedBytesNeverCrashOrHang) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    std::string bad = good;
    for (int k = 0; k < 1 + int(rng() % 6); ++k)
      bad[ntx::kPageSize + rng() % (bad.size() - ntx::kPageSize)] = char(rng());
    overwrite(bad);
    auto ix = Index::open(env.get(), path);
    if (!ix.isOk()) continue;
    (void)useAll(ix.value().get());
    ix.value()->discard();
  }
}

}  // namespace
}  // namespace xbase::testing
