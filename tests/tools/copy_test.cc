#include "tools/copy.h"

#include <gtest/gtest.h>

#include "lists/command_fixture.h"
#include "tools/exprbuilder.h"
#include "tools/locate.h"
#include "tools/query.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/table.h"
#include "xbase/screen/headless.h"

namespace tl {
namespace {

// The tools' functions for expression texts, as the shell registers them.
void registerTools(tltest::CommandFixture& fx) {
  registerLocateFunctions(*fx.rt().functions);
  registerQueryFunctions(*fx.rt().functions);
  registerExprBuilder(*fx.rt().functions);
}

using tltest::CommandFixture;
using xbase::Value;

// T (NAME C 10, QTY N 5, NOTES M) open in area 1 with an index on NAME;
// the record of "BRAVO" is marked deleted.
void makeTable(CommandFixture& fx) {
  registerTools(fx);
  fx.areas().select(1);
  fx.areas().create("T.DBF", {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"NOTES", 'M', 10, 0}});
  fx.areas().use("T.DBF");
  xbase::WorkArea& wa = fx.areas().current();
  const char* names[] = {"DELTA", "ALPHA", "CHARLIE", "BRAVO"};
  for (int i = 0; i < 4; ++i) {
    wa.appendBlank();
    wa.put("NAME", Value::chr(names[i]));
    wa.put("QTY", Value::num(10 * (i + 1)));
    wa.put("NOTES", Value::memo(std::string("notes of ") + names[i]));
  }
  wa.go(4);
  wa.deleteRecord();
  wa.indexOn(
      "NAME", [&wa] { return wa.get(0); }, "T.NTX");
  fx.rt().sets.deleted = true;  // as the menu item runs the tool
  ensureColourScheme(fx.rt());  // the start-up's settings, QUERY_EXP among them
}

// "NAME/QTY/NOTES" of every record of a copy, in record order.
std::vector<std::string> records(CommandFixture& fx, const std::string& file) {
  auto t = xbase::Table::open(fx.rt().env, fx.path(file), true);
  if (!t.isOk()) return {"<" + t.status().toString() + ">"};
  std::vector<std::string> out;
  for (uint32_t r = 1; r <= t.value()->recordCount(); ++r) {
    t.value()->go(r);
    out.push_back(trimBoth(t.value()->get(0).value().str()) + "/" +
                  trimBoth(std::string(t.value()->raw(1))) + "/" + t.value()->memoText(2).value());
  }
  return out;
}

std::string screenWhenKeysRunOut(CommandFixture& fx) {
  try {
    copyItOut(fx.rt());
  } catch (const xbase::ScriptExhausted& e) {
    return e.what();
  }
  return "<the tool returned>";
}

constexpr const char* kAll = "{Down}{Down}{Enter}";

TEST(CopyItOut, AllRecordsInIndexOrderWithMemosWithoutDeleted) {
  const char* names[] = {"OUT{Enter}", "OUT.DBF{Enter}"};
  for (const char* name : names) {
    CommandFixture fx;
    makeTable(fx);
    fx.feed(std::string(kAll) + name + "{Enter}");
    EXPECT_EQ(copyItOut(fx.rt()), "");
    EXPECT_EQ(records(fx, "OUT.DBF"),
              (std::vector<std::string>{"ALPHA/20/notes of ALPHA", "CHARLIE/30/notes of CHARLIE",
                                        "DELTA/10/notes of DELTA"}))
        << name;
  }
}

TEST(CopyItOut, TaggedRecords) {
  struct Case {
    const char* tagging;  // keys in the tagging grid
    std::vector<std::string> copied;
  } cases[] = {
      {"{Esc}", {}},  // nothing tagged: an empty table of the same structure
      {" {Down} {Esc}", {"ALPHA/20/notes of ALPHA", "DELTA/10/notes of DELTA"}},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    makeTable(fx);
    fx.feed(std::string("{Enter}OUT{Enter}") + c.tagging + "{Enter}");
    copyItOut(fx.rt());
    EXPECT_EQ(records(fx, "OUT.DBF"), c.copied) << c.tagging;
    auto t = xbase::Table::open(fx.rt().env, fx.path("OUT.DBF"), true);
    ASSERT_TRUE(t.isOk());
    EXPECT_EQ(t.value()->fieldCount(), 3);
  }
}

TEST(CopyItOut, QueryMatches) {
  CommandFixture fx;
  makeTable(fx);
  fx.setVar("QUERY_EXP", Value::chr("QTY > 15"));
  // Keep the query, go ahead.
  fx.feed("{Down}{Enter}OUT{Enter}{Right}{Enter}{Enter}");
  copyItOut(fx.rt());
  EXPECT_EQ(records(fx, "OUT.DBF"),
            (std::vector<std::string>{"ALPHA/20/notes of ALPHA", "CHARLIE/30/notes of CHARLIE"}));

  // Without a query, "Forget it" copies nothing.
  fx.setVar("QUERY_EXP", Value::chr(""));
  fx.feed("{Down}{Enter}NONE{Enter}{Right}{Enter}");
  copyItOut(fx.rt());
  EXPECT_FALSE(fx.has("NONE.DBF"));
}

TEST(CopyItOut, TargetNames) {
  struct Case {
    const char* keys;  // after "All records"
    const char* shows;
  } cases[] = {
      {"../X{Enter}", "Not A Valid File Name...Try Again!"},
      {"T{Enter}", "That File Is In Use By Tollery...Try Another Name!"},
      {"T.NTX{Enter}", "Database T.NTX.DBF"},  // not the index: a table of that name
      {"TEMP{Enter}", "That File Is In Use By Tollery...Try Another Name!"},
      {"U{Enter}", "Database U.DBF already exists - "},
      // Esc at the question asks for a name again.
      {"U{Enter}{Esc}", "Name of datafile to copy to :"},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    makeTable(fx);
    fx.write("U.DBF", "old");
    fx.write("T.NTX.DBF", "old");
    fx.feed(std::string(kAll) + c.keys);
    const std::string screen = screenWhenKeysRunOut(fx);
    EXPECT_NE(screen.find(c.shows), std::string::npos) << c.keys << "\n" << screen;
    EXPECT_EQ(fx.read("U.DBF"), "old");
  }
  // "Overwrite" replaces the file.
  CommandFixture fx;
  makeTable(fx);
  fx.write("U.DBF", "old");
  fx.feed(std::string(kAll) + "U{Enter}{Right}{Enter}{Enter}");
  copyItOut(fx.rt());
  EXPECT_EQ(records(fx, "U.DBF").size(), 3u);
}

}  // namespace
}  // namespace tl
