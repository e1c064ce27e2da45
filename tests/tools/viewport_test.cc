/*
 * Plays scripted keys against the full-screen record view and checks the record it ends on, the
 * data it stores and the pictures it draws. A test builds a table, feeds a script and calls
 * viewPort, which runs until the script quits it with Q and Y. F9 in a script takes a picture at
 * that moment, because the view puts the old screen back on leaving. Table values are therefore
 * checked after the call, and the view's screen contents from the stored pictures.
 */
#include "tools/viewport.h"

#include <gtest/gtest.h>

#include <map>

#include "tools/tools_fixture.h"
#include "xbase/expr/registry.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using tltest::Row;
using xbase::Value;
namespace key = xbase::key;

// A picture of the screen taken by F9 while the view port waits.
using Shot = std::vector<std::string>;

// Adds to the command fixture a handler that pictures the 25 by 80 screen on F9, and helpers to
// fill table T, run the view and read a picture. The handler runs inside the view's own key wait,
// so it sees what the user would see then.
struct ViewFixture : CommandFixture {
  ViewFixture() {
    // The xBase scoreboard writes into row 0, where the tests read the title.
    rt().sets.scoreboard = false;
    rt().keys->setKey(key::F9, [this](int, const xbase::WaitPlace&) {
      Shot s;
      for (int r = 0; r < 25; ++r) {
        std::string line;
        for (int c = 0; c < 80; ++c) line += static_cast<char>(rt().screen->cell(r, c).ch);
        s.push_back(xbase::fromCp437(line));
      }
      shots.push_back(s);
    });
  }
  xbase::WorkArea& wa() { return areas().current(); }
  // T: NAME C12, QTY N5, WHEN D8, FLAG L1, NOTES M.
  void table(const std::vector<std::string>& names) {
    std::vector<Row> rows;
    double q = 0;
    for (const std::string& n : names) rows.push_back({n, ++q});
    tltest::makeTable(*this, "T", rows);
  }
  std::string name(uint32_t rec) {
    // The position is restored so that a test can look at other records and still check where the
    // view stopped.
    const uint32_t here = wa().recno();
    wa().go(rec);
    std::string s = wa().get("NAME").str();
    wa().go(here);
    // For a blank field find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an
    // empty text.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // Runs the view port over every field to its end.
  void view(const std::string& keys, const Value& others = {}) {
    feed(keys);
    EXPECT_EQ(viewPort(rt(), Value::logic(true), {}, {}, {}, {}, {}, others), "");
  }
  // Text of the last shot's row from col.
  std::string shot(int row, int col = 0, size_t len = 80) const {
    if (shots.empty()) return "(no shot)";
    std::string s = shots.back()[size_t(row)];
    // UTF-8: count code points for the cut.
    std::string out;
    size_t cp = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      // UTF-8 continuation bytes have the form 10xxxxxx and do not count, so cp is the 1-based
      // number of the current character. With col 18 and len 15 the characters 19 to 33 are kept,
      // which are screen columns 18 to 32.
      const bool start = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
      if (start) ++cp;
      if (cp > size_t(col) && cp <= size_t(col) + len) out += s[i];
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  std::vector<Shot> shots;
};

Value texts(const std::vector<std::string>& v) {
  Value a = Value::newArray(v.size());
  for (size_t i = 0; i < v.size(); ++i) (*a.arr())[i] = Value::chr(v[i]);
  return a;
}

TEST(ViewPort, StepsThroughTheRecordsAndStopsAtTheEnds) {
  struct Case {
    std::vector<std::string> names;
    std::string keys;
    uint32_t recno;
    std::string shownName;  // the NAME row's value
  } cases[] = {
      // clang-format off
      {{"A", "B", "C"}, "N", 2, "B"},
      {{"A", "B", "C"}, "NNNN", 3, "C"},  // Next on the last stays there
      {{"A", "B", "C"}, "P", 1, "A"},     // Prev on the first stays there
      {{"A", "B", "C"}, "NNP", 2, "B"},
      {{"ONE"}, "NP", 1, "ONE"},
      {{}, "NP", 1, ""},
      // clang-format on
  };
  for (const Case& c : cases) {
    ViewFixture fx;
    fx.table(c.names);
    fx.view(c.keys + "{F9}QY");
    EXPECT_EQ(fx.wa().recno(), c.recno) << c.keys;
    EXPECT_EQ(fx.shot(2, 18, 15), "NAME") << c.keys;
    EXPECT_EQ(fx.shot(2, 33, 45), c.shownName) << c.keys;
    // The empty table stands on record lastrec + 1, so its pane reads 1 of 0.
    EXPECT_EQ(fx.shot(20, 2, 12), std::to_string(c.recno)) << c.keys;
    EXPECT_EQ(fx.shot(22, 2, 12), std::to_string(c.names.size())) << c.keys;
  }
}

TEST(ViewPort, FormPanesAndTitle) {
  ViewFixture fx;
  fx.table({"A"});
  fx.view("{F9}QY");
  EXPECT_EQ(fx.shot(0, 15, 36), "┌──  V·I·E·W  P·O·R·T  for file: T ─");
  EXPECT_EQ(fx.shot(0, 79, 1), "┐");
  EXPECT_EQ(fx.shot(0, 0, 15), "╔═ Menu ══════╗");
  EXPECT_EQ(fx.shot(2, 2, 12), "Next Record");
  EXPECT_EQ(fx.shot(14, 2, 12), "Delete");
  EXPECT_EQ(fx.shot(15, 2, 12), "Quit");
  EXPECT_EQ(fx.shot(18, 1, 12), "────────────");
  EXPECT_EQ(fx.shot(19, 2, 12), "Rec#");
  EXPECT_EQ(fx.shot(21, 2, 12), "of #");
  EXPECT_EQ(fx.shot(3, 33, 45), "    1");   // QTY with the picture 99999
  EXPECT_EQ(fx.shot(5, 33, 45), "N");       // FLAG with the picture Y
  EXPECT_EQ(fx.shot(6, 33, 45), "(MEMO)");  // NOTES
  EXPECT_EQ(fx.shot(24, 18, 13), "─────────────") << "all fields fit: no Pgup Pgdn";
  EXPECT_EQ(fx.row(0).find("V·I·E·W"), std::string::npos) << "the screen is put back";
}

TEST(ViewPort, ALongAliasIsCutInsideTheFrame) {
  ViewFixture fx;
  fx.table({"A"});
  fx.wa().closeIndexes();
  const std::string alias = "AVERYLONGALIASNAMEFORTHEVIEWPORTTITLEXXXXXXX";
  fx.areas().closeCurrent();
  fx.areas().use("T", alias);
  fx.view("{F9}QY");
  EXPECT_EQ(fx.shot(0, 79, 1), "┐");
  // The title begins at column 18 and column 79 is the corner, which leaves 61 cells; the fixed
  // words take 30 of them and the alias gets 31.
  EXPECT_EQ(fx.shot(0, 18, 61),
            std::string("  V·I·E·W  P·O·R·T  for file: ") + alias.substr(0, 31));
}

TEST(ViewPort, MoreThanTwentyFieldsScrollOneFieldPerPgDnAndPgUp) {
  ViewFixture fx;
  std::vector<xbase::FieldDesc> f;
  for (int i = 1; i <= 23; ++i) f.push_back({"F" + std::to_string(i), 'C', 4, 0});
  fx.areas().create("WIDE", f);
  fx.areas().use("WIDE");
  fx.wa().appendBlank();
  for (int i = 1; i <= 23; ++i) fx.wa().put(i - 1, Value::chr("v" + std::to_string(i)));
  fx.wa().goTop();
  // Twenty rows show 23 fields, so the highest first field is 23 - 20 + 1 = 4. Two PgDn reach F3,
  // of the next three only one still moves, to F4, and PgUp goes back to F3.
  fx.view("{F9}{PgDn}{PgDn}{F9}{PgDn}{PgDn}{PgDn}{F9}{PgUp}{F9}QY");
  ASSERT_EQ(fx.shots.size(), 4u);
  auto at = [&](size_t s, int r) {
    std::string t = fx.shots[s][size_t(r)];
    return t;
  };
  EXPECT_NE(at(0, 24).find("╢ Pgup Pgdn ╟"), std::string::npos);
  // The blank after the name keeps F10 to F19 from matching F1.
  EXPECT_NE(at(0, 2).find("F1 "), std::string::npos);
  EXPECT_NE(at(0, 21).find("F20"), std::string::npos);
  EXPECT_NE(at(1, 2).find("F3 "), std::string::npos);
  EXPECT_NE(at(1, 21).find("F22"), std::string::npos);
  EXPECT_NE(at(2, 2).find("F4 "), std::string::npos) << "stops at the last field";
  EXPECT_NE(at(2, 21).find("v23"), std::string::npos);
  EXPECT_NE(at(3, 2).find("F3 "), std::string::npos);
  EXPECT_NE(at(3, 21).find("F22"), std::string::npos);
}

TEST(ViewPort, EditAndAdd) {
  struct Case {
    std::vector<std::string> names;
    std::string keys;
    std::vector<std::string> after;
  } cases[] = {
      // Edit: the first field changed, F10 goes to "Save changes ?".
      {{"A", "B"}, "E{Ctrl-Y}AA{Enter}{F10}Y", {"AA", "B"}},
      {{"A", "B"}, "E{Ctrl-Y}AA{Enter}{Ctrl-W}N", {"A", "B"}},  // no
      {{"A", "B"}, "E{Ctrl-Y}AA{Enter}{Esc}", {"A", "B"}},      // Esc discards without asking
      // Edit on an empty table does nothing.
      {{}, "E", {}},
      // Add on an empty table: no carry question.
      {{}, "A{Ctrl-Y}NEW{Enter}{F10}Y", {"NEW"}},
      // Add, carry forward "No": blank values.
      {{"A"}, "AN{Ctrl-Y}NEW{Enter}{F10}Y", {"A", "NEW"}},
      // Through every field: "Done?" on the last, then the save question.
      {{"A"}, "AN{Ctrl-Y}Z{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}YY", {"A", "Z"}},
      {{"A"}, "AN{Ctrl-Y}Z{Enter}{Esc}", {"A"}},
  };
  for (const Case& c : cases) {
    ViewFixture fx;
    fx.table(c.names);
    fx.view(c.keys + "QY");
    std::vector<std::string> after;
    // lastrec counts physical records, deleted ones included, so an added record that was given up
    // would appear here as one entry too many.
    for (uint32_t r = 1; r <= fx.wa().lastrec(); ++r) after.push_back(fx.name(r));
    EXPECT_EQ(after, c.after) << c.keys;
  }
}

TEST(ViewPort, CarryForwardSkipsFieldsThatMayNotBeEdited) {
  // Esc at the carry question counts as yes, just like Y, whereas N in the test above starts from
  // blank values.
  for (const std::string answer : {"Y", "{Esc}"}) {
    ViewFixture fx;
    fx.table({"A"});
    fx.feed("A" + answer + "{F10}YQY");
    // QTY may not be edited.
    Value edit = Value::newArray(5);
    // The edit flags run parallel to the fields, so index 1 is QTY. Record 1 holds QTY 1, and the
    // 0 found in record 2 shows that the locked field was not carried.
    for (Value& v : *edit.arr()) v = Value::logic(true);
    (*edit.arr())[1] = Value::logic(false);
    viewPort(fx.rt(), Value::logic(true), {}, {}, {}, {}, {}, {}, edit);
    ASSERT_EQ(fx.wa().lastrec(), 2u) << answer;
    fx.wa().go(2);
    EXPECT_EQ(fx.name(2), "A") << answer;
    EXPECT_EQ(fx.wa().get("QTY").num(), 0) << answer;
  }
}

// A validation is a condition and a message parted by a semicolon, with @@ for the value typed. In
// the first case 0 fails 0 > 0, a blank closes the message, and 7 passes. The other three cannot
// be evaluated because of mixed types, bad syntax and an unknown variable; Esc then drops the edit
// and QTY keeps its 1.
TEST(ViewPort, ValidationsKeepTheInputOpen) {
  struct Case {
    std::string valid;
    std::string after;  // keys after the message was seen
    std::string shown;  // the message shown
    double stored;
  } cases[] = {
      // 0 is refused; 7 is taken, then "Done?" and "Save changes ?".
      {"@@>0;Must be positive", "7{Enter}YY", "Must be positive", 7},
      // A condition that raises an error refuses every value: Esc leaves.
      {"@@>'x';Never", "{Esc}", "The validation cannot be evaluated:", 1},
      {"@@+;Never", "{Esc}", "The validation cannot be evaluated:", 1},
      {"NOSUCHVAR>1;Never", "{Esc}", "The validation cannot be evaluated:", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valid);
    ViewFixture fx;
    fx.table({"A"});
    Value flds = texts({"NAME", "QTY"});
    Value vals = texts({"", c.valid});
    // QTY: 0, the message (seen, then a key), then the keys of the case.
    fx.feed("E{Enter}0{Enter}{F9} " + c.after + "QY");
    viewPort(fx.rt(), Value::logic(true), flds, texts({"Name", "Quantity"}), {}, vals);
    ASSERT_FALSE(fx.shots.empty()) << c.valid;
    bool seen = false;
    for (const std::string& l : fx.shots.back()) seen |= l.find(c.shown) != std::string::npos;
    EXPECT_TRUE(seen) << c.valid;
    fx.wa().go(1);
    EXPECT_EQ(fx.wa().get("QTY").num(), c.stored) << c.valid;
    // The view replaces @@ in the caller's array itself, so the array does not keep the text it
    // was passed with.
    EXPECT_EQ((*vals.arr())[1].str().find("@@"), std::string::npos) << "replaced at start";
  }
}

// The number typed is the new place of the current field: 2 on NAME gives QTY, NAME, WHEN. Field,
// description and edit flag belong together by index alone, so a move that left one array behind
// would lock or label the wrong field.
TEST(ViewPort, FieldOrderRearrangesTheCallersArrays) {
  struct Case {
    std::string keys;
    std::vector<std::string> order;
  } cases[] = {
      {"{Down}{Down}{Enter}0{Enter}", {"WHEN", "NAME", "QTY"}},  // 0 moves to the top
      {"{Enter}99", {"QTY", "WHEN", "NAME"}},  // 99 to the end (a full input ends itself)
      {"{Enter}2{Enter}", {"QTY", "NAME", "WHEN"}},
      {"", {"NAME", "QTY", "WHEN"}},
  };
  for (const Case& c : cases) {
    ViewFixture fx;
    fx.table({"A"});
    Value flds = texts({"NAME", "QTY", "WHEN"});
    Value desc = texts({"Name", "Quantity", "When"});
    Value edit = Value::newArray(3);
    for (Value& v : *edit.arr()) v = Value::logic(true);
    (*edit.arr())[0] = Value::logic(false);
    fx.feed("F" + c.keys + "{Esc}QY");
    viewPort(fx.rt(), Value::logic(true), flds, desc, {}, {}, {}, {}, edit);
    std::vector<std::string> got;
    for (const Value& v : *flds.arr()) got.push_back(v.str());
    EXPECT_EQ(got, c.order) << c.keys;
    // The other arrays moved with the names.
    const std::map<std::string, std::string> descOf = {{"NAME", "Name"},
                                                       {"QTY", "Quantity"},
                                                       {"WHEN", "When"}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ((*edit.arr())[i].logic(), got[i] != "NAME") << c.keys;
      EXPECT_EQ((*desc.arr())[i].str(), descOf.at(got[i])) << c.keys;
    }
  }
}

TEST(ViewPort, MessagesOfTheMenuEntries) {
  struct Case {
    std::vector<std::string> names;
    std::string keys;  // ends with a shot of the message
    std::string shown;
  } cases[] = {
      {{"A"}, "K{F9}", "No index files open - no KEY present"},
      {{"A"}, "E{Down}{Down}{Down}{Down}{F2}{F9}", "No lookup defined for this field.."},
  };
  for (const Case& c : cases) {
    ViewFixture fx;
    fx.table(c.names);
    fx.view(c.keys + "{Esc}{Esc}QY");
    ASSERT_FALSE(fx.shots.empty());
    bool seen = false;
    for (const std::string& l : fx.shots.back()) seen |= l.find(c.shown) != std::string::npos;
    EXPECT_TRUE(seen) << c.keys;
  }
}

TEST(ViewPort, NoMemoFields) {
  for (const char* entry : {"V", "M"}) {
    ViewFixture fx;
    fx.table({"A"});
    fx.feed(std::string(entry) + "{F9}{Esc}QY");
    // T does have the memo field NOTES; leaving it out of the list passed is enough for the
    // message, so the search covers the fields shown and not the whole table.
    viewPort(fx.rt(), Value::logic(true), texts({"NAME", "QTY"}), texts({"NAME", "QTY"}));
    ASSERT_FALSE(fx.shots.empty());
    bool seen = false;
    for (const std::string& l : fx.shots.back())
      seen |= l.find("No memo fields detected") != std::string::npos;
    EXPECT_TRUE(seen) << entry;
  }
}

TEST(ViewPort, MemoEditOnAnEmptyTableDoesNothing) {
  ViewFixture fx;
  fx.table({});
  fx.view("M{F9}QY");
  ASSERT_EQ(fx.shots.size(), 1u);
  EXPECT_EQ(fx.shot(0, 15, 3), "┌──") << "the form, no memo pad";
  EXPECT_EQ(fx.wa().lastrec(), 0u);
}

// The index order is ALPHA, BETA, DELTA. C has no match and stops at the next higher key, DELTA; Z
// lies past them all, and the view ends on the last record instead of staying at end of file.
TEST(ViewPort, KeySearchSeeksSoftlyOnTheControllingIndex) {
  struct Case {
    std::string typed;
    std::string name;
  } cases[] = {{"B", "BETA"}, {"C", "DELTA"}, {"ALPHA", "ALPHA"}, {"Z", "DELTA"}};
  for (const Case& c : cases) {
    ViewFixture fx;
    fx.table({"DELTA", "ALPHA", "BETA"});
    fx.wa().indexOn(
        "NAME", [&fx] { return fx.wa().get("NAME"); }, "T.NTX");
    fx.wa().goTop();
    fx.view("K" + c.typed + "{Enter}QY");
    EXPECT_EQ(fx.name(fx.wa().recno()), c.name) << c.typed;
  }
}

TEST(ViewPort, DeleteAndUndelete) {
  ViewFixture fx;
  fx.table({"A"});
  fx.view("D{F9}QY");
  EXPECT_TRUE(fx.wa().deleted());
  EXPECT_EQ(fx.shot(23, 2, 12), "Deleted");
  EXPECT_EQ(fx.shot(14, 2, 12), "UnDelete");
  fx.shots.clear();
  // The menu entry is renamed while the record is deleted, so its hot key changes from D to U.
  fx.view("U{F9}QY");
  EXPECT_FALSE(fx.wa().deleted());
  EXPECT_EQ(fx.shot(23, 2, 12), "");
}

TEST(ViewPort, OtherMenuActions) {
  struct Case {
    std::string action;
    std::vector<std::string> left;
    std::string shown;  // "" no message
  } cases[] = {
      {"2 Remove Duplicates;DUMPRECS()", {"B"}, ""},
      {"1 Broken;LISTER((", {"A", "B"}, "This action cannot be run:"},
      {"1 Unknown;NOSUCHFUNC()", {"A", "B"}, "This action cannot be run:"},
  };
  // LISTER(( does not parse and NOSUCHFUNC is not registered; both must give the message and leave
  // both records in place.
  for (const Case& c : cases) {
    ViewFixture fx;
    fx.table({"A", "B"});
    // The action packs the table while the view is open: A, marked below, disappears and B becomes
    // record 1. Pack renumbers the records, so goTop sets a valid position before the view goes
    // on.
    fx.rt().functions->add("DUMPRECS", 0, 0, [](xbase::Runtime& rt, std::span<Value>) {
      rt.areas->current().pack();
      rt.areas->current().goTop();
      return Value::logic(true);
    });
    fx.wa().deleteRecord();
    fx.view("O{Enter}{F9} QY", texts({c.action}));
    fx.wa().recall();
    std::vector<std::string> left;
    for (uint32_t r = 1; r <= fx.wa().lastrec(); ++r) left.push_back(fx.name(r));
    EXPECT_EQ(left, c.left) << c.action;
    if (!c.shown.empty()) {
      bool seen = false;
      for (const std::string& l : fx.shots.back()) seen |= l.find(c.shown) != std::string::npos;
      EXPECT_TRUE(seen) << c.action;
    }
  }
}

TEST(ViewPort, HardcopyToATextFile) {
  ViewFixture fx;
  fx.table({"ALPHA"});
  // Current record, Text File, OUT.TXT.
  fx.view("H{Enter}{Down}{Enter}OUT.TXT{Enter}QY");
  // The text is compared byte for byte. A field begins with CR LF and its name padded to 12
  // columns, so QTY has 9 blanks before its five-wide number; the form feed closes the page.
  EXPECT_EQ(fx.read("OUT.TXT"),
            "\r\nNAME        ALPHA       \r\nQTY             1\r\nWHEN          /  /  "
            "\r\nFLAG        N\r\nNOTES       (memo)\f");
  // An existing file: "no" asks again from the start; a refused name writes nothing.
  fx.view("H{Enter}{Down}{Enter}OUT.TXT{Enter}N{Esc}QY");
  // T.DBT is the memo file of the table the view has open, so writing the text there would destroy
  // the notes.
  fx.view("H{Enter}{Down}{Enter}T.DBT{Enter}{F9} QY");
  bool seen = false;
  for (const std::string& l : fx.shots.back())
    seen |= l.find("That File Is In Use By Tollery") != std::string::npos;
  EXPECT_TRUE(seen);
  fx.view("H{Enter}{Down}{Enter}..\\X.TXT{Enter}{F9} QY");
  EXPECT_FALSE(fx.has("X.TXT"));
}

TEST(ViewPort, F10IsBoundAgainAsBefore) {
  ViewFixture fx;
  fx.table({"A"});
  int called = 0;
  // The view uses F10 itself to end an edit, so a handler set by the caller must work again once
  // the view has closed.
  fx.rt().keys->setKey(key::F10, [&called](int, const xbase::WaitPlace&) { ++called; });
  fx.view("QY");
  // The x gives the wait an ordinary key to return with after the handler for F10 has run.
  fx.feed("{F10}x");
  fx.rt().keys->wait(0);
  EXPECT_EQ(called, 1);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Every menu entry, left with Esc, on an empty table, a table of one record,
// a table of 23 fields and a table with no memo: the view port stays up and
// quits normally.
TEST(ViewPort, EveryEntryEndsInASoundScreen) {
  const std::string letters = "NPSKTHVBFEAMDO";
  for (int table = 0; table < 4; ++table) {
    for (char l : letters) {
      ViewFixture fx;
      if (table == 0) fx.table({});
      if (table == 1) fx.table({"ONE"});
      if (table >= 2) {
        std::vector<xbase::FieldDesc> f;
        const int n = table == 2 ? 23 : 3;
        for (int i = 1; i <= n; ++i) f.push_back({"F" + std::to_string(i), 'C', 4, 0});
        fx.areas().create("W", f);
        fx.areas().use("W");
        fx.wa().appendBlank();
        fx.wa().goTop();
      }
      // Four Esc cover entries that open several boxes in turn; those not needed reach the menu
      // and must not quit the view, as F9 still has to show the form.
      fx.feed(std::string(1, l) + "{Esc}{Esc}{Esc}{Esc}{F9}QY");
      try {
        viewPort(fx.rt(), {}, {}, {}, {}, {}, {}, texts({"1 Sum;SUM_DT()"}));
      } catch (const std::exception& e) {
        ADD_FAILURE() << "table " << table << " entry " << l << ": " << e.what();
        continue;
      }
      ASSERT_FALSE(fx.shots.empty()) << table << l;
      EXPECT_NE(fx.shots.back()[0].find("V·I·E·W"), std::string::npos) << table << l;
    }
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// F2 on a field with a lookup over the same table (by its alias): the value
// of the record picked is typed into the input, and the edit saves into the
// record it started on.
TEST(ViewPort, F2LookupTypesThePickedValueIntoTheInput) {
  ViewFixture fx;
  fx.table({"ALPHA", "BETA"});
  fx.feed("E{Ctrl-Y}{F2}{Down}{Enter}{F10}YQY");
  viewPort(fx.rt(), Value::logic(true), texts({"NAME", "QTY"}), texts({"Name", "Qty"}), {}, {},
           texts({"NAME;Names;T;TRIM(NAME)", ""}));
  // The lookup moves in the same work area, to record 2. Unless the position is restored before
  // saving, the change goes to record 2 and record 1 keeps ALPHA.
  EXPECT_EQ(fx.name(1), "BETA");
  EXPECT_EQ(fx.name(2), "BETA");
  EXPECT_EQ(fx.wa().lastrec(), 2u);
}

}  // namespace
}  // namespace tl
