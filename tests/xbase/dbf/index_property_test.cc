// Open indexes of every key kind against a sorted model of the table under a
// long random run of appends, replaces, deletions, recalls and packs, with
// SEEK and SOFTSEEK checked against the model and the files reopened from
// disk on the way.
#include <algorithm>
#include <map>
#include <random>

#include "dbf_test_util.h"
#include "xbase/dbf/index.h"

namespace xbase::testing {
namespace {

struct Row {
  std::string name;  // C8, as stored (blank-padded)
  int num = 0;       // N6
  DayNumber day = 0;
  bool ok = false;
  bool marked = false;
};

// The byte keys of a row under each index, as a user would expect them to
// sort: text by bytes, DESCEND text reversed, numbers and dates by value
// (an empty date first), F before T.
enum Kind { kName, kNum, kBackName, kDay, kOk, kKinds };
const char* const kKeyText[kKinds] = {"NAME", "NUM", "DESCEND(NAME)", "DAY", "OK"};
const char* const kFile[kKinds] = {"BYNAME", "BYNUM", "BACKNAME", "BYDAY", "BYOK"};

bool before(Kind k, const Row& a, uint32_t ra, const Row& b, uint32_t rb) {
  switch (k) {
    case kName:
      if (a.name != b.name) return a.name < b.name;
      break;
    case kBackName:
      if (a.name != b.name) return a.name > b.name;
      break;
    case kNum:
      if (a.num != b.num) return a.num < b.num;
      break;
    case kDay:
      if (a.day != b.day) return a.day < b.day;
      break;
    case kOk:
      if (a.ok != b.ok) return !a.ok;
      break;
    default: break;
  }
  return ra < rb;
}

class IndexModelTest : public DbfTest {
 protected:
  void SetUp() override {
    areas.create("M",
                 {{"NAME", 'C', 8, 0}, {"NUM", 'N', 6, 0}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}});
    areas.use("M");
    for (int k = 0; k < kKinds; ++k) wa().indexOn(kKeyText[k], key(kKeyText[k]), kFile[k]);
    openAll();
  }
  void openAll() {
    wa().setIndex(std::vector<std::string>(std::begin(kFile), std::end(kFile)));
    ASSERT_EQ(wa().indexCount(), int(kKinds));
  }
  std::string randomName() {
    // Few distinct names, so equal keys (ordered by record number) are common.
    static const char* const stems[] = {"ARC",   "ARJ", "B", "BASIC", "LHA",
                                        "PKZIP", "ZOO", "",  "A B",   "\xE9T\xC9"};
    std::string n = stems[rng() % 10];
    if (rng() % 2) n += std::to_string(rng() % 20);
    n.resize(8, ' ');
    return n;
  }
  void write(uint32_t r, const Row& row) {
    wa().go(r);
    wa().put("NAME", Value::chr(row.name));
    wa().put("NUM", Value::num(row.num, 6, 0));
    wa().put("DAY", Value::date(row.day));
    wa().put("OK", Value::logic(row.ok));
  }
  Row randomRow() {
    Row row;
    row.name = randomName();
    row.num = int(rng() % 2001) - 1000;
    row.day = rng() % 8 == 0
                  ? 0
                  : dayFromYmd(1990 + int(rng() % 5), 1 + int(rng() % 12), 1 + int(rng() % 28));
    row.ok = rng() % 2;
    return row;
  }
  bool hidden(const Row& r) const { return sets.deleted && r.marked; }

  // The record numbers in the model's order for index k, hidden ones left out.
  std::vector<uint32_t> expected(Kind k) const {
    std::vector<uint32_t> out;
    for (uint32_t r = 1; r <= model.size(); ++r)
      if (!hidden(model[r - 1])) out.push_back(r);
    std::sort(out.begin(), out.end(),
              [&](uint32_t a, uint32_t b) { return before(k, model[a - 1], a, model[b - 1], b); });
    return out;
  }
  std::vector<uint32_t> walk(bool backward) {
    std::vector<uint32_t> out;
    if (backward) {
      for (wa().goBottom(); !wa().bof() && !wa().eof(); wa().skip(-1)) out.push_back(wa().recno());
      std::reverse(out.begin(), out.end());
    } else {
      for (wa().goTop(); !wa().eof(); wa().skip(1)) out.push_back(wa().recno());
    }
    return out;
  }
  void checkOrders(const std::string& when) {
    SCOPED_TRACE(when);
    for (int k = 0; k < kKinds; ++k) {
      wa().setOrder(k + 1);
      std::vector<uint32_t> want = expected(Kind(k));
      ASSERT_EQ(walk(false), want) << kKeyText[k];
      ASSERT_EQ(walk(true), want) << kKeyText[k] << " backward";
    }
    wa().setOrder(0);
    std::vector<uint32_t> natural;
    for (uint32_t r = 1; r <= model.size(); ++r)
      if (!hidden(model[r - 1])) natural.push_back(r);
    ASSERT_EQ(walk(false), natural) << "natural order";
    wa().setOrder(kKinds + 1);  // beyond the open count: ignored
    EXPECT_EQ(wa().indexOrd(), 0);
  }

  // SEEK and SOFTSEEK of value v under index k against the model: the first
  // visible entry whose key is >= v; found when it matches (a text as a prefix).
  void checkSeek(Kind k, const Value& v, const std::function<int(const Row&)>& cmp) {
    std::vector<uint32_t> order = expected(k);
    auto it = std::find_if(order.begin(), order.end(),
                           [&](uint32_t r) { return cmp(model[r - 1]) >= 0; });
    bool want = it != order.end() && cmp(model[*it - 1]) == 0;
    wa().setOrder(k + 1);
    for (bool soft : {false, true}) {
      SCOPED_TRACE(std::string(kKeyText[k]) + (soft ? " softseek" : " seek"));
      EXPECT_EQ(wa().seek(v, soft), want);
      EXPECT_EQ(wa().found(), want);
      if (want || (soft && it != order.end())) {
        ASSERT_FALSE(wa().eof());
        EXPECT_EQ(wa().recno(), *it);
      } else {
        EXPECT_TRUE(wa().eof());
        EXPECT_EQ(wa().recno(), model.size() + 1);
      }
    }
  }
  void checkSeeks() {
    for (int i = 0; i < 6; ++i) {
      std::string prefix = randomName();
      prefix.resize(rng() % 5);
      checkSeek(kName, Value::chr(prefix), [&](const Row& r) {
        int c = r.name.compare(0, prefix.size(), prefix);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
      });
      int n = int(rng() % 2001) - 1000;
      checkSeek(kNum, Value::num(n), [&](const Row& r) {
        return r.num < n ? -1 : r.num > n ? 1 : 0;
      });
      Row d = randomRow();
      checkSeek(kDay, Value::date(d.day), [&](const Row& r) {
        return r.day < d.day ? -1 : r.day > d.day ? 1 : 0;
      });
      bool b = rng() % 2;
      checkSeek(kOk, Value::logic(b),
                [&](const Row& r) { return r.ok == b ? 0 : (!r.ok ? -1 : 1); });
      // A DESCEND key is sought by the descended value; entries run from the
      // highest name down, so "at or after" means "at or below".
      std::string whole = randomName();
      std::string back = whole;
      for (char& c : back) c = char(255 - uint8_t(c));
      checkSeek(kBackName, Value::chr(back), [&](const Row& r) {
        return r.name > whole ? -1 : r.name < whole ? 1 : 0;
      });
    }
  }

  std::mt19937 rng{20240315};
  std::vector<Row> model;
};

TEST_F(IndexModelTest, RandomChangesKeepEveryIndexInTheModelsOrder) {
  for (int step = 1; step <= 2500; ++step) {
    unsigned op = rng() % 100;
    if (model.empty() || op < 45) {
      wa().appendBlank();
      model.push_back(Row{std::string(8, ' '), 0, 0, false, false});
      if (rng() % 10) {
        Row row = randomRow();
        write(uint32_t(model.size()), row);
        model.back() = row;
      }
    } else if (op < 75) {
      // REPLACE one field of a record reached in some order.
      uint32_t r = 1 + uint32_t(rng() % model.size());
      Row row = randomRow();
      Row& m = model[r - 1];
      wa().setOrder(int(rng() % (kKinds + 1)));
      wa().go(r);
      switch (rng() % 4) {
        case 0:
          wa().put("NAME", Value::chr(row.name));
          m.name = row.name;
          break;
        case 1:
          wa().put("NUM", Value::num(row.num, 6, 0));
          m.num = row.num;
          break;
        case 2:
          wa().put("DAY", Value::date(row.day));
          m.day = row.day;
          break;
        default:
          wa().put("OK", Value::logic(row.ok));
          m.ok = row.ok;
          break;
      }
    } else if (op < 90) {
      uint32_t r = 1 + uint32_t(rng() % model.size());
      wa().go(r);
      wa().deleteRecord();
      model[r - 1].marked = true;
    } else if (op < 96) {
      uint32_t r = 1 + uint32_t(rng() % model.size());
      wa().go(r);
      wa().recall();
      model[r - 1].marked = false;
    } else if (op < 98) {
      wa().pack();
      model.erase(std::remove_if(model.begin(), model.end(), [](const Row& r) { return r.marked; }),
                  model.end());
    } else {
      // Close and reopen from disk: the files hold what the open indexes held.
      areas.closeAll();
      areas.use("M");
      openAll();
    }
    if (step % 250 == 0) {
      sets.deleted = (step / 250) % 2 == 1;
      ASSERT_NO_FATAL_FAILURE(checkOrders("step " + std::to_string(step)));
      checkSeeks();
    }
  }
  sets.deleted = false;
  wa().flush();
  for (int k = 0; k < kKinds; ++k) {
    auto ix = Index::open(&env, std::string("/") + kFile[k] + ".NTX");
    ASSERT_TRUE(ix.isOk());
    uint64_t n = 0;
    ASSERT_TRUE(ix.value()->verify(&n).isOk()) << kFile[k];
    EXPECT_EQ(n, model.size()) << kFile[k];
  }
  // REINDEX from the stored key texts gives the same orders.
  wa().reindex();
  checkOrders("after REINDEX");
  // ZAP empties every open index; new records are indexed again.
  wa().zap();
  model.clear();
  checkOrders("after ZAP");
  for (int i = 0; i < 30; ++i) {
    wa().appendBlank();
    Row row = randomRow();
    write(wa().recno(), row);
    model.push_back(row);
  }
  checkOrders("appends after ZAP");
  checkSeeks();
}

}  // namespace
}  // namespace xbase::testing
