// An index left with its change mark (the program stopped while it was
// being changed) is rebuilt at its next open even when its pages are
// broken, and an open that fails, or a walk that meets a broken page, never
// clears the mark: only a rebuild does.
#include "dbf_test_util.h"
#include "xbase/dbf/index.h"
#include "xbase/little_endian.h"

namespace xbase::testing {
namespace {

constexpr uint32_t kRecords = 5000;  // three levels of pages

class ChangeMarkTest : public DbfTest {
 protected:
  void SetUp() override {
    areas.create("FILES", {{"FNAME", 'C', 12, 0}});
    areas.use("FILES");
    for (uint32_t r = 1; r <= kRecords; ++r) {
      wa().appendBlank();
      wa().put(0, Value::chr("F" + std::to_string(100000 + kRecords - r)));
    }
    wa().indexOn("FNAME", key("FNAME"), "FILES.NTX");
    areas.closeAll();
    ntx = env.fileBytes("/FILES.NTX");
    ASSERT_GT(ntx.size(), 3u * 1024);
  }
  // The mark set, and the first child of page `page` pointing past the end.
  void breakPage(uint32_t page) {
    const size_t slot = page + le::get16(ntx.data() + page + 2);
    le::put32(&ntx[slot], uint32_t(ntx.size() + 64 * 1024));
    std::memcpy(&ntx[1020], "~TLc", 4);
    env.putFile("/FILES.NTX", ntx);
  }
  bool marked() { return env.fileBytes("/FILES.NTX").substr(1020, 4) == "~TLc"; }
  uint32_t root() const { return le::get32(ntx.data() + 4); }
  std::string ntx;
};

TEST_F(ChangeMarkTest, AMarkedIndexWithABrokenRootIsRebuiltAtOpen) {
  breakPage(root());
  areas.use("FILES");
  wa().setIndex({"FILES.NTX"});
  uint32_t seen = 0;
  std::string prev;
  for (wa().goTop(); !wa().eof() && seen <= kRecords; wa().skip()) {
    EXPECT_LT(prev, wa().get(0).str());
    prev = wa().get(0).str();
    ++seen;
  }
  EXPECT_EQ(seen, kRecords);
  areas.closeAll();
  EXPECT_FALSE(marked());
}

TEST_F(ChangeMarkTest, AFailedWalkOfAMarkedIndexKeepsTheMark) {
  // A branch page below the root: the root still reads, the walk does not.
  const size_t rootSlot = root() + le::get16(ntx.data() + root() + 2);
  breakPage(le::get32(ntx.data() + rootSlot));
  {
    auto ix = Index::open(&env, "/FILES.NTX");
    ASSERT_TRUE(ix.isOk()) << ix.status().toString();
    Status s = ix.value()->first();
    while (s.isOk() && ix.value()->valid()) s = ix.value()->next();
    EXPECT_FALSE(s.isOk());
  }
  EXPECT_TRUE(marked());
}

}  // namespace
}  // namespace xbase::testing
