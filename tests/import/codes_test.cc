/*
 * Drives the pickers, the extension prompt, the speed menu and the import functions of the
 * evaluator with scripted keys. The keys are queued before the call that reads them, so their
 * order must match the order of the prompts. Tables are built in the auxiliary area and closed
 * again before a picker is called. Results come back as return values, in the variables C_EXT and
 * C_RATE, or as text on the screen.
 */
#include "import/codes.h"

#include <gtest/gtest.h>

#include "import/dates.h"
#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "lists/layouts.h"
#include "xbase/expr/evaluator.h"
#include "xbase/screen/headless.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

// Appends the rows in the order given, so a caller can pass codes unsorted and see the index do
// the ordering. A failed ASSERT in here leaves only this helper, not the calling test.
void addBbs(CommandFixture& fx, std::vector<std::pair<std::string, std::string>> rows) {
  fx.areas().select(kAuxArea);
  ASSERT_TRUE(bldDbf(fx.areas(), kBbsTable, std::string_view(kBbsFieldList)));
  for (auto& [name, code] : rows) {
    fx.areas().current().appendBlank();
    fx.areas().current().put("BBS", Value::chr(name));
    fx.areas().current().put("BBSCODE", Value::chr(code));
  }
  fx.areas().closeAll();
}

TEST(GetBbs, PicksInCodeOrderAndPutsTheAreaBack) {
  CommandFixture fx;
  addBbs(fx, {{"Zeta Board", "Z1"}, {"Quiet Haven", "Q7"}, {"Alpha", "A2"}});
  // Any area other than the auxiliary one will do; it lets the check below tell a restored
  // selection from one left behind.
  fx.areas().select(3);
  // In code order: A2, Q7, Z1.
  fx.feed("{Down}{Enter}");
  EXPECT_EQ(getBbs(fx.rt(), 1), "Q7");
  EXPECT_EQ(fx.areas().selected(), 3);
  EXPECT_FALSE(fx.areas().area(kAuxArea).used());
  EXPECT_TRUE(fx.has(kBbsIndex));
  fx.feed("{Esc}");
  EXPECT_EQ(getBbs(fx.rt(), 1), "??");
}

TEST(GetBbs, TheCodeComesFromTheChosenRecordWhateverTheName) {
  // In code order: ">9" (a code with the sign), B1 (a name with it), C3.
  CommandFixture fx("{Enter}{Down}{Enter}{Down}{Down}{Enter}");
  // The names hold ">" and "->", so a code cut out of the displayed text at such a sign would come
  // out wrong. Each of the three calls starts again at the first row.
  addBbs(fx, {{"The >Best BBS", "B1"}, {"Arrow->Board", ">9"}, {"Plain", "C3"}});
  EXPECT_EQ(getBbs(fx.rt(), 1), ">9");
  EXPECT_EQ(getBbs(fx.rt(), 1), "B1");
  EXPECT_EQ(getBbs(fx.rt(), 1), "C3");
}

TEST(GetBbs, CategoriesKeepTheirBlanksAndEmptyTablesGiveUnknown) {
  // The one Enter has to outlast the first call and serve the second.
  CommandFixture fx("{Enter}");
  fx.areas().select(kAuxArea);
  ASSERT_TRUE(bldDbf(fx.areas(), kCategoryTable, std::string_view(kCategoryFieldList)));
  fx.areas().closeAll();
  EXPECT_EQ(getBbs(fx.rt(), 2), "??");  // empty: no box, no key used
  fx.areas().select(kAuxArea);
  fx.areas().use(kCategoryTable);
  fx.areas().current().appendBlank();
  fx.areas().current().put("CATALOG", Value::chr("Games"));
  fx.areas().closeAll();
  EXPECT_EQ(getBbs(fx.rt(), 2), "Games          ");
}

TEST(ExtIncluder, BuildsTheListAndEscKeepsTheOldOne) {
  CommandFixture fx;
  fx.setVar("C_EXT", Value::chr(" OLD .OLD "));
  // A full three-letter field moves on by itself. "ZI" is short and needs the first Enter, and is
  // stored padded to three; the second Enter, on an empty field, ends the list.
  fx.feed("ZIPEXEZI{Enter}{Enter}");
  extIncluder(fx.rt());
  EXPECT_EQ(fx.rt().vars->find("C_EXT")->str(), " ZIP .ZIP EXE .EXE ZI  .ZI  ");
  EXPECT_EQ(fx.settingsSaved, 1);
  EXPECT_EQ(fx.row(21), "");

  fx.feed("DOC{Esc}");
  extIncluder(fx.rt());
  EXPECT_EQ(fx.rt().vars->find("C_EXT")->str(), " ZIP .ZIP EXE .EXE ZI  .ZI  ");

  // An Enter at once is an answer, unlike Esc: it replaces the list with a single blank.
  fx.feed("{Enter}");
  extIncluder(fx.rt());
  EXPECT_EQ(fx.rt().vars->find("C_EXT")->str(), " ");
}

TEST(ExtIncluder, ShowsTheExtensionsLoadedSoFar) {
  CommandFixture fx("ZIPEXE");
  EXPECT_THROW(extIncluder(fx.rt()), xbase::ScriptExhausted);  // still asking
  EXPECT_EQ(fx.row(21).substr(0, 37), "   Extensions Now Loaded ->   ZIP EXE");
}

TEST(SetBaudRate, AsksUntilASpeedIsChosen) {
  CommandFixture fx("{Esc}{Esc}{Down}{Down}{Down}{Enter}");
  setBaudRate(fx.rt());
  EXPECT_EQ(fx.rt().vars->find("C_RATE")->str(), "14400");
  EXPECT_EQ(fx.settingsSaved, 1);
}

TEST(ImportFunctions, StodAndCalcDtFromExpressions) {
  CommandFixture fx;
  registerImportFunctions(*fx.rt().functions);  // as the shell does at start-up
  xbase::Evaluator& ev = *fx.rt().eval;
  EXPECT_EQ(ev.eval("STOD(\"19920201\")").day(), xbase::dayFromYmd(1992, 2, 1));
  EXPECT_EQ(ev.eval("STOD(\"02-01-92\")").day(), xbase::dayFromYmd(1992, 2, 1));
  // CALC_DT needs a table with DT.
  EXPECT_TRUE(ev.eval("CALC_DT(\"1234\")").isLogic());
  EXPECT_EQ(fx.lastMessage(), "Function Only Sums Standard Tollery Files.");
  fx.areas().select(1);
  ASSERT_TRUE(bldDbf(fx.areas(), "LIST", std::string_view(kLoadFieldList)));
  fx.setVar("C_RATE", Value::chr("1200"));
  // 1200 bit/s counts as 120 bytes a second, so 202574 bytes take 1688 whole seconds, or 28:08.
  EXPECT_EQ(ev.eval("CALC_DT(\" 202574\")").str(), "28:08");
  fx.setVar("C_RATE", Value::logic(false));
  EXPECT_EQ(ev.eval("CALC_DT(\" 202574\")").str(), "");
}

}  // namespace
}  // namespace tl
