/*
 * Runs the duplicate remover and the DUMPRECS() action on small tables with one NAME field and
 * compares what is left. Each case gets a fresh fixture, sets its deletion marks and then the
 * record pointer, because dupCk begins at the current record. left() reads the table back as names
 * and marks. It moves the pointer and switches the index off, so a check of the position has to
 * come before it or set the order again.
 */
#include "maint/duplicates.h"

#include <gtest/gtest.h>

#include "tools/tools_fixture.h"
#include "xbase/expr/evaluator.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using tltest::Row;

struct Left {
  std::vector<std::string> names;  // trimmed, in natural order
  std::vector<bool> marked;
};

Left left(CommandFixture& fx) {
  Left o;
  xbase::WorkArea& wa = fx.areas().current();
  // Order 0 walks the records as they lie in the file, so the result shows which copy survived;
  // the caller's order is not put back.
  wa.setOrder(0);
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    std::string n = wa.get("NAME").str();
    // Cuts the padding of the field. For an all-blank name the search gives npos, and npos + 1
    // wraps to 0, which yields an empty string.
    o.names.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
    o.marked.push_back(wa.deleted());
  }
  return o;
}

std::vector<Row> rows(const std::vector<std::string>& names) {
  std::vector<Row> r;
  for (const std::string& n : names) r.push_back({n});
  return r;
}

TEST(DupCk, MarksAllButTheLastOfEveryRunAndPacks) {
  struct Case {
    std::vector<std::string> names;
    // With A A B B and a start at 2, record 1 is not compared with its twin, so both A's stay,
    // while record 3 goes as the earlier B.
    uint32_t startAt;  // record to start from (natural order)
    int markedBefore;  // record marked before the run, 0 none
    std::vector<std::string> survivors;
    std::vector<bool> marked;
  } cases[] = {
      {{"A", "A", "A", "B"}, 1, 0, {"A", "B"}, {false, false}},
      {{"A", "B", "B", "C"}, 1, 0, {"A", "B", "C"}, {false, false, false}},
      {{"a", "A", "b"}, 1, 0, {"a", "A", "b"}, {false, false, false}},
      // Records above the starting one are not examined.
      {{"A", "A", "B", "B"}, 2, 0, {"A", "A", "B"}, {false, false, false}},
      // No duplicates: no pack, the earlier mark stays.
      {{"A", "B", "C"}, 1, 2, {"A", "B", "C"}, {false, true, false}},
      // A pack removes the earlier marks too.
      {{"A", "B", "C", "C"}, 1, 1, {"B", "C"}, {false, false}},
      {{}, 1, 0, {}, {}},
      {{"ONE"}, 1, 0, {"ONE"}, {false}},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    tltest::makeTable(fx, "T", rows(c.names));
    xbase::WorkArea& wa = fx.areas().current();
    if (c.markedBefore) {
      wa.go(c.markedBefore);
      wa.deleteRecord();
    }
    // Set after the marking, which moves the pointer itself.
    wa.go(c.startAt);
    EXPECT_EQ(dupCk(fx.rt()), "");
    const Left o = left(fx);
    EXPECT_EQ(o.names, c.survivors) << c.names.size();
    EXPECT_EQ(o.marked, c.marked) << c.names.size();
    EXPECT_EQ(fx.row(11), "") << "the box is gone";
  }
}

TEST(DupCk, ComparesNeighboursInIndexOrder) {
  CommandFixture fx;
  // In index order the records run 2, 4, 6 (A), 1, 5 (B), 3 (C). Records 2, 4 and 1 are removed,
  // which leaves 3, 5 and 6: C, B, A in the file.
  tltest::makeTable(fx, "T", rows({"B", "A", "C", "A", "B", "A"}));
  xbase::WorkArea& wa = fx.areas().current();
  wa.indexOn(
      "NAME", [&wa] { return wa.get("NAME"); }, "T.NTX");
  wa.goTop();
  dupCk(fx.rt());
  const Left o = left(fx);
  EXPECT_EQ(o.names,
            (std::vector<std::string>{"C", "B", "A"}));  // the last of each run in index order
  // left() switched the index off. After the pack A is record 3, and it comes first by name.
  wa.setOrder(1);
  wa.goTop();
  EXPECT_EQ(wa.recno(), 3u) << "ends on the first record in index order";
}

TEST(DumpRecs, PacksOnlyWhenSomethingIsMarked) {
  struct Case {
    std::vector<uint32_t> marks;
    std::vector<std::string> survivors;
  } cases[] = {
      {{}, {"A", "B", "C"}},
      {{3}, {"A", "B"}},
      {{1, 2}, {"C"}},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    tltest::makeTable(fx, "T", rows({"A", "B", "C"}));
    registerDuplicateFunctions(*fx.rt().functions);
    xbase::WorkArea& wa = fx.areas().current();
    for (uint32_t r : c.marks) {
      wa.go(r);
      wa.deleteRecord();
    }
    // Starts away from the top, so that record 1 below shows the action moved the pointer, with or
    // without a pack.
    wa.goBottom();
    // As the view port's extra action runs it: a macro of the expression.
    const xbase::Value v = fx.rt().eval->eval(fx.rt().eval->compile("DUMPRECS()"));
    EXPECT_TRUE(v.logic());
    EXPECT_EQ(wa.recno(), 1u);
    EXPECT_EQ(left(fx).names, c.survivors);
  }
}

}  // namespace
}  // namespace tl
