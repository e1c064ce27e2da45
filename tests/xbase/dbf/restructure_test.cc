/*
 * Changes the field list of a small table and checks what happens to its records, its memo file
 * and the folder around them. The fixture builds and closes /T.DBF with its memo file before each
 * test; the tests then call restructure() on the path and open the table again through the work
 * areas to read the result. All of it happens in the fixture's env, which one test wraps to make
 * writes and renames fail.
 */
#include "xbase/dbf/restructure.h"

#include "dbf_test_util.h"

namespace xbase::testing {
namespace {

class RestructureTest : public DbfTest {
 protected:
  void SetUp() override {
    areas.create("T", {{"NAME", 'C', 8, 0},
                       {"AMOUNT", 'N', 7, 2},
                       {"COUNT", 'N', 4, 0},
                       {"WHEN", 'D', 8, 0},
                       {"OK", 'L', 1, 0},
                       {"NOTES", 'M', 10, 0}});
    areas.use("T");
    const char* names[] = {"ALPHA", "BETA", "GAMMA"};
    for (int i = 0; i < 3; ++i) {
      wa().appendBlank();
      wa().put("NAME", Value::chr(names[i]));
      wa().put("AMOUNT", Value::num(12.34 * (i + 1)));
      // BETA's COUNT is never put, so the tests can tell a blank number from a zero.
      if (i != 1) wa().put("COUNT", Value::num(7 + i));
      wa().put("WHEN", Value::date(dayFromYmd(2020, 1, 10 + i)));
      wa().put("OK", Value::logic(i == 0));
      wa().put("NOTES", Value::memo(std::string("memo of ") + names[i]));
    }
    // The deletion mark on record 2 must survive a restructure, which copies the record instead of
    // dropping it as a pack would.
    wa().go(2);
    wa().deleteRecord();
    // restructure() works on the files by path, so the table is closed first.
    areas.closeAll();
  }
  Status run(const std::vector<FieldDesc>& f) {
    RestructureOptions o;
    // A fixed day keeps the result independent of when the test runs.
    o.today = dayFromYmd(2024, 3, 15);
    return restructure(&env, "/T.DBF", f, o);
  }
  // The raw text of field `name` in every record.
  std::vector<std::string> column(const std::string& name) {
    areas.use("T");
    std::vector<std::string> out;
    // The name must be one of the table's present fields; for others fieldIndex gives -1.
    int i = wa().fieldIndex(name);
    for (uint32_t r = 1; r <= wa().lastrec(); ++r) {
      wa().go(r);
      out.push_back(std::string(wa().table()->raw(i)));
    }
    areas.closeAll();
    return out;
  }
  // No scratch file is left beside the table.
  void expectNoScratch() {
    auto l = env.list("/");
    ASSERT_TRUE(l.isOk());
    for (const DirEntry& e : l.value()) EXPECT_EQ(e.name.find("~TL"), std::string::npos) << e.name;
  }
};

TEST_F(RestructureTest, KeptFieldsKeepTheirValuesInTheirNewWidths) {
  // Fields are matched by name, not position: COUNT moves from third to first, EXTRA is new and OK
  // is left out. AMOUNT 24.68 comes back as 24.7 with one decimal.
  ASSERT_TRUE(run({{"COUNT", 'N', 6, 0},
                   {"NAME", 'C', 4, 0},
                   {"EXTRA", 'C', 3, 0},
                   {"AMOUNT", 'N', 8, 1},
                   {"WHEN", 'D', 8, 0},
                   {"NOTES", 'M', 10, 0}})
                  .isOk());
  struct Case {
    const char* field;
    std::vector<std::string> raw;
  } cases[] = {
      {"COUNT", {"     7", "      ", "     9"}},         // wider; a blank number stays blank
      {"NAME", {"ALPH", "BETA", "GAMM"}},                // narrower: the left part
      {"EXTRA", {"   ", "   ", "   "}},                  // new: blank
      {"AMOUNT", {"    12.3", "    24.7", "    37.0"}},  // fewer decimals: written again
      {"WHEN", {"20200110", "20200111", "20200112"}},    // unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(column(c.field), c.raw) << c.field;
  areas.use("T");
  EXPECT_EQ(wa().fieldIndex("OK"), -1);
  EXPECT_EQ(wa().lastrec(), 3u);
  wa().go(2);
  EXPECT_TRUE(wa().deleted());
  // The memo file is the old one, and the records still find their texts.
  wa().go(3);
  EXPECT_EQ(wa().get("NOTES").str(), "memo of GAMMA");
  areas.closeAll();
  expectNoScratch();
}

TEST_F(RestructureTest, MemoFileFollowsTheMemoFields) {
  ASSERT_TRUE(run({{"NAME", 'C', 8, 0}}).isOk());
  EXPECT_FALSE(env.hasFile("/T.DBT"));
  EXPECT_EQ(uint8_t(env.fileBytes("/T.DBF")[0]), dbf::kVersionPlain);
  // This run starts from the table the first one left, which has no memo file, so a new one has to
  // be made.
  ASSERT_TRUE(run({{"NAME", 'C', 8, 0}, {"MORE", 'M', 10, 0}}).isOk());
  ASSERT_TRUE(env.hasFile("/T.DBT"));
  areas.use("T");
  wa().go(1);
  EXPECT_EQ(wa().get("MORE").str(), "");
  wa().put("MORE", Value::memo("new text"));
  areas.closeAll();
  areas.use("T");
  wa().go(1);
  EXPECT_EQ(wa().get("MORE").str(), "new text");
  areas.closeAll();
}

TEST_F(RestructureTest, FailureLeavesTheOldTableAsItWas) {
  const std::string before = env.fileBytes("/T.DBF");
  const std::string memo = env.fileBytes("/T.DBT");
  // A field list the format cannot hold.
  EXPECT_FALSE(run({{"NAME", 'C', 8, 0}, {"NAME", 'C', 3, 0}}).isOk());
  EXPECT_FALSE(run({}).isOk());
  EXPECT_FALSE(run({{"1BAD", 'C', 8, 0}}).isOk());
  // A full disk half way through the new table.
  FaultEnv faulty(&env);
  faulty.failWritesAfter(200);
  RestructureOptions o;
  EXPECT_EQ(restructure(&faulty, "/T.DBF", {{"NAME", 'C', 200, 0}}, o).code(),
            Status::Code::NoSpace);
  // The swap itself failing.
  faulty.clear();
  // The write limit is lifted first, so this run gets as far as the rename.
  faulty.failRenames(true);
  EXPECT_FALSE(restructure(&faulty, "/T.DBF", {{"NAME", 'C', 9, 0}}, o).isOk());
  // One comparison covers all five failed runs above; it has to come before the table is damaged
  // below.
  EXPECT_EQ(env.fileBytes("/T.DBF"), before);
  EXPECT_EQ(env.fileBytes("/T.DBT"), memo);
  expectNoScratch();
  // A damaged table is refused with the reason, not rewritten.
  env.putFile("/T.DBF", before.substr(0, 40));
  // With six fields the header takes 32 + 6 * 32 + 1 = 225 bytes, so 40 bytes end inside the first
  // field's descriptor.
  EXPECT_TRUE(run({{"NAME", 'C', 9, 0}}).isCorruption());
}

}  // namespace
}  // namespace xbase::testing
