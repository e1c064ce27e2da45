// The command dispatch: the guard of items 10-22, the own checks of items
// 3, 4 and 20, and the notice of a command not built yet. The stand-ins put
// into the table's rows record what they saw in the variables below.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/app_state.h"
#include "app/notices.h"
#include "app/status.h"
#include "lists/database.h"
#include "shell/shell.h"
#include "support/session.h"
#include "tools/command_steps.h"
#include "tools/viewport.h"
#include "xbase/dbf/workarea.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/screen.h"

namespace {

using xbase::Value;

bool gRan = false;
std::vector<std::string> gTitles;
bool gPick = false;

bool standInPicker(xbase::Runtime& rt, const std::string& title) {
  gTitles.push_back(title);
  if (gPick) {
    rt.areas->create("Z.DBF", {{"FNAME", 'C', 12, 0}});
    rt.areas->use("Z");
    rt.areas->current().appendBlank();
    rt.areas->current().appendBlank();
  }
  return gPick;
}

struct Fixture {
  Fixture() : saved(tl::commandTable().begin(), tl::commandTable().end()) {
    rt().vars->declarePublic("QUERY_EXP") = Value::chr("");
  }
  ~Fixture() { std::copy(saved.begin(), saved.end(), tl::commandTable().begin()); }
  xbase::Runtime& rt() { return session.rt(); }
  std::string screen() { return rt().screen->text(); }
  // Runs an item; the keys answer the boxes it shows.
  void run(int item, const std::string& keys = "") {
    host->feed(keys);
    tl::dispatch(rt(), item);
    EXPECT_EQ(host->headlessBackend()->remaining(), 0u) << "item " << item;
  }
  void openTable(bool withDt, int records) {
    xbase::WorkAreas& a = *rt().areas;
    std::vector<xbase::FieldDesc> f = {{"FNAME", 'C', 12, 0}, {"SIZE", 'C', 7, 0}};
    if (withDt) f.push_back({"DT", 'C', 5, 0});
    a.create("LIST.DBF", f);
    a.use("LIST");
    for (int i = 0; i < records; ++i) a.current().appendBlank();
    app.isFOpen = true;
    app.dbfName = "LIST";
  }
  std::string query() { return rt().vars->find("QUERY_EXP")->str(); }

  std::vector<tl::MenuCommand> saved;
  tltest::Session session{tltest::SessionOptions(tl::installShell)};
  xbase::Host* host = &session.host();
  tl::AppState& app = session.app;
};

TEST(Dispatch, ItemsTenToTwentyTwoNeedAnOpenDatabase) {
  Fixture f;
  bool& ran = gRan;
  ran = false;
  for (int item : {13, 18, 19, 22}) tl::command(item).run = [](xbase::Runtime&) { gRan = true; };
  for (int item = 10; item <= 22; ++item) {
    // The refusal box waits for a key; the Enter dismisses it.
    f.host->feed("{Enter}");
    f.rt().screen->clear();
    tl::dispatch(f.rt(), item);
    EXPECT_EQ(f.host->headlessBackend()->remaining(), 0u) << "item " << item;
  }
  EXPECT_FALSE(ran);
  // The refusal's text, seen while its box waits for the key.
  for (int item = 10; item <= 22; ++item) {
    Fixture g;
    EXPECT_THROW(tl::dispatch(g.rt(), item), xbase::ScriptExhausted) << "item " << item;
    EXPECT_NE(g.screen().find("Need A DBf Open For This Option"), std::string::npos)
        << "item " << item;
  }
  EXPECT_FALSE(ran);
  // Item 3 makes the same check itself.
  tl::command(3).run = [](xbase::Runtime&) { gRan = true; };
  f.run(3, "{Enter}");
  EXPECT_FALSE(ran);
}

TEST(Dispatch, RefusalTexts) {
  // Seen on the screen while the box waits: run without a key.
  struct Case {
    int item;
    bool open, dt;
    int records;
    const char* text;
  } cases[] = {
      {13, false, true, 1, "Need A DBf Open For This Option"},
      {3, false, true, 1, "Need A DBf Open For This Option"},
      {4, false, true, 1, "Database Not Loaded or File Selected is Empty."},
      {4, true, true, 0, "Database Not Loaded or File Selected is Empty."},
      {20, true, false, 1, "Function Only Sums Standard Tollery Files."},
  };
  for (const Case& c : cases) {
    Fixture g;
    if (c.open) g.openTable(c.dt, c.records);
    EXPECT_THROW(tl::dispatch(g.rt(), c.item), xbase::ScriptExhausted);
    EXPECT_NE(g.screen().find(c.text), std::string::npos) << c.item << "\n" << g.screen();
  }
}

TEST(Dispatch, CommandNotBuiltYetSaysSoAndChangesNothing) {
  Fixture f;
  tl::command(24).run = nullptr;
  EXPECT_THROW(tl::dispatch(f.rt(), 24), xbase::ScriptExhausted);
  EXPECT_NE(f.screen().find("Set Baud Rate: this command is not available yet."), std::string::npos)
      << f.screen();
  EXPECT_FALSE(f.app.isFOpen);
}

TEST(Dispatch, EveryMenuItemRunsItsCommand) {
  // Each item with a database open and no keys: whatever it shows first,
  // never the notice of a command not built yet. 28 is the main loop's own.
  for (const tl::MenuCommand& c : tl::commandTable()) {
    if (c.prompt[0] == '-' || c.item == 28) continue;
    Fixture f;
    f.openTable(true, 3);
    f.rt().screen->clear();
    try {
      tl::dispatch(f.rt(), c.item);
    } catch (const xbase::ScriptExhausted&) {
    }
    EXPECT_EQ(f.screen().find("this command is not available yet"), std::string::npos)
        << c.item << c.prompt << "\n"
        << f.screen();
  }
}

// The steps around the tools still to come (tools/command_steps.h), run
// through the dispatch from a row of the table as the tools will run them.
TEST(CommandSteps, CopyRunsWithDeletedRecordsHiddenAndPutsTheSwitchBack) {
  Fixture f;
  f.openTable(true, 2);
  static bool during;
  during = false;
  tl::command(4).run = [](xbase::Runtime& rt) {
    tl::withDeletedHidden(rt, [](xbase::Runtime& r) { during = r.sets.deleted; });
  };
  f.run(4);
  EXPECT_TRUE(during);
  EXPECT_FALSE(f.rt().sets.deleted);

  tl::command(4).run = [](xbase::Runtime& rt) {
    tl::withDeletedHidden(rt, [](xbase::Runtime&) {
      throw xbase::Error(xbase::ErrorClass::Db, "database required");
    });
  };
  EXPECT_THROW(tl::dispatch(f.rt(), 4), xbase::Error);
  EXPECT_FALSE(f.rt().sets.deleted);
}

TEST(CommandSteps, TallyRunsOnAListDatabaseWithTheCursorOff) {
  Fixture f;
  f.openTable(true, 1);
  static bool cursorDuring;
  cursorDuring = true;
  tl::command(20).run = [](xbase::Runtime& rt) {
    tl::withCursorOff(rt, [](xbase::Runtime& r) { cursorDuring = r.screen->cursorOn(); });
  };
  f.run(20);
  EXPECT_FALSE(cursorDuring);
  EXPECT_TRUE(f.rt().screen->cursorOn());
}

TEST(CommandSteps, NewIndexGoesToTheFrontAndControls) {
  Fixture f;
  f.openTable(true, 1);
  f.app.tlAcNdx = {"LIST.NTX", "A.NTX", "B.NTX", "C.NTX", "D.NTX", "E.NTX"};
  f.app.ndxOrder = 2;
  static int opened;
  static std::string name;
  opened = 0;
  name = "BYSIZE";
  tl::command(12).run = [](xbase::Runtime& rt) {
    tl::newIndexFirst(
        rt, [](xbase::Runtime&) { return name; }, [](xbase::Runtime&) { ++opened; });
  };
  f.run(12);
  EXPECT_EQ(f.app.tlAcNdx[0], "BYSIZE.NTX");
  EXPECT_EQ(f.app.tlAcNdx[1], "LIST.NTX");
  EXPECT_EQ(f.app.tlAcNdx[5], "D.NTX");  // the sixth dropped
  EXPECT_EQ(f.app.ndxOrder, 1);
  EXPECT_EQ(opened, 1);

  name = "";  // the builder was left without an index: the list is reopened all the same
  f.run(12);
  EXPECT_EQ(f.app.tlAcNdx[0], "BYSIZE.NTX");
  EXPECT_EQ(opened, 2);
}

TEST(CommandSteps, QueryBuilderResultIsTheQueryInForce) {
  Fixture f;
  f.openTable(true, 1);
  tl::command(17).run = [](xbase::Runtime& rt) {
    tl::queryInForce(rt, [](xbase::Runtime&) { return std::string("(SIZE>\"1000\")"); });
  };
  f.run(17);
  EXPECT_EQ(f.query(), "(SIZE>\"1000\")");
}

TEST(CommandSteps, VerticalEditStartsOnTheFirstRecordWithoutAQuery) {
  Fixture f;
  f.openTable(true, 3);
  f.rt().areas->current().go(3);
  f.rt().vars->assign("QUERY_EXP", Value::chr("(.t.)"));
  static std::vector<std::string> names;
  static uint32_t recnoDuring;
  static std::string queryDuring;
  static int edits;
  static std::string others;
  names.clear();
  recnoDuring = 0;
  queryDuring = "?";
  edits = 0;
  others.clear();
  static constexpr tl::ViewPortProc viewPort =
      [](xbase::Runtime& rt, bool editable, const Value& flds, const Value& fdes, const Value& fpic,
         const Value&, const Value&, const Value& oth, const Value& fedit) {
        EXPECT_TRUE(editable);
        for (const Value& v : *flds.arr()) names.push_back(v.str());
        EXPECT_EQ((*fdes.arr())[1].str(), "SIZE");
        EXPECT_EQ((*fpic.arr())[0].str(), "");
        for (const Value& v : *fedit.arr()) edits += v.logic();
        for (const Value& v : *oth.arr()) others += v.str() + "|";
        recnoDuring = rt.areas->current().recno();
        queryDuring = rt.vars->find("QUERY_EXP")->str();
        rt.vars->assign("QUERY_EXP", Value::chr("(FNAME=\"A\")"));
        rt.areas->current().go(2);
      };
  tl::command(15).run = [](xbase::Runtime& rt) { tl::verticalEdit(rt, viewPort); };
  f.run(15);
  EXPECT_EQ(names, (std::vector<std::string>{"FNAME", "SIZE", "DT"}));
  EXPECT_EQ(edits, 3);
  EXPECT_EQ(others,
            "1 Reports;LISTER()|2 Display Download Times;SUM_DT()|3 Remove Duplicates;DUMPRECS()|");
  EXPECT_EQ(recnoDuring, 1u);
  EXPECT_EQ(queryDuring, "");
  EXPECT_EQ(f.query(), "");
  EXPECT_EQ(f.rt().areas->current().recno(), 1u);
}


// The open database vanishes from the directory; Open Database then finds no
// table. Its tables were closed first, so the panel and the guard of the table
// commands must no longer see the old database.
TEST(Dispatch, OpenFindingNoTableLeavesNoDatabaseCurrent) {
  Fixture f;
  f.rt().areas->create("LIBERTY.DBF", {{"FNAME", 'C', 12, 0}});
  f.rt().areas->closeAll();
  f.run(1, "{Enter}");
  ASSERT_TRUE(f.app.isFOpen);
  ASSERT_EQ(f.app.tlAcNdx[0], "LIBERTY.NTX");
  tl::stats(f.rt());
  EXPECT_NE(f.screen().find("LIBERTY ( NO RECORDS)"), std::string::npos) << f.screen();

  ASSERT_EQ(std::remove((f.host->workDir() + "/LIBERTY.DBF").c_str()), 0);
  f.run(1, "{Enter}");  // OK on "No Database Found ..."
  EXPECT_FALSE(f.app.isFOpen);
  EXPECT_EQ(f.app.indexCount(), 0);
  EXPECT_EQ(f.app.ndxString, "");
  tl::stats(f.rt());
  const std::string panel = f.rt().screen->rowText(22);
  EXPECT_NE(panel.find("<no database open>"), std::string::npos) << panel;
  EXPECT_EQ(f.rt().screen->rowText(23).find("Indices"), std::string::npos);

  // (Reindex) is refused again.
  bool& reindexed = gRan;
  reindexed = false;
  tl::command(10).run = [](xbase::Runtime&) { gRan = true; };
  // The refusal's text is seen while its box waits for the key.
  EXPECT_THROW(tl::dispatch(f.rt(), 10), xbase::ScriptExhausted);
  EXPECT_FALSE(reindexed);
  EXPECT_NE(f.screen().find("Need A DBf Open For This Option"), std::string::npos) << f.screen();
}

TEST(Dispatch, OpenAndZapUseThePicker) {
  Fixture f;
  std::vector<std::string>& titles = gTitles;
  bool& pick = gPick;
  titles.clear();
  pick = false;
  // The real commands of items 1 and 9, with a stand-in for the picker.
  tl::command(1).run = [](xbase::Runtime& rt) { tl::openDatabase(rt, standInPicker); };
  tl::command(9).run = [](xbase::Runtime& rt) { tl::zapCommand(rt, standInPicker); };
  f.openTable(true, 2);
  f.run(1);
  EXPECT_FALSE(f.rt().areas->area(1).used());  // all tables were closed first
  pick = true;
  f.run(9);
  EXPECT_EQ(titles, (std::vector<std::string>{"Select a Database", "Select A Database To Zap"}));
  EXPECT_EQ(f.rt().areas->current().lastrec(), 0u);  // emptied without a question
}

}  // namespace
