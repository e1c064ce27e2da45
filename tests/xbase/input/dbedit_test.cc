#include "xbase/input/dbedit.h"

#include <gtest/gtest.h>

#include "support/headless.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"
#include "xbase/runtime/workarea_tables.h"
#include "xbase/screen/keys.h"

using namespace xbase;

namespace {

// A table of n records: NAME C8 ("name0001" ...), QTY N4 (the record number
// times 10), and CODE C3.
struct GridFixture : ::testing::Test {
  tltest::Headless h;
  MemEnv env;
  WorkAreas areas{&env, &h.rt.sets};
  DbEditOptions o;

  GridFixture() {
    h.rt.areas = &areas;
    o.top = 2;
    o.left = 0;
    o.bottom = 8;  // heading, separator, 5 data rows
    o.right = 39;
  }
  void table(int n) {
    areas.create("T", {{"NAME", 'C', 8, 0}, {"QTY", 'N', 4, 0}, {"CODE", 'C', 3, 0}});
    areas.use("T");
    WorkArea& wa = areas.current();
    for (int i = 1; i <= n; ++i) {
      wa.appendBlank();
      char name[16];
      std::snprintf(name, sizeof name, "name%04d", i);
      wa.put(0, Value::chr(name));
      wa.put(1, Value::num(i * 10, 4, 0));
      wa.put(2, Value::chr(i % 2 ? "odd" : "evn"));
    }
    wa.goTop();
  }
  WorkArea& wa() { return areas.current(); }
  void run(std::string_view keys) {
    h.feed(keys);
    dbEdit(h.rt, o);
  }
};

TEST_F(GridFixture, DrawsHeadingsRowsAndTheCurrentCell) {
  table(3);
  o.columns = {{"NAME", "Name", {}, {}}, {"QTY", "Qty;units", "9999", {}}};
  run("{Esc}");
  EXPECT_EQ(h.line(2), "Name     \xE2\x94\x82 Qty");
  EXPECT_EQ(h.line(3), "         \xE2\x94\x82 units");
  EXPECT_EQ(h.at(4, 0, 14),
            "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
            "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\xA4\xE2\x95\x90\xE2\x95\x90"
            "\xE2\x95\x90\xE2\x95\x90");
  EXPECT_EQ(h.line(5), "name0001 \xE2\x94\x82   10");
  EXPECT_EQ(h.line(7), "name0003 \xE2\x94\x82   30");
  EXPECT_EQ(h.line(8), "");
  EXPECT_EQ(h.attr(5, 0), h.screen.enhancedAttr());
  EXPECT_EQ(h.attr(5, 12), h.screen.standardAttr());
  EXPECT_EQ(h.attr(6, 0), h.screen.standardAttr());
}

TEST_F(GridFixture, MovesAndPagesInTheTable) {
  table(50);
  struct {
    const char* keys;
    uint32_t rec;
  } cases[] = {
      {"{Down}{Down}{Down}{Esc}", 4},
      {"{Up}{Esc}", 1},    // the top holds
      {"{PgDn}{Esc}", 6},  // a window of 5 rows
      {"{PgDn}{PgDn}{PgUp}{Esc}", 6},
      {"{Ctrl-PgDn}{Esc}", 50},
      {"{Ctrl-PgDn}{Down}{PgDn}{Esc}", 50},  // the bottom holds
      {"{Ctrl-PgDn}{Ctrl-PgUp}{Esc}", 1},
      {"{Ctrl-E}{Ctrl-X}{Ctrl-X}{Enter}", 3},  // Ctrl-E/X move too; Enter ends without a function
  };
  for (auto& c : cases) {
    wa().goTop();
    run(c.keys);
    EXPECT_EQ(wa().recno(), c.rec) << c.keys;
  }
  wa().go(48);
  run("{PgDn}{Esc}");  // past the end: the last record, the window full above it
  EXPECT_EQ(wa().recno(), 50u);
  EXPECT_EQ(h.at(4, 0, 8), "name0046");
  EXPECT_EQ(h.attr(8, 0), h.screen.enhancedAttr());
  wa().goTop();
  run("{Ctrl-PgDn}{Esc}");
  EXPECT_EQ(h.at(8, 0, 8), "name0050");  // the last record on the last row
  EXPECT_EQ(h.at(4, 0, 8), "name0046");
}

TEST_F(GridFixture, UserFunctionModesAndAnswers) {
  table(3);
  std::vector<std::pair<int, int>> calls;  // mode, key
  o.user = [&](int mode, int col) {
    EXPECT_GE(col, 1);
    if (mode != dbedit::Idle) calls.push_back({mode, h.keys.lastKey()});
    if (mode == dbedit::Except && h.keys.lastKey() == 'q') return dbedit::Abort;
    if (mode == dbedit::Except && h.keys.lastKey() == 'c') {
      wa().put(0, Value::chr("changed"));
      return dbedit::Continue;
    }
    if (mode == dbedit::Except && h.keys.lastKey() == 'g') {
      wa().go(3);
      return dbedit::Refresh;
    }
    return dbedit::Continue;
  };
  run("{Up}{Ctrl-PgDn}{Down}x{Enter}c{Esc}g{F1}q");
  std::vector<std::pair<int, int>> want = {
      {dbedit::HitTop, key::Up},    {dbedit::HitBottom, key::Down}, {dbedit::Except, 'x'},
      {dbedit::Except, key::Enter}, {dbedit::Except, 'c'},          {dbedit::Except, key::Esc},
      {dbedit::Except, 'g'},        {dbedit::Except, key::F1},      {dbedit::Except, 'q'}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(h.at(6, 0, 8), "changed ");  // the current row shows the change
  EXPECT_EQ(wa().recno(), 3u);
}

TEST_F(GridFixture, EmptyTableReportsEmpty) {
  table(0);
  std::vector<int> modes;
  o.user = [&](int mode, int) {
    modes.push_back(mode);
    return modes.size() >= 3 ? dbedit::Abort : dbedit::Continue;
  };
  run("{Down}x");
  EXPECT_EQ(modes, (std::vector<int>{dbedit::Empty, dbedit::Empty, dbedit::Empty}));
}

TEST_F(GridFixture, EndsWhenTheUserFunctionClosesTheTable) {
  table(3);
  o.user = [&](int mode, int) {
    if (mode == dbedit::Except) areas.closeCurrent();
    return dbedit::Refresh;
  };
  run("x");
  EXPECT_FALSE(wa().used());
  EXPECT_EQ(h.remaining(), 0u);
  dbEdit(h.rt, o);  // no table: returns at once, without waiting for a key
}

TEST_F(GridFixture, FollowsTheControllingIndex) {
  table(5);
  // Descending by quantity through a key of 9999 - QTY.
  wa().indexOn(
      "STR(9999-QTY,4)",
      [&] {
        char k[16];
        std::snprintf(k, sizeof k, "%4d", 9999 - static_cast<int>(wa().get(1).num()));
        return Value::chr(k);
      },
      "T_DESC");
  wa().goTop();
  o.columns = {{"NAME", {}, {}, {}}};
  run("{Down}{Esc}");
  EXPECT_EQ(h.at(4, 0, 8), "name0005");
  EXPECT_EQ(h.at(8, 0, 8), "name0001");
  EXPECT_EQ(wa().recno(), 4u);
}

TEST_F(GridFixture, MarkedRecordsStayVisible) {
  table(3);
  wa().go(2);
  wa().deleteRecord();
  wa().goTop();
  o.columns = {{"NAME", {}, {}, {}},
               {"mark", "Del", {}, [&] { return Value::chr(wa().deleted() ? "*" : " "); }}};
  run("{Esc}");
  EXPECT_EQ(h.at(5, 0, 8), "name0002");
  EXPECT_EQ(h.at(5, 11, 1), "*");
  EXPECT_EQ(h.at(4, 11, 1), " ");
}

// Columns that are expression texts, evaluated on each record shown.
TEST_F(GridFixture, ExpressionColumns) {
  table(3);
  wa().go(3);
  wa().deleteRecord();
  wa().goTop();
  Registry reg;
  registerBuiltins(reg);
  h.rt.functions = &reg;
  Evaluator eval(h.rt);
  auto tables = makeWorkAreaTables(areas);
  eval.setTables(tables.get());
  h.rt.eval = &eval;
  o.columns = {{"IIF(DELETED(),'*',' ')", " ", {}, {}},
               {"QTY*2", "Twice", "9999", {}},
               {"UPPER(NAME)", "Name", {}, {}}};
  run("{Esc}");
  EXPECT_EQ(h.line(4), "  \xE2\x94\x82   20  \xE2\x94\x82 NAME0001");
  EXPECT_EQ(h.line(6), "* \xE2\x94\x82   60  \xE2\x94\x82 NAME0003");
}

TEST_F(GridFixture, PansOverColumnsWiderThanTheWindow) {
  table(2);
  o.right = 19;  // 20 columns: NAME (8) + sep (3) + QTY (4) + sep + CODE does not fit
  std::vector<int> cols, cursorCols;
  o.user = [&](int mode, int col) {
    if (mode == dbedit::Except) {
      cols.push_back(col);
      cursorCols.push_back(h.screen.col());
      EXPECT_EQ(h.screen.row(), 4);  // the cursor stands on the current cell
      return h.keys.lastKey() == 'q' ? dbedit::Abort : dbedit::Continue;
    }
    return dbedit::Continue;
  };
  std::string row;
  h.keys.setKey(key::F2, [&](int, const WaitPlace&) { row = h.line(2); });
  run("{Right}{Right}{F2}x{Ctrl-Home}x{Ctrl-End}x{Home}x{Ctrl-Left}x{Ctrl-Right}x{Left}{Left}{Left}xq");
  EXPECT_EQ(row, "QTY  \xE2\x94\x82 CODE");
  EXPECT_EQ(cols, (std::vector<int>{3, 1, 3, 2, 2, 2, 1, 1}));
  EXPECT_EQ(cursorCols, (std::vector<int>{7, 0, 7, 0, 11, 0, 0, 0}));
}

TEST_F(GridFixture, AMoveRepaintsOnlyTheCellsThatChange) {
  table(20);
  o.columns = {{"NAME", {}, {}, {}}, {"QTY", {}, {}, {}}};
  std::uint64_t before = 0, after = 0;
  h.keys.setKey(key::F2, [&](int, const WaitPlace&) { before = h.screen.cellWrites(); });
  h.keys.setKey(key::F3, [&](int, const WaitPlace&) { after = h.screen.cellWrites(); });
  run("{F2}{Down}{F3}{Esc}");
  EXPECT_EQ(after - before, 16u);  // the old and the new current cell, 8 wide
}

TEST_F(GridFixture, ReadsOnlyTheRowsOnTheScreen) {
  table(200);
  int reads = 0;
  o.columns = {{"NAME", {}, {}, {}}, {"n", "N", {}, [&] {
                                        ++reads;
                                        return Value::chr("x");
                                      }}};
  run("{Esc}");
  int first = reads;
  EXPECT_LE(first, 5 + 1);  // the window, and the width of the column
  reads = 0;
  run("{Down}{Down}{Down}{Down}{Down}{Esc}");  // four moves inside, one scroll
  EXPECT_LE(reads, first + 1);
  reads = 0;
  run("{PgDn}{Esc}");
  EXPECT_LE(reads, 2 * 5 + 1);
}

// A memo column shows its mark without reading the memo file, so a page
// costs no memo reads and a damaged memo file does not stop the grid.
TEST_F(GridFixture, MemoColumnsShowAMarkWithoutReadingTheMemo) {
  areas.create("M", {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}});
  areas.use("M");
  wa().appendBlank();
  wa().put(0, Value::chr("one"));
  wa().put(1, Value::memo(std::string(2000, 'x')));
  areas.closeCurrent();
  std::string dbt = env.fileBytes("/M.DBT");
  ASSERT_GT(dbt.size(), 1000u);
  env.putFile("/M.DBT", dbt.substr(0, dbt.size() - 1200));  // the memo runs off the end
  areas.use("M");
  EXPECT_THROW(wa().get(1), Error);
  run("{Right}{Esc}");
  EXPECT_EQ(h.at(4, 0, 17), "one      \xE2\x94\x82 <Memo>");
}

}  // namespace
