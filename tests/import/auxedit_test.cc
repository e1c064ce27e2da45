/*
 * Drives the BBS name and category editors with fed keystrokes, then checks their tables and what
 * getBbs offers afterwards. The tables are opened in kAuxArea, while area 1 stands for the
 * caller's own work and must be selected again when an editor returns.
 */
#include "import/auxedit.h"

#include <gtest/gtest.h>

#include "import/codes.h"
#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "lists/layouts.h"
#include "xbase/expr/evaluator.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

// Leaves both tables empty and closed, with area 1 selected. ASSERT_TRUE returns from this helper
// only, so the calling test goes on after a failure.
void auxTables(CommandFixture& fx) {
  fx.areas().select(kAuxArea);
  ASSERT_TRUE(bldDbf(fx.areas(), kBbsTable, std::string_view(kBbsFieldList)));
  fx.areas().closeCurrent();
  ASSERT_TRUE(bldDbf(fx.areas(), kCategoryTable, std::string_view(kCategoryFieldList)));
  fx.areas().closeCurrent();
  fx.areas().select(1);
}

// Gives one field of every record in table order, with a star added to marked ones. It borrows
// kAuxArea and closes it again.
std::vector<std::string> rowsOf(CommandFixture& fx, const char* table, const char* field) {
  fx.areas().select(kAuxArea);
  fx.areas().use(table);
  std::vector<std::string> out;
  xbase::WorkArea& wa = fx.areas().current();
  for (wa.goTop(); !wa.eof(); wa.skip())
    out.push_back(wa.get(field).str() + (wa.deleted() ? "*" : ""));
  fx.areas().closeCurrent();
  fx.areas().select(1);
  return out;
}

TEST(AuxEditors, ARecordAddedIsOfferedByTheNextPick) {
  CommandFixture fx;
  auxTables(fx);
  // Add: the name, the code (two characters fill the input), "Done?",
  // "Save changes ?", then Quit.
  fx.feed("AMy Board{Enter}Q7YYQY");
  bbsNamesDatabase(fx.rt());
  EXPECT_EQ(rowsOf(fx, kBbsTable, "BBSCODE"), (std::vector<std::string>{"Q7"}));
  // Enter takes the entry the pick stands on, the only one there is.
  fx.feed("{Enter}");
  EXPECT_EQ(getBbs(fx.rt(), 1), "Q7");

  fx.feed("AGames{Enter}YYQY");
  categoryDatabase(fx.rt());
  fx.feed("{Enter}");
  EXPECT_EQ(getBbs(fx.rt(), 2), "Games          ");
}

TEST(AuxEditors, AMarkedRecordStaysAndIsStillOffered) {
  CommandFixture fx;
  auxTables(fx);
  // After the save, D marks the record; Q and Y leave the editor.
  fx.feed("AOld Board{Enter}O1YYDQY");
  bbsNamesDatabase(fx.rt());
  EXPECT_EQ(rowsOf(fx, kBbsTable, "BBSCODE"), (std::vector<std::string>{"O1*"}));
  fx.feed("{Enter}");
  EXPECT_EQ(getBbs(fx.rt(), 1), "O1");
}

TEST(AuxEditors, TheCallersAreaIsPutBackWhateverIsOpenThere) {
  struct Case {
    const char* userTable;  // open in area 1, "" nothing
  } cases[] = {{""}, {"BCODE"}, {"FILETYPE"}, {"LIST"}};
  for (const Case& c : cases) {
    CommandFixture fx;
    auxTables(fx);
    if (*c.userTable) {
      ASSERT_TRUE(bldDbf(fx.areas(), c.userTable, std::string_view("NAME,C,8")));
      for (const char* n : {"ONE", "TWO"}) {
        fx.areas().current().appendBlank();
        fx.areas().current().put("NAME", Value::chr(n));
      }
      fx.areas().current().goBottom();
    }
    // A filter left over from the caller's query; it must be empty once the editors have run.
    fx.setVar("QUERY_EXP", Value::chr("(NAME=\"TWO\")"));
    for (auto editor : {bbsNamesDatabase, categoryDatabase}) {
      fx.feed("QY");
      editor(fx.rt());
      EXPECT_EQ(fx.areas().selected(), 1) << c.userTable;
      EXPECT_FALSE(fx.areas().area(kAuxArea).used()) << c.userTable;
      EXPECT_TRUE(fx.messages.empty()) << c.userTable << " " << fx.lastMessage();
      if (*c.userTable) {
        EXPECT_EQ(fx.areas().current().alias(), c.userTable);
        // The pointer stood on the second record, so coming back at record 1 shows that the table
        // is restored but not the position in it.
        EXPECT_EQ(fx.areas().current().recno(), 1u) << c.userTable;
      }
    }
    EXPECT_EQ(fx.rt().vars->find("QUERY_EXP")->str(), "") << c.userTable;
    // The load's pick too.
    EXPECT_EQ(getBbs(fx.rt(), 1), "??") << c.userTable;
    EXPECT_EQ(getBbs(fx.rt(), 2), "??") << c.userTable;
  }
}

}  // namespace
}  // namespace tl
