// Expressions over real tables in work areas, through the run time's table
// access: field references follow the table open in the area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"
#include "xbase/runtime/workarea_tables.h"

namespace xbase {
namespace {

class WorkAreaExpr : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("waexpr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    env = newPosixEnv();
    areas = std::make_unique<WorkAreas>(env.get(), &rt.sets);
    rt.env = env.get();
    rt.areas = areas.get();
    rt.vars = &vars;
    rt.functions = &reg;
    registerBuiltins(reg);
    ev = std::make_unique<Evaluator>(rt);
    rt.eval = ev.get();
    tables = makeWorkAreaTables(*areas);
    ev->setTables(tables.get());
  }
  void TearDown() override {
    areas->closeAll();
    std::filesystem::remove_all(dir);
  }
  std::string path(const char* n) { return (dir / n).string(); }
  void make(const char* name, std::vector<FieldDesc> fields, std::vector<std::vector<Value>> recs) {
    areas->create(path(name), fields);
    areas->use(path(name));
    for (auto& r : recs) {
      areas->current().appendBlank();
      for (size_t i = 0; i < r.size(); ++i) areas->current().put(static_cast<int>(i), r[i]);
    }
    areas->closeCurrent();
  }

  std::filesystem::path dir;
  Runtime rt;
  MemVars vars;
  Registry reg;
  std::unique_ptr<Env> env;
  std::unique_ptr<WorkAreas> areas;
  std::unique_ptr<Evaluator> ev;
  std::unique_ptr<TableAccess> tables;
};

TEST_F(WorkAreaExpr, FieldReferencesFollowTheTableInTheArea) {
  make("A.DBF", {{"X", 'C', 3, 0}, {"FNAME", 'C', 4, 0}}, {{Value::chr("abc"), Value::chr("wxyz")}});
  make("B.DBF", {{"FNAME", 'C', 12, 0}, {"SIZE", 'N', 7, 0}}, {{Value::chr("PKZ204G.EXE"), Value::num(42)}});
  Expr e = ev->compile("FNAME");
  for (int round = 0; round < 3; ++round) {
    areas->use(path("A.DBF"));
    EXPECT_EQ(ev->eval(e).str(), "wxyz") << round;
    areas->use(path("B.DBF"));
    EXPECT_EQ(ev->eval(e).str(), "PKZ204G.EXE ") << round;
    areas->closeCurrent();
  }
  areas->use(path("B.DBF"));
  EXPECT_EQ(ev->eval("STR(SIZE)").str(), "     42");
  EXPECT_TRUE(ev->test("(left(FNAME,3)==\"PKZ\").AND.SIZE>40"));
  EXPECT_EQ(ev->eval("RECNO()").num(), 1);
  EXPECT_EQ(ev->eval("ALIAS()").str(), "B");
}

// A record that cannot be read raises an error; it never reads as blanks.
TEST_F(WorkAreaExpr, AnUnreadableRecordIsAnErrorNotBlanks) {
  std::vector<std::vector<Value>> recs;
  for (int i = 0; i < 3000; ++i) recs.push_back({Value::chr("FILE" + std::to_string(i) + ".ZIP")});
  make("C.DBF", {{"FNAME", 'C', 12, 0}}, recs);
  FaultEnv faults(env.get());
  WorkAreas fa(&faults, &rt.sets);
  std::unique_ptr<TableAccess> ft = makeWorkAreaTables(fa);
  ev->setTables(ft.get());
  fa.use(path("C.DBF"));
  fa.current().go(2);
  EXPECT_EQ(ev->eval("TRIM(FNAME)").str(), "FILE1.ZIP");
  faults.failReadsAfter(0);
  fa.current().go(2900);
  EXPECT_THROW(ev->eval("FNAME"), Error);
  faults.clear();
  fa.current().go(2900);
  EXPECT_EQ(ev->eval("TRIM(FNAME)").str(), "FILE2899.ZIP");
  fa.closeAll();
  ev->setTables(tables.get());
}

}  // namespace
}  // namespace xbase
