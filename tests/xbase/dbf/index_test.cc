#include <algorithm>
#include <random>
#include <set>

#include "dbf_test_util.h"
#include "xbase/dbf/index.h"

namespace xbase::testing {
namespace {

std::string key(int n, int size) {
  std::string s = std::to_string(n);
  s.insert(0, 6 - std::min<size_t>(6, s.size()), '0');
  s.resize(size_t(size), ' ');
  return s;
}

// The B-tree against a model under random inserts and removals, with a key
// size that makes pages small (8 items) and the tree several levels deep.
TEST(IndexTree, RandomInsertRemoveMatchesAModel) {
  MemEnv env;
  const int ks = 100;
  auto built = Index::build(&env, "/T.NTX", ntx::makeHeader("K", ks, 0, false), Index::KeyList(ks));
  ASSERT_TRUE(built.isOk()) << built.status().toString();
  std::unique_ptr<Index> ix = built.take();
  ASSERT_EQ(ix->header().maxItems, 8);
  std::set<std::pair<std::string, uint32_t>> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 6000; ++step) {
    if (model.empty() || rng() % 3 != 0) {
      std::string k = key(int(rng() % 500), ks);
      uint32_t r = uint32_t(step + 1);
      ASSERT_TRUE(ix->insert(k, r).isOk());
      model.insert({k, r});
    } else {
      auto it = model.begin();
      std::advance(it, long(rng() % model.size()));
      ASSERT_TRUE(ix->remove(it->first, it->second).isOk());
      model.erase(it);
    }
    if (step % 997 == 0) {
      uint64_t n = 0;
      ASSERT_TRUE(ix->verify(&n).isOk());
      ASSERT_EQ(n, model.size());
    }
  }
  // Forward and backward walks give the model's order.
  std::vector<std::pair<std::string, uint32_t>> fwd, back;
  for ((void)ix->first(); ix->valid(); (void)ix->next()) fwd.push_back({ix->key(), ix->recno()});
  for ((void)ix->last(); ix->valid(); (void)ix->prev()) back.push_back({ix->key(), ix->recno()});
  std::vector<std::pair<std::string, uint32_t>> want(model.begin(), model.end());
  EXPECT_EQ(fwd, want);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, want);
  // Changes survive a reopen.
  ASSERT_TRUE(ix->flush().isOk());
  ix.reset();
  auto again = Index::open(&env, "/T.NTX");
  ASSERT_TRUE(again.isOk());
  uint64_t n = 0;
  ASSERT_TRUE(again.value()->verify(&n).isOk());
  EXPECT_EQ(n, model.size());
  // Seeking a prefix finds the first entry of that key.
  auto first = model.lower_bound({key(250, ks), 0});
  ASSERT_TRUE(again.value()->seek(key(250, ks), 0).isOk());
  ASSERT_TRUE(again.value()->valid());
  EXPECT_EQ(again.value()->recno(), first->second);
}

TEST(IndexTree, BuiltTreeWalksInOrderInBothDirections) {
  MemEnv env;
  for (int count : {0, 1, 8, 9, 80, 81, 730, 5000}) {
    Index::KeyList keys(100);
    std::vector<int> vals(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) vals[size_t(i)] = (i * 7919) % (count ? count : 1);
    for (int i = 0; i < count; ++i) keys.add(key(vals[size_t(i)], 100), uint32_t(i + 1));
    auto ix = Index::build(&env, "/B.NTX", ntx::makeHeader("K", 100, 0, false), std::move(keys));
    ASSERT_TRUE(ix.isOk()) << count;
    uint64_t n = 0;
    ASSERT_TRUE(ix.value()->verify(&n).isOk()) << count;
    EXPECT_EQ(n, uint64_t(count));
    int back = 0;
    std::string prev = std::string(100, '\xff');
    for ((void)ix.value()->last(); ix.value()->valid(); (void)ix.value()->prev()) {
      EXPECT_LE(ix.value()->key(), prev);
      prev = ix.value()->key();
      ++back;
    }
    EXPECT_EQ(back, count);
    // Insert into the full pages of a built tree.
    for (int i = 0; i < 50; ++i)
      ASSERT_TRUE(ix.value()->insert(key(i * 3, 100), uint32_t(100000 + i)).isOk());
    ASSERT_TRUE(ix.value()->verify(&n).isOk());
    EXPECT_EQ(n, uint64_t(count + 50));
  }
}

TEST(IndexKeys, NumbersAndDatesSortInValueOrder) {
  std::vector<double> nums = {-1000, -42.5, -42, -5, -0.25, 0, 0.25, 3, 42, 1000, 99999};
  for (size_t i = 1; i < nums.size(); ++i) {
    EXPECT_LT(ntx::encodeKey(Value::num(nums[i - 1]), 10, 2),
              ntx::encodeKey(Value::num(nums[i]), 10, 2))
        << nums[i - 1] << " " << nums[i];
  }
  EXPECT_EQ(ntx::encodeKey(Value::num(-0.0), 6, 0), ntx::encodeKey(Value::num(0), 6, 0));
  // A full-width field value negated still sorts by its digits.
  Value full = Value::num(9999999, 7, 0), fuller = Value::num(9999998, 7, 0);
  int size = ntx::keySizeFor(full);
  EXPECT_LT(ntx::encodeKey(Value::num(-full.num()), size, 0),
            ntx::encodeKey(Value::num(-fuller.num()), size, 0));
  EXPECT_EQ(ntx::encodeKey(Value::date(dayFromYmd(1994, 7, 1)), 8, 0), "19940701");
  EXPECT_LT(ntx::encodeKey(Value::date(0), 8, 0),
            ntx::encodeKey(Value::date(dayFromYmd(1, 1, 1)), 8, 0));
  EXPECT_EQ(ntx::encodeKey(Value::logic(true), 1, 0), "T");
  EXPECT_EQ(ntx::encodeKey(Value::chr("ab"), 4, 0), "ab  ");
}

class IndexAreaTest : public DbfTest {
 protected:
  void SetUp() override {
    areas.create("FILES", listLayout());
    areas.use("FILES");
    addNames({"PKZIP.EXE", "ARJ.EXE", "LHA.EXE", "ZOO.EXE", "ARC.EXE", "BASIC.ZIP"});
  }
};

TEST_F(IndexAreaTest, IndexOnOrdersSeeksAndKeepsCurrent) {
  wa().indexOn("FNAME", key("FNAME"), "files");
  ASSERT_TRUE(env.hasFile("/files.NTX"));
  EXPECT_EQ(wa().indexOrd(), 1);
  EXPECT_EQ(wa().indexKey(0), "FNAME");
  EXPECT_EQ(order(), (std::vector<std::string>{"ARC.EXE", "ARJ.EXE", "BASIC.ZIP", "LHA.EXE",
                                               "PKZIP.EXE", "ZOO.EXE"}));
  EXPECT_EQ(orderBackward(), (std::vector<std::string>{"ZOO.EXE", "PKZIP.EXE", "LHA.EXE",
                                                       "BASIC.ZIP", "ARJ.EXE", "ARC.EXE"}));

  // The key text sits at offset 22, zero-padded.
  std::string b = env.fileBytes("/files.NTX");
  EXPECT_EQ(b.substr(22, 6), std::string("FNAME\0", 6));
  EXPECT_EQ(b[0], 6);

  EXPECT_TRUE(wa().seek(Value::chr("LHA")));
  EXPECT_TRUE(wa().found());
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "LHA.EXE");
  wa().skip(1);
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "PKZIP.EXE");

  EXPECT_FALSE(wa().seek(Value::chr("B0"), false));
  EXPECT_TRUE(wa().eof());
  EXPECT_FALSE(wa().found());
  EXPECT_FALSE(wa().seek(Value::chr("B0"), true));
  EXPECT_FALSE(wa().eof());
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "BASIC.ZIP");
  EXPECT_FALSE(wa().seek(Value::chr("ZZ"), true));
  EXPECT_TRUE(wa().eof());

  // REPLACE moves the record in the order; APPEND adds it; DELETE hides it
  // with SET DELETED ON.
  ASSERT_TRUE(wa().seek(Value::chr("ZOO")));
  wa().put("FNAME", Value::chr("AAA.COM"));
  wa().appendBlank();
  wa().put("FNAME", Value::chr("MID.TXT"));
  wa().appendBlank();  // a blank key sorts first
  EXPECT_EQ(order(), (std::vector<std::string>{"", "AAA.COM", "ARC.EXE", "ARJ.EXE", "BASIC.ZIP",
                                               "LHA.EXE", "MID.TXT", "PKZIP.EXE"}));
  ASSERT_TRUE(wa().seek(Value::chr("ARJ")));
  wa().deleteRecord();
  sets.deleted = true;
  EXPECT_FALSE(wa().seek(Value::chr("ARJ")));
  EXPECT_TRUE(wa().seek(Value::chr("AR")));
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "ARC.EXE");
  sets.deleted = false;

  // PACK rebuilds; the file holds exactly the kept records.
  wa().pack();
  EXPECT_EQ(wa().lastrec(), 7u);
  EXPECT_EQ(order(), (std::vector<std::string>{"", "AAA.COM", "ARC.EXE", "BASIC.ZIP", "LHA.EXE",
                                               "MID.TXT", "PKZIP.EXE"}));
  areas.closeAll();
  auto ix = Index::open(&env, "/files.NTX");
  ASSERT_TRUE(ix.isOk());
  uint64_t n = 0;
  ASSERT_TRUE(ix.value()->verify(&n).isOk());
  EXPECT_EQ(n, 7u);
}

// The file records the key text in 255 places: a longer key is refused
// before anything is written, instead of being cut in the header.
TEST_F(IndexAreaTest, AKeyTextLongerThanTheFileHoldsIsRefused) {
  std::string longKey = "FNAME";
  while (longKey.size() < 255) longKey += "+\"\"";
  try {
    wa().indexOn(longKey, key("FNAME"), "long");
    ADD_FAILURE() << "a key of " << longKey.size() << " characters was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.description, "index key too long");
  }
  EXPECT_FALSE(env.hasFile("/long.NTX"));
  longKey.resize(255);
  wa().indexOn(longKey.substr(0, 253) + "\"\"", key("FNAME"), "edge");  // 255 characters fit
  EXPECT_TRUE(env.hasFile("/edge.NTX"));
}

TEST_F(IndexAreaTest, SetIndexReopensFromTheKeyTextAndSetOrderSwitches) {
  wa().indexOn("FNAME", key("FNAME"), "BYNAME.NTX");
  wa().indexOn("DESCEND(FNAME)", key("DESCEND(FNAME)"), "BACK");
  areas.closeAll();
  areas.use("files");
  wa().setIndex({"", "byname", "  ", "back.ntx"});
  EXPECT_EQ(wa().indexCount(), 2);
  EXPECT_EQ(wa().indexOrd(), 1);
  EXPECT_EQ(wa().indexKey(2), "DESCEND(FNAME)");
  EXPECT_EQ(order().front(), "ARC.EXE");
  wa().setOrder(2);
  EXPECT_EQ(order().front(), "ZOO.EXE");
  wa().setOrder(5);  // beyond the open count: ignored
  EXPECT_EQ(wa().indexOrd(), 2);
  // Both open indexes follow a change made under either order.
  wa().goTop();
  wa().put("FNAME", Value::chr("AAAA"));
  wa().setOrder(1);
  EXPECT_EQ(order().front(), "AAAA");
  wa().setOrder(2);
  EXPECT_EQ(order().back(), "AAAA");
  wa().setOrder(0);
  EXPECT_EQ(order().front(), "PKZIP.EXE");
  // A missing index is an open error and leaves no index open.
  EXPECT_THROW(wa().setIndex({"byname", "nosuch"}), Error);
  EXPECT_EQ(wa().indexCount(), 0);
}

TEST_F(IndexAreaTest, NumericDateAndDescendKeys) {
  int i = 0;
  const int sizes[] = {300, 5, 70000, 12, 0, 999};
  for (wa().goTop(); !wa().eof(); wa().skip(1), ++i) {
    wa().put("SIZE", Value::chr(std::to_string(sizes[i])));
    wa().put("DATE", Value::date(dayFromYmd(1990 + i, 12 - i, 1)));
  }
  KeyFn size = [this]() { return Value::num(std::atof(wa().get("SIZE").str().c_str()), 7, 0); };
  wa().indexOn("VAL(SIZE)", size, "BYSIZE");
  std::vector<std::string> bySize = order();
  EXPECT_EQ(bySize, (std::vector<std::string>{"ARC.EXE", "ARJ.EXE", "ZOO.EXE", "PKZIP.EXE",
                                              "BASIC.ZIP", "LHA.EXE"}));
  EXPECT_TRUE(wa().seek(Value::num(12)));
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "ZOO.EXE");
  EXPECT_FALSE(wa().seek(Value::chr("12")));  // a text does not find a number
  KeyFn negSize = [size]() {
    Value v = size();
    return Value::num(-v.num(), 7, 0);
  };
  wa().indexOn("DESCEND(VAL(SIZE))", negSize, "DESC");
  std::vector<std::string> desc = order();
  std::reverse(desc.begin(), desc.end());
  EXPECT_EQ(desc, bySize);
  wa().indexOn("DATE", key("DATE"), "BYDATE");
  EXPECT_EQ(order().front(), "PKZIP.EXE");
  EXPECT_TRUE(wa().seek(Value::date(dayFromYmd(1992, 10, 1))));
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "LHA.EXE");
}

TEST_F(IndexAreaTest, ZapAndReindexKeepTheFilesUsable) {
  wa().indexOn("FNAME", key("FNAME"), "files");
  // A tool rewrites the key text in the header; REINDEX uses the key it has.
  wa().reindex();
  EXPECT_EQ(order().size(), 6u);
  wa().zap();
  EXPECT_EQ(order().size(), 0u);
  EXPECT_EQ(env.fileBytes("/files.NTX").size(), 2048u);
  addNames({"B", "A"});
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(wa().seek(Value::chr("B")));
}

TEST_F(IndexAreaTest, ManyAppendsUnderAnOpenIndexSplitPages) {
  wa().indexOn("FNAME", key("FNAME"), "files");
  std::mt19937 rng(3);
  std::vector<std::string> want = order();
  for (int i = 0; i < 3000; ++i) {
    std::string n = "N" + std::to_string(rng() % 100000);
    wa().appendBlank();
    wa().put("FNAME", Value::chr(n));
    want.push_back(n);
  }
  std::stable_sort(want.begin(), want.end());
  EXPECT_EQ(order(), want);
  wa().flush();
  auto ix = Index::open(&env, "/files.NTX");
  uint64_t n = 0;
  ASSERT_TRUE(ix.value()->verify(&n).isOk());
  EXPECT_EQ(n, want.size());
}

}  // namespace
}  // namespace xbase::testing

namespace xbase::testing {
namespace {

TEST_F(IndexAreaTest, SkipInIndexOrderPassesHiddenRecordsBothWays) {
  wa().indexOn("FNAME", key("FNAME"), "files");
  // Order: ARC ARJ BASIC LHA PKZIP ZOO; hide the first, a middle and the last.
  for (const char* n : {"ARC", "LHA", "ZOO"}) {
    ASSERT_TRUE(wa().seek(Value::chr(n)));
    wa().deleteRecord();
  }
  sets.deleted = true;
  EXPECT_EQ(order(), (std::vector<std::string>{"ARJ.EXE", "BASIC.ZIP", "PKZIP.EXE"}));
  EXPECT_EQ(orderBackward(), (std::vector<std::string>{"PKZIP.EXE", "BASIC.ZIP", "ARJ.EXE"}));
  wa().goTop();
  wa().skip(-1);
  EXPECT_TRUE(wa().bof());
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "ARJ.EXE");
  wa().goBottom();
  wa().skip(1);
  EXPECT_TRUE(wa().eof());
  wa().skip(-1);
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "PKZIP.EXE");
  wa().skip(2);
  EXPECT_TRUE(wa().eof());
  wa().goBottom();
  wa().skip(-2);
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "ARJ.EXE");
  // A record reached by GO keeps its place in the order for the next SKIP.
  wa().go(3);  // LHA.EXE, hidden but reached directly
  wa().skip(1);
  EXPECT_EQ(trimmed(wa().get("FNAME").str()), "PKZIP.EXE");
}

TEST_F(IndexAreaTest, FileErrorsReachTheHook) {
  std::vector<int> codes;
  areas.setFileErrorHook([&codes](int c) { codes.push_back(c); });
  EXPECT_THROW(wa().setIndex({"missing"}), Error);
  areas.select(2);
  EXPECT_THROW(areas.use("NODIR/X"), Error);
  EXPECT_EQ(codes, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace xbase::testing

namespace xbase::testing {
namespace {

// A scan in index order reads records ahead in batches; what it shows must
// still be what the file holds after changes made during and after it, also
// through a second area that has the same table open for reading.
TEST_F(DbfTest, ReadAheadInIndexOrderNeverShowsStaleRecords) {
  areas.create("BIG", {{"FNAME", 'C', 12, 0}, {"N", 'N', 6, 0}});
  areas.use("BIG");
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    wa().appendBlank();
    wa().put("FNAME", Value::chr("K" + std::to_string((i * 7919) % n + 100000)));
    wa().put("N", Value::num(i));
  }
  wa().indexOn("FNAME", key("FNAME"), "BIG");
  auto sumN = [&](WorkArea& w) {
    long s = 0;
    for (w.goTop(); !w.eof(); w.skip(1)) s += long(w.get("N").num());
    return s;
  };
  const long base = long(n) * (n - 1) / 2;
  EXPECT_EQ(sumN(wa()), base);
  // Changes made in index order while scanning, then another full scan.
  long added = 0;
  int k = 0;
  for (wa().goTop(); !wa().eof(); wa().skip(1), ++k) {
    if (k % 3 == 0) {
      wa().put("N", Value::num(wa().get("N").num() + 1));
      ++added;
    }
  }
  EXPECT_EQ(sumN(wa()), base + added);

  // A second area reads the same file; it scans part of the way, then the
  // first area changes records the second read ahead.
  areas.select(2);
  areas.use("BIG", "OTHER");
  wa().setIndex({"BIG"});
  wa().goTop();
  for (int i = 0; i < 1000; ++i) wa().skip(1);
  const uint32_t seen = wa().recno();
  areas.select(1);
  wa().go(seen);
  wa().put("N", Value::num(999999));
  wa().flush();
  areas.select(2);
  wa().go(seen);
  EXPECT_EQ(wa().get("N").num(), 999999);
  areas.select(1);
}

}  // namespace
}  // namespace xbase::testing
