#include "tools/structure.h"

#include <gtest/gtest.h>

#include "lists/command_fixture.h"
#include "xbase/dbf/table.h"
#include "xbase/screen/headless.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::FieldDesc;
using xbase::Value;

// "NAME C 10 0|AMT N 6 2|..." of a table file.
std::string structureOf(CommandFixture& fx, const std::string& file) {
  auto t = xbase::Table::open(fx.rt().env, fx.path(file), true);
  if (!t.isOk()) return "<" + t.status().toString() + ">";
  std::string s;
  for (const FieldDesc& f : t.value()->fields()) {
    if (!s.empty()) s += "|";
    s += f.name + " " + f.type + " " + std::to_string(f.width) + " " + std::to_string(f.decimals);
  }
  return s;
}

// A table T of three records: NAME C 10, AMT N 6 2, WHEN D, NOTES M.
void makeTable(CommandFixture& fx) {
  fx.areas().select(1);
  fx.areas().create("T.DBF", {{"NAME", 'C', 10, 0},
                              {"AMT", 'N', 6, 2},
                              {"WHEN", 'D', 8, 0},
                              {"NOTES", 'M', 10, 0}});
  fx.areas().use("T.DBF");
  xbase::WorkArea& wa = fx.areas().current();
  const char* names[] = {"ALPHA", "BETA", "GAMMA"};
  for (int i = 0; i < 3; ++i) {
    wa.appendBlank();
    wa.put("NAME", Value::chr(names[i]));
    wa.put("AMT", Value::num(1.5 * (i + 1)));
    wa.put("WHEN", Value::date(xbase::dayFromYmd(2001, 2, 3 + i)));
    wa.put("NOTES", Value::memo(std::string("about ") + names[i]));
  }
  fx.areas().closeAll();
}

// Runs the editor until the keys run out; the screen at that moment.
std::string screenWhenKeysRunOut(CommandFixture& fx) {
  try {
    modify(fx.rt());
  } catch (const xbase::ScriptExhausted& e) {
    return e.what();
  }
  return "<the editor returned>";
}

// The keys that open T.DBF (the second entry of the pick list) in the editor.
constexpr const char* kOpenT = "{Down}{Enter}";
// F10, Save and Quit.
constexpr const char* kSave = "{F10}{Enter}";

TEST(Modify, CreatesATableFromTheTypedFields) {
  // A new table, no structure copied, three fields typed; the type fills
  // its one position and moves on, as does a full length.
  CommandFixture fx(std::string("{Enter}NEWT{Enter}{Right}{Enter}") +
                    "NAME{Enter}C12{Enter}"
                    "{Ins}AMT{Enter}N5{Enter}4{Enter}{Enter}2{Enter}"
                    "{Ins}WHEN{Enter}D" +
                    kSave);
  EXPECT_EQ(modify(fx.rt()), "NEWT.DBF");
  EXPECT_EQ(structureOf(fx, "NEWT.DBF"), "NAME C 12 0|AMT N 5 2|WHEN D 8 0");
  EXPECT_FALSE(fx.rt().sets.exact);
  EXPECT_FALSE(fx.rt().sets.readExit);
}

TEST(Modify, ChangesATableAndKeepsItsRecords) {
  CommandFixture fx;
  makeTable(fx);
  fx.write("T.NTX", "a stale index");
  // AMT grows to 8 with 1 decimal, WHEN is deleted, CODE is added at the end.
  fx.feed(std::string(kOpenT) + "{Down}{Enter}{Enter}8{Enter}1{Enter}" +
          "{Down}{Del}{End}{Ins}CODE{Enter}C3{Enter}" + kSave);
  fx.rt().sets.readExit = false;
  EXPECT_EQ(modify(fx.rt()), "T.DBF");
  EXPECT_EQ(structureOf(fx, "T.DBF"), "NAME C 10 0|AMT N 8 1|NOTES M 10 0|CODE C 3 0");
  EXPECT_FALSE(fx.has("T.NTX"));  // the next open builds it from the new structure
  fx.areas().use("T.DBF");
  xbase::WorkArea& wa = fx.areas().current();
  ASSERT_EQ(wa.lastrec(), 3u);
  wa.go(3);
  EXPECT_EQ(wa.get("NAME").str(), "GAMMA     ");
  EXPECT_EQ(std::string(wa.table()->raw(1)), "     4.5");
  EXPECT_EQ(wa.get("NOTES").str(), "about GAMMA");
  EXPECT_EQ(wa.get("CODE").str(), "   ");
  EXPECT_FALSE(fx.rt().sets.exact);
  EXPECT_FALSE(fx.rt().sets.readExit);
}

TEST(Modify, FormShowsTheFieldsAndTheKeys) {
  CommandFixture fx;
  makeTable(fx);
  fx.feed(kOpenT);
  const std::string screen = screenWhenKeysRunOut(fx);
  for (const char* row : {
           "  Structure Modification                  Instructions",
           " │#   Name         Type Length Dec.   │  │  Key           Action              │",
           " │  2│ AMT        │ N  │   6  │   2   │  │  Arrows ↑↓     Move up or down 1   │",
           " │  4│ NOTES      │ M  │  10  │   0   │  │  HOME, END     First or last field │",
           " │   │            │    │      │       │  │  A-Z           Find matching first │",
           " │T.DBF ,   4 fields.                 │  │                                    │",
       })
    EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen;
}

TEST(Modify, FieldRulesShowTheirMessage) {
  struct Case {
    const char* keys;  // after the table is open in the editor
    const char* message;
  } cases[] = {
      {"{Ins}{Enter}", "Field name is required"},
      {"{Ins}1AB{Enter}", "Field name must begin with a Character A-Z"},
      {"{Ins}A-B{Enter}", "Illegal character in field name :-"},
      {"{Ins}A-B{Enter}", "Must be ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_"},
      {"{Ins}AMT{Enter}", "Duplicate of existing fieldname"},
      {"{Down}{Down}{Del}{Ins}WHEN{Enter}", "Duplicate of existing [deleted] fieldname"},
      {"{Ins}X{Enter}Q", "Invalid field type - use CNDLM"},
      {"{Ins}X{Enter}N0{Enter}", "Field length must be greater than 0"},
      {"{Ins}X{Enter}C{Enter}", "Field length must be greater than 0"},
      {"{Ins}X{Enter}N20{Enter}", "Field length must be less than 20"},
      {"{Ins}X{Enter}N5{Enter}4{Enter}", "Too many decimals for field length"},
      {"{Ins}X{Enter}N5{Enter}4{Enter}", "Maximum is  3"},
      {"{Ins}X{Enter}N5{Enter}19{Enter}", "Decimals must be less than 19"},
      {"{Down}{Enter}{Enter}5{Enter}", "Cannot decrease size of a numeric field"},
      {"{Down}{Enter}{Enter}{Enter}3{Enter}", "Cannot increase decimals of an existing field"},
      {"{Enter}", "You may change the LENGTH of this field only"},
      {"{Down}{Enter}", "or decrease the DECIMALS"},
      {"{Down}{Down}{Enter}", "This field definition may not be changed"},
      {"{Alt-U}", "No deleted fields stored"},
      {" 9{Enter}", "Must be greater than 0, less than   4"},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    makeTable(fx);
    fx.feed(std::string(kOpenT) + c.keys);
    EXPECT_NE(screenWhenKeysRunOut(fx).find(c.message), std::string::npos) << c.keys;
  }
}

TEST(Modify, DeleteUndeleteMoveAndAlphabetize) {
  struct Case {
    const char* keys;
    const char* structure;
  } cases[] = {
      // Three deleted, three undeleted, each at the cursor: reverse order.
      {"{Del}{Del}{Del}{Alt-U}{Alt-U}{Alt-U}", "NAME C 10 0|AMT N 6 2|WHEN D 8 0|NOTES M 10 0"},
      {"{Del}{Down}{Down}{Alt-U}", "AMT N 6 2|WHEN D 8 0|NAME C 10 0|NOTES M 10 0"},
      // Alphabetized, each field keeps its type, length and decimals.
      {"{Alt-A}", "AMT N 6 2|NAME C 10 0|NOTES M 10 0|WHEN D 8 0"},
      // The first field moved to position 3.
      {" 3{Enter}", "AMT N 6 2|WHEN D 8 0|NAME C 10 0|NOTES M 10 0"},
      // Letters jump to the next field with that first letter.
      {"w{Del}", "NAME C 10 0|AMT N 6 2|NOTES M 10 0"},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    makeTable(fx);
    fx.feed(std::string(kOpenT) + c.keys + kSave);
    EXPECT_EQ(modify(fx.rt()), "T.DBF") << c.keys;
    EXPECT_EQ(structureOf(fx, "T.DBF"), c.structure) << c.keys;
  }
}

TEST(Modify, LeavingWithoutSavingTouchesNothing) {
  const char* ways[] = {
      "{Esc}{Enter}",                                // Esc, abandon: yes
      "{Del}{F10}{Down}{Enter}",                     // Quit..don't save
      "{Del}{Esc}{Right}{Enter}{F10}{Down}{Enter}",  // abandon: no, then quit
  };
  for (const char* keys : ways) {
    CommandFixture fx;
    makeTable(fx);
    const std::string dbf = fx.read("T.DBF"), dbt = fx.read("T.DBT");
    fx.feed(std::string(kOpenT) + keys);
    EXPECT_EQ(modify(fx.rt()), "T.DBF") << keys;
    EXPECT_EQ(fx.read("T.DBF"), dbf) << keys;
    EXPECT_EQ(fx.read("T.DBT"), dbt) << keys;
  }
}

TEST(Modify, NewTableNameQuestions) {
  CommandFixture fx;
  makeTable(fx);
  const std::string dbf = fx.read("T.DBF");
  // "T" exists: Esc and "Use another name" ask again; an empty first edit
  // of the new table's first field asks whether to abandon.
  fx.feed("{Enter}T{Enter}{Esc}T{Enter}{Enter}U{Enter}{Right}{Enter}{Esc}{Enter}");
  EXPECT_EQ(modify(fx.rt()), "");
  EXPECT_EQ(fx.read("T.DBF"), dbf);
  EXPECT_FALSE(fx.has("U.DBF"));

  // Overwrite with the structure of T copied: a new, empty table.
  fx.feed("{Enter}T{Enter}{Right}{Enter}{Enter}{Down}{Enter}{Del}" + std::string(kSave));
  EXPECT_EQ(modify(fx.rt()), "T.DBF");
  EXPECT_EQ(structureOf(fx, "T.DBF"), "AMT N 6 2|WHEN D 8 0|NOTES M 10 0");
  fx.areas().use("T.DBF");
  EXPECT_EQ(fx.areas().current().lastrec(), 0u);
  fx.areas().closeAll();

  // A name that is not a bare file name is refused before anything is made.
  fx.feed("{Enter}..{Enter}");
  EXPECT_NE(screenWhenKeysRunOut(fx).find("Not A Valid File Name...Try Again!"), std::string::npos);
}

TEST(Modify, WarnsBeforeSavingWhatOtherProgramsMayNotRead) {
  struct Case {
    int fields, width;
    const char* shows;
  } cases[] = {
      {129, 1, "This structure has 129 fields and 130 bytes a record."},
      {5, 900, "This structure has 5 fields and 4501 bytes a record."},
  };
  for (const Case& c : cases) {
    CommandFixture fx;
    std::vector<FieldDesc> fields;
    for (int i = 0; i < c.fields; ++i) fields.push_back({"F" + std::to_string(i), 'C', c.width, 0});
    fx.areas().create("WIDE.DBF", fields);
    fx.feed(std::string(kOpenT) + kSave);
    const std::string screen = screenWhenKeysRunOut(fx);
    EXPECT_NE(screen.find(c.shows), std::string::npos) << screen;
    EXPECT_NE(screen.find("than 128 fields or 4000 bytes a record."), std::string::npos) << screen;
    // Not saved without a yes: "Save this structure anyway?" no, then quit.
    const std::string before = fx.read("WIDE.DBF");
    fx.feed(std::string(kOpenT) + kSave + "{Enter}{Right}{Enter}{Del}{F10}{Down}{Enter}");
    EXPECT_EQ(modify(fx.rt()), "WIDE.DBF");
    EXPECT_EQ(fx.read("WIDE.DBF"), before);
  }
}

TEST(Modify, NeedsRoomForTheNewTableBesideTheOld) {
  xbase::MemEnv env;
  xbase::WorkAreas areas(&env);
  xbase::Runtime rt;
  rt.env = &env;
  rt.areas = &areas;
  areas.create("T.DBF", {{"NAME", 'C', 10, 0}});
  areas.use("T.DBF");
  for (int i = 0; i < 100; ++i) areas.current().appendBlank();
  areas.closeAll();
  const std::string before = env.fileBytes("/T.DBF");
  env.setFreeSpace(2000);
  const std::vector<std::string> refused =
      writeStructure(rt, "T.DBF", {{"NAME", 'C', 20, 0}}, true);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.front(), "Not enough disk space to change T.DBF:");
  EXPECT_EQ(env.fileBytes("/T.DBF"), before);
  env.setFreeSpace(1 << 20);
  EXPECT_TRUE(writeStructure(rt, "T.DBF", {{"NAME", 'C', 20, 0}}, true).empty());
}

TEST(Modify, RefusesWhatTheFormatOrTheDiskCannotHold) {
  CommandFixture fx;
  makeTable(fx);
  std::vector<FieldDesc> wide;
  for (int i = 0; i < 70; ++i) wide.push_back({"F" + std::to_string(i), 'C', 999, 0});
  EXPECT_FALSE(writeStructure(fx.rt(), "T.DBF", wide, true).empty());
  EXPECT_EQ(structureOf(fx, "T.DBF"), "NAME C 10 0|AMT N 6 2|WHEN D 8 0|NOTES M 10 0");
  EXPECT_EQ(writeStructure(fx.rt(), "GONE.DBF", {{"A", 'C', 1, 0}}, true).front(),
            "Unable to open GONE.DBF");
}

}  // namespace
}  // namespace tl
