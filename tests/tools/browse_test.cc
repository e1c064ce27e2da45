#include "tools/browse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lists/command_fixture.h"
#include "xbase/dbf/workarea.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;
namespace key = xbase::key;

// A command fixture whose F9 key takes a picture of the screen while the
// browse waits, so a test sees boxes that are gone when the browse returns.
// A picture of the screen: rows as code page 437 bytes, read back as UTF-8.
struct Shot {
  std::vector<std::string> raw;
  std::string operator[](int r) const { return xbase::fromCp437(raw[static_cast<size_t>(r)]); }
  // Columns [col, col + len) of a row.
  std::string at(int r, int col, int len) const {
    return xbase::fromCp437(
        raw[static_cast<size_t>(r)].substr(static_cast<size_t>(col), static_cast<size_t>(len)));
  }
};

struct BrowseFixture : CommandFixture {
  BrowseFixture() {
    rt().sets.scoreboard = false;  // as the program starts
    rt().keys->setKey(key::F9, [this](int, const xbase::WaitPlace&) {
      Shot s;
      for (int r = 0; r < 25; ++r) {
        std::string line;
        for (int c = 0; c < 80; ++c) line += static_cast<char>(rt().screen->cell(r, c).ch);
        s.raw.push_back(line);
      }
      shots.push_back(s);
    });
  }
  xbase::WorkArea& wa() { return areas().current(); }
  // F9 comes after a pause, as a person's next key would, so that the grid
  // has its idle pass (the record line) before the picture.
  void feed(std::string keys) {
    for (size_t at = 0; (at = keys.find("{F9}", at)) != std::string::npos; at += 13)
      keys.insert(at, "{Pause 1}");
    CommandFixture::feed(keys);
  }

  // T.DBF: FNAME C12, SIZE C7, COMMENTS C52 and a memo NOTES, with the file
  // names given, one record each (SIZE "1", "2" ...).
  void table(const std::vector<std::string>& names, bool memo = true) {
    std::vector<xbase::FieldDesc> f = {{"FNAME", 'C', 12, 0},
                                       {"SIZE", 'C', 7, 0},
                                       {"COMMENTS", 'C', 52, 0}};
    if (memo) f.push_back({"NOTES", 'M', 10, 0});
    areas().create("T", f);
    areas().use("T");
    int n = 0;
    for (const std::string& s : names) {
      wa().appendBlank();
      wa().put("FNAME", Value::chr(s));
      wa().put("SIZE", Value::chr(std::to_string(++n)));
      if (memo) wa().put("NOTES", Value::memo("memo of " + s));
    }
    wa().flush();
    wa().goTop();
  }
  std::string field(uint32_t rec, const char* name) {
    uint32_t here = wa().recno();
    wa().go(rec);
    std::string s = wa().get(name).str();
    wa().go(here);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Runs the browse with editing allowed (all fields, no question) to its end.
  void browse(const std::string& keys, bool edit = true) {
    feed(keys);
    editDb(rt(), Value::logic(edit), {}, {}, {}, Value::logic(true));
  }
  std::vector<Shot> shots;
};

// --- the grid's frame and the letter keys ----------------------------------

TEST(Browse, FrameTextsWithAndWithoutEditing) {
  for (bool edit : {true, false}) {
    BrowseFixture fx;
    fx.table({"A.ZIP", "B.ZIP"});
    fx.browse("{F9}Q{Enter}", edit);
    ASSERT_EQ(fx.shots.size(), 1u);
    const auto& s = fx.shots[0];
    EXPECT_EQ(s.at(0, 5, 15), "[Browse Window]");
    EXPECT_EQ(s.at(1, 5, 23), "[Record #             1");
    EXPECT_EQ(s.at(1, 50, 25), " (F1 for Navigation keys)");
    const std::string help = "(Q)uit     (G)oto    (L)ocate   (V)ertical View ";
    EXPECT_EQ(s.at(23, 2, 78),
              help + (edit ? "  (E)dit   (A)dd    (D)elete" : std::string(28, ' ')) + " │")
        << edit;
    EXPECT_NE(s[6].find("A.ZIP"), std::string::npos);
    EXPECT_FALSE(fx.rt().keys->pending());
  }
}

TEST(Browse, QuitQuestions) {
  // Q and Esc ask "Quit    "; q asks "Quit    ?" in a box at row 10, column 10.
  struct Case {
    const char* keys;
    int row, col;
    const char* text;
  } cases[] = {{"Q", 11, 11, "Quit    "},
               {"{Esc}", 11, 11, "Quit    "},
               {"q", 11, 11, "Quit    ?"}};
  for (const Case& c : cases) {
    BrowseFixture fx;
    fx.table({"A.ZIP"});
    // "NO" first: the browse goes on; then yes ends it.
    fx.browse(std::string(c.keys) + "{F9}{Right}{Enter}{F9}" + c.keys + "{Enter}");
    ASSERT_EQ(fx.shots.size(), 2u) << c.keys;
    if (std::string(c.keys) == "q") {
      EXPECT_EQ(fx.shots[0].at(11, 11, 9), "Quit    ?");
    } else {
      EXPECT_NE(fx.shots[0][11].find("Quit    "), std::string::npos) << c.keys;
    }
    EXPECT_EQ(fx.shots[1][11].find("Quit"), std::string::npos) << c.keys;
    EXPECT_FALSE(fx.rt().keys->pending()) << c.keys;
  }
}

TEST(Browse, WithoutEditingTheEditKeysDoNothing) {
  BrowseFixture fx;
  fx.table({"A.ZIP", "B.ZIP"});
  // Enter on a character and on the memo column, E, A, D: nothing opens, so
  // the typed letters after them stay unused by any form.
  fx.browse("{Enter}xE{Esc}A{Esc}D{Enter}{Ctrl-End}{Enter}{F9}Q{Enter}", false);
  ASSERT_EQ(fx.shots.size(), 1u);
  EXPECT_EQ(fx.field(1, "FNAME"), "A.ZIP");
  EXPECT_EQ(fx.wa().lastrec(), 2u);
  EXPECT_FALSE(fx.wa().deleted());
}

TEST(Browse, DeleteAndUndelete) {
  BrowseFixture fx;
  fx.table({"A.ZIP", "B.ZIP"});
  fx.browse("D{F9}{Enter}{F9}D{F9}{Enter}{F9}D{Right}{Enter}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 4u);
  EXPECT_EQ(fx.shots[0].at(13, 27, 13), "Delete Record");
  EXPECT_EQ(fx.shots[0].at(13, 45, 9), "No Action");
  EXPECT_EQ(fx.shots[1].at(1, 5, 35), "[Record #             1]  [Deleted]");
  EXPECT_EQ(fx.shots[1].at(23, 68, 10), "Un(D)elete");
  EXPECT_EQ(fx.shots[2].at(13, 27, 16), "Un-Delete Record");
  EXPECT_EQ(fx.shots[3].at(1, 5, 35), "[Record #             1]           ");
  EXPECT_EQ(fx.shots[3].at(23, 68, 10), "  (D)elete");
  EXPECT_FALSE(fx.wa().deleted());
}

// With SET DELETED on a record deleted in the grid gives way to the next one
// shown; deleting the last one shown leaves an empty grid, where A still adds.
TEST(Browse, DeletingWithSetDeletedOnHidesTheRecord) {
  BrowseFixture fx;
  fx.table({"A.ZIP", "B.ZIP"});
  fx.rt().sets.deleted = true;
  fx.browse("D{Enter}{F9}D{Enter}{F9}EA{Ctrl-Y}C.ZIP{F10}{Enter}{F9}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 3u);
  EXPECT_EQ(fx.shots[0].at(6, 1, 5), "B.ZIP");
  EXPECT_EQ(fx.shots[0].at(7, 1, 5), "     ");
  EXPECT_EQ(fx.shots[0].at(1, 5, 24), "[Record #             2]");
  EXPECT_EQ(fx.shots[1].at(6, 1, 5), "     ");
  EXPECT_EQ(fx.shots[2].at(6, 1, 5), "C.ZIP");
  EXPECT_EQ(fx.shots[2].at(7, 1, 5), "     ");
  EXPECT_EQ(fx.wa().lastrec(), 3u);
}

// "Go to record #" takes any record number of the table, up to the count:
// on a table of 1,000,000 records, record 1,000,000 itself.
TEST(Browse, GoToRecordIsSizedToTheTable) {
  BrowseFixture fx;
  {
    // A table of one C1 field written straight as bytes: 1,000,000 records.
    const uint32_t n = 1000000;
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 126, h[2] = 12, h[3] = 20;
    std::memcpy(&h[4], &n, 4);
    const uint16_t hdr = 32 + 32 + 1, rec = 2;
    std::memcpy(&h[8], &hdr, 2);
    std::memcpy(&h[10], &rec, 2);
    std::string f(32, '\0');
    std::memcpy(&f[0], "X", 1);
    f[11] = 'C';
    f[16] = 1;
    std::string body;
    body.reserve(size_t(n) * 2 + 1);
    for (uint32_t i = 0; i < n; ++i) body += " x";
    fx.write("BIG.DBF", h + f + "\r" + body + "\x1A");
  }
  fx.areas().use("BIG");
  struct Case {
    std::string typed;
    uint32_t rec;  // where the grid then stands
  } cases[] = {{"1000000", 1000000}, {"2{Enter}", 2}, {"0{Enter}", 1}};
  for (const Case& c : cases) {
    fx.wa().goTop();
    fx.browse("G" + c.typed + "{F9}Q{Enter}");
    EXPECT_EQ(fx.wa().recno(), c.rec) << c.typed;
  }
  EXPECT_EQ(fx.shots.back().at(1, 5, 24), "[Record #             1]");
  EXPECT_EQ(fx.shots.front().at(1, 5, 24), "[Record #     1,000,000]");
}

TEST(Browse, VerticalViewMovesToTheChosenColumn) {
  BrowseFixture fx;
  fx.table({"  A.ZIP"});
  fx.wa().put("COMMENTS", Value::chr("  two blanks"));
  // V, then the third line (COMMENTS): the grid moves two columns right; an
  // in-place edit there shows the column it edits.
  fx.browse("V{F9}{Down}{Down}{Enter}{Enter}{Ctrl-Y}new{Enter}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 1u);
  EXPECT_EQ(fx.shots[0].at(6, 11, 20), "FNAME          A.ZIP");
  EXPECT_EQ(fx.shots[0].at(7, 11, 22), "SIZE           1      ");
  EXPECT_EQ(fx.shots[0].at(8, 11, 25), "COMMENTS       two blanks");
  EXPECT_EQ(fx.shots[0].at(9, 11, 16), "NOTES           ");
  EXPECT_EQ(fx.field(1, "COMMENTS"), "new");
}

// L runs the locate dialog: "End of file" leaves the grid on the last record.
TEST(Browse, LocateMovesTheGrid) {
  BrowseFixture fx;
  fx.table({"A.ZIP", "B.ZIP", "C.ZIP"});
  fx.browse("L{Down}{Down}{Enter}{F9}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 1u);
  EXPECT_EQ(fx.shots[0].at(1, 5, 24), "[Record #             3]");
  EXPECT_EQ(fx.wa().recno(), 3u);
}

// --- in-place edits ---------------------------------------------------------

TEST(Browse, InPlaceEditSavesOrCancels) {
  struct Case {
    const char* keys;
    const char* fname;
  } cases[] = {
      {"{Enter}{Ctrl-Y}NEW.ZIP{Enter}", "NEW.ZIP"},
      {"{Enter}{Ctrl-Y}NEW.ZIP{Esc}", "A.ZIP"},
      {"{Enter}{Enter}", "A.ZIP"},
  };
  for (const Case& c : cases) {
    BrowseFixture fx;
    fx.table({"A.ZIP"});
    fx.browse(std::string(c.keys) + "Q{Enter}");
    EXPECT_EQ(fx.field(1, "FNAME"), c.fname) << c.keys;
  }
}

TEST(Browse, InPlaceEditShowsItsHintAwayFromTheCursor) {
  BrowseFixture fx;
  fx.table({"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"});
  // Row 6 (the first record): the hint below; row 11 (the sixth): above.
  fx.browse("{Enter}{F9}{Esc}{Ctrl-PgDn}{Enter}{F9}{Esc}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 2u);
  EXPECT_EQ(fx.shots[0].at(13, 29, 32), "Enter to Save - Escape to Cancel");
  EXPECT_EQ(fx.shots[1].at(6, 29, 32), "Enter to Save - Escape to Cancel");
}

TEST(Browse, AnEditOfTheIndexKeyRereadsTheGrid) {
  BrowseFixture fx;
  fx.table({"A.ZIP", "B.ZIP", "C.ZIP"});
  fx.wa().indexOn(
      "FNAME", [&] { return fx.wa().get("FNAME"); }, "T");
  fx.wa().goTop();
  // A.ZIP becomes Z.ZIP: it moves to the end of the order. An edit of SIZE
  // leaves the rows as they are.
  fx.browse("{Enter}{Ctrl-Y}Z.ZIP{Enter}{F9}{Right}{Enter}{Ctrl-Y}9{Enter}{F9}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 2u);
  for (const auto& s : fx.shots) {
    EXPECT_EQ(s.at(6, 1, 5), "B.ZIP");
    EXPECT_EQ(s.at(7, 1, 5), "C.ZIP");
    EXPECT_EQ(s.at(8, 1, 5), "Z.ZIP");
  }
  EXPECT_EQ(fx.field(1, "SIZE"), "9");
}

// Enter on a memo column edits the memo in a box: F10 saves, Esc keeps it.
TEST(Browse, MemoCellEdit) {
  struct Case {
    const char* keys;
    const char* memo;
  } cases[] = {{"new {F10}", "new  of A.ZIP"},
               {"new {Esc}", "memo of A.ZIP"}};  // typing overwrites
  for (const Case& c : cases) {
    BrowseFixture fx;
    fx.table({"A.ZIP"});
    fx.browse(std::string("{Ctrl-End}{Enter}{F9}") + c.keys + "Q{Enter}");
    ASSERT_EQ(fx.shots.size(), 1u);
    EXPECT_EQ(fx.shots[0].at(5, 24, 17), "[MEMO FIELD EDIT]");
    EXPECT_EQ(fx.shots[0].at(20, 15, 28), "<F-10 TO SAVE | ESC TO EXIT>");
    EXPECT_EQ(fx.shots[0].at(6, 11, 13), "memo of A.ZIP");
    EXPECT_EQ(fx.wa().get("NOTES").str(), c.memo) << c.keys;
  }
}

// A character field wider than the window edits in the part of its cell on
// the screen, scrolling, and never writes past the grid's right edge.
TEST(Browse, AWideInputScrollsInsideItsCell) {
  BrowseFixture fx;
  fx.areas().create("W", {{"CODE", 'C', 3, 0}, {"LONG", 'C', 120, 0}});
  fx.areas().use("W");
  fx.wa().appendBlank();
  fx.wa().put("CODE", Value::chr("abc"));
  fx.wa().goTop();
  const std::string typed = std::string(60, 'a') + std::string(50, 'b');
  fx.browse("{Right}{Enter}" + typed + "{F9}{Enter}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 1u);
  // The input ends at the grid's right edge: the last characters typed and
  // the cursor's blank there, and column 79 keeps the frame.
  EXPECT_EQ(fx.shots[0].at(6, 60, 20), std::string(18, 'b') + " │") << fx.shots[0][6];
  EXPECT_EQ(fx.field(1, "LONG"), typed);
}

// --- the record form -------------------------------------------------------

TEST(Browse, AddingInTheFormSavesOnlyOnYes) {
  struct Case {
    const char* answer;
    uint32_t records;
  } cases[] = {{"{Enter}", 2}, {"{Right}{Enter}", 1}};
  for (const Case& c : cases) {
    BrowseFixture fx;
    fx.table({"A.ZIP"});
    fx.browse(std::string("A{F9}NEW.ZIP{Enter}77{F10}{F9}") + c.answer + "{F9}Q{Enter}");
    ASSERT_EQ(fx.shots.size(), 3u);
    const auto& form = fx.shots[0];
    // Four fields: a box on rows 10-16, the title and the key help on its edges.
    EXPECT_EQ(form.at(10, 2, 21), "┌─[ ADDING RECORD 2 ]");
    EXPECT_EQ(form.at(11, 3, 16), "FNAME           ");
    EXPECT_EQ(form.at(14, 3, 28), "NOTES           (MEMO FIELD)");
    EXPECT_EQ(form.at(16, 2, 72),
              "└[   ↑ ↓ |   PGUP   |    PGDN     | ESCAPE TO EXIT  | F10 to save   ]───");
    EXPECT_NE(fx.shots[1][11].find("Save changes ?"), std::string::npos);
    EXPECT_EQ(fx.wa().lastrec(), c.records) << c.answer;
    if (c.records == 2) {
      EXPECT_EQ(fx.field(2, "FNAME"), "NEW.ZIP");
      EXPECT_EQ(fx.field(2, "SIZE"), "77");
      EXPECT_EQ(fx.wa().recno(), 2u);  // the grid stands on the new record
    }
  }
}

TEST(Browse, EditingInTheFormAndAbort) {
  struct Case {
    const char* keys;
    const char* fname;
  } cases[] = {
      // Esc asks; "Abort" leaves without saving.
      {"E{Ctrl-Y}X.ZIP{Esc}{F9}{Enter}", "A.ZIP"},
      // "Don't Abort" goes back to the page, Esc in the abort box asks again.
      {"E{Ctrl-Y}X.ZIP{Down}{Esc}{Esc}{Right}{Enter}{F9}{F10}{Enter}", "X.ZIP"},
  };
  for (const Case& c : cases) {
    BrowseFixture fx;
    fx.table({"A.ZIP"});
    fx.browse(std::string(c.keys) + "Q{Enter}");
    ASSERT_EQ(fx.shots.size(), 1u) << c.keys;
    EXPECT_EQ(fx.field(1, "FNAME"), c.fname) << c.keys;
  }
  BrowseFixture fx;
  fx.table({"A.ZIP"});
  fx.browse("E{Esc}{F9}{Esc}{F9}{Enter}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 2u);
  EXPECT_EQ(fx.shots[0].at(11, 31, 19), "Abort   Don't Abort");
  EXPECT_EQ(fx.shots[1].at(11, 31, 19), "Abort   Don't Abort");
  EXPECT_EQ(fx.shots[0].at(10, 4, 19), "[ EDITING RECORD 1 ");
}

TEST(Browse, GetAKeyClassifiesTheKeysThatEndARead) {
  struct Case {
    int k;
    const char* how;
  } cases[] = {{key::Down, "FWD"}, {key::Enter, "FWD"}, {key::PgDn, "FWD"}, {'x', "FWD"},
               {key::Up, "BWD"},   {key::PgUp, "BWD"},  {key::Esc, "ESC"},  {key::CtrlW, "CTW"}};
  for (const Case& c : cases) EXPECT_EQ(getAKey(c.k), c.how) << c.k;
}

// A table of 25 fields pages 20 at a time; PgDn after the last page wraps
// to the first, PgUp on the first page stays.
TEST(Browse, TheFormPagesTwentyFieldsAtATime) {
  BrowseFixture fx;
  std::vector<xbase::FieldDesc> f;
  for (int i = 1; i <= 25; ++i) f.push_back({"F" + std::to_string(i), 'C', 5, 0});
  fx.areas().create("P", f);
  fx.areas().use("P");
  fx.wa().appendBlank();
  fx.wa().goTop();
  fx.feed("{F9}{PgUp}{F9}{PgDn}{F9}{PgDn}{F9}{PgDn}{PgUp}{F9}{Esc}{Enter}");
  EXPECT_FALSE(genEd(fx.rt()));
  ASSERT_EQ(fx.shots.size(), 5u);
  auto first = [](const Shot& s) { return s.at(2, 3, 3); };
  EXPECT_EQ(first(fx.shots[0]), "F1 ");
  EXPECT_EQ(first(fx.shots[1]), "F1 ");
  EXPECT_EQ(first(fx.shots[2]), "F21");
  EXPECT_EQ(first(fx.shots[3]), "F1 ");
  EXPECT_EQ(first(fx.shots[4]), "F1 ");
  EXPECT_EQ(fx.shots[0].at(21, 3, 3), "F20");
}

// Ten memo fields on one page: each has its input, and F3 on the tenth opens
// the memo pad on the tenth memo field.
TEST(Browse, TenMemoFieldsOnOnePage) {
  BrowseFixture fx;
  std::vector<xbase::FieldDesc> f = {{"FNAME", 'C', 12, 0}};
  for (int i = 1; i <= 10; ++i) f.push_back({"MEMO" + std::to_string(i), 'M', 10, 0});
  fx.areas().create("TEN", f);
  fx.areas().use("TEN");
  fx.wa().appendBlank();
  fx.wa().goTop();
  std::string down;
  for (int i = 0; i < 10; ++i) down += "{Down}";
  fx.feed(down + "{F9}{F3}{F9}tenth{F10}{Esc}{Enter}");
  EXPECT_FALSE(genEd(fx.rt()));
  ASSERT_EQ(fx.shots.size(), 2u);
  EXPECT_NE(fx.shots[1][2].find("[MEMO PAD]"), std::string::npos) << fx.shots[1][2];
  EXPECT_EQ(fx.wa().get("MEMO10").str(), "tenth");
  EXPECT_EQ(fx.wa().get("MEMO9").str(), "");
  int lines = 0;
  for (int r = 0; r < 25; ++r)
    if (fx.shots[0][r].find("(MEMO FIELD - PRESS F3 TO EDIT)") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 10);
}

// Adding to a table of memo fields only: the page has no input, so the form
// waits for a key there instead of passing page after page for ever.
TEST(Browse, AddingWithOnlyMemoFieldsWaitsForAKey) {
  BrowseFixture fx;
  fx.areas().create("MO", {{"NOTES", 'M', 10, 0}});
  fx.areas().use("MO");
  fx.feed("{F9}{PgDn}{F9}{Esc}{Enter}");
  EXPECT_FALSE(genEd(fx.rt(), true));
  ASSERT_EQ(fx.shots.size(), 2u);
  EXPECT_EQ(fx.shots[1].at(13, 3, 28), "NOTES           (MEMO FIELD)");
  EXPECT_EQ(fx.wa().lastrec(), 0u);
}

// A memo edit or a save of the form with the pointer on the phantom record
// past the end says so and saves nothing.
TEST(Browse, AMemoOnThePhantomRecordIsRefusedWithANotice) {
  BrowseFixture fx;
  fx.table({"A.ZIP"});
  fx.wa().go(2);
  ASSERT_TRUE(fx.wa().eof());
  fx.feed("{Down}{Down}{Down}{F3}{F9}{Esc}{Esc}{Enter}");
  EXPECT_FALSE(genEd(fx.rt()));
  ASSERT_EQ(fx.shots.size(), 1u);
  std::string all;
  for (int r = 0; r < 25; ++r) all += fx.shots[0][r] + "\n";
  EXPECT_NE(all.find("No record here: there is no memo to save"), std::string::npos) << all;
  EXPECT_EQ(fx.wa().lastrec(), 1u);
  // Saving the form there says that nothing was saved.
  fx.feed("X.ZIP{F10}{Enter}{F9}{Enter}");
  EXPECT_FALSE(genEd(fx.rt()));
  ASSERT_EQ(fx.shots.size(), 2u);
  all.clear();
  for (int r = 0; r < 25; ++r) all += fx.shots[1][r] + "\n";
  EXPECT_NE(all.find("No record here: nothing was saved"), std::string::npos) << all;
  EXPECT_EQ(fx.wa().lastrec(), 1u);
  EXPECT_EQ(fx.field(1, "FNAME"), "A.ZIP");
}

// --- choosing the columns --------------------------------------------------

TEST(Browse, PickedFieldsBecomeTheColumnsInTheOrderPicked) {
  BrowseFixture fx;
  fx.table({"A.ZIP"});
  // "Select certain fields": SIZE, then FNAME; F10 ends the picker.
  fx.feed("{Down}{Enter}{Down}{Enter}{Up}{F9}{Enter}{F10}{F9}Q{Enter}");
  editDb(fx.rt(), Value::logic(true));
  ASSERT_EQ(fx.shots.size(), 2u);
  EXPECT_EQ(fx.shots[0].at(5, 27, 16), "┌ENTER to select");
  EXPECT_EQ(fx.shots[0].at(6, 28, 7), "FNAME  ");
  EXPECT_EQ(fx.shots[0].at(7, 28, 6), "√ SIZE");
  EXPECT_EQ(fx.shots[0].at(18, 28, 13), "F10 when done");
  EXPECT_EQ(fx.shots[1].at(4, 1, 15), "SIZE    │ FNAME");
}

TEST(Browse, DeselectingEveryFieldEndsWithoutAGrid) {
  BrowseFixture fx;
  fx.table({"A.ZIP"});
  fx.feed("{Down}{Enter}{Enter}{Enter}{Esc}");
  editDb(fx.rt(), Value::logic(true));
  EXPECT_FALSE(fx.rt().keys->pending());
  EXPECT_EQ(fx.rt().screen->rowText(0).find("[Browse Window]"), std::string::npos);
}

// --- every key on the awkward tables ----------------------------------------

// Each key of the browse, followed by the keys that close what it opens,
// on an empty table, a table of one record, a table whose only records are
// deleted while SET DELETED is on, and a table whose memo file is damaged:
// the browse ends on Q as asked, never a crash or a hang.
TEST(Browse, EveryKeyOnAwkwardTablesEndsInASoundScreen) {
  const std::vector<std::string> keys = {
      "E{Esc}{Enter}",
      "e{Esc}{Enter}",
      "A{Esc}{Enter}",
      "a{Esc}{Enter}",
      "D{Right}{Enter}",
      "d{Esc}",
      "{Enter}{Esc}",
      "{Ctrl-End}{Enter}{Esc}{Ctrl-Home}",
      "G{Esc}",
      "g{Enter}",
      "V{Esc}",
      "v{Enter}",
      "L{Esc}",
      "l{Down}{Down}{Enter}",
      "{F1}x",
      "q{Right}{Enter}",
      "{Down}",
      "{Up}",
      "{PgDn}",
      "{PgUp}",
      "{Ctrl-PgDn}",
      "{Ctrl-PgUp}",
      "{End}",
      "{Home}",
      "{Ctrl-Left}",
      "{Ctrl-Right}",
      "{F10}",
      "{F3}",
      "x",
      "Z",
      // The record form's keys: the memo pad from a memo line, paging, saving.
      "E{Down}{Down}{Down}{F3}{Esc}{Esc}{Esc}{Enter}",
      "E{PgDn}{PgUp}{Up}{F10}{Enter}",
  };
  enum Kind { Empty, One, AllDeleted, DamagedMemo };
  for (Kind kind : {Empty, One, AllDeleted, DamagedMemo}) {
    BrowseFixture fx;
    fx.table(kind == Empty ? std::vector<std::string>{}
                           : std::vector<std::string>{"A.ZIP", "B.ZIP"});
    if (kind == One) {
      fx.wa().go(2);
      fx.wa().deleteRecord();
      fx.wa().pack();
    }
    if (kind == AllDeleted) {
      for (uint32_t r = 1; r <= 2; ++r) {
        fx.wa().go(r);
        fx.wa().deleteRecord();
      }
    }
    fx.areas().closeAll();
    const std::string dbf = fx.read("T.DBF");
    std::string dbt = fx.read("T.DBT");
    if (kind == DamagedMemo) dbt = dbt.substr(0, dbt.size() - 100);
    fx.rt().sets.deleted = kind == AllDeleted;
    for (const std::string& k : keys) {
      // The same table afresh for each key.
      fx.areas().closeAll();
      fx.write("T.DBF", dbf);
      fx.write("T.DBT", dbt);
      fx.areas().use("T");
      fx.shots.clear();
      fx.wa().goTop();
      const uint32_t before = fx.wa().lastrec();
      // The quit may come early when a closing key found nothing to close.
      fx.feed(k + "{F9}Q{Enter}");
      try {
        editDb(fx.rt(), Value::logic(true), {}, {}, {}, Value::logic(true));
      } catch (const xbase::ScriptExhausted& e) {
        ADD_FAILURE() << "kind " << kind << " keys " << k << ": " << e.what();
        continue;
      }
      EXPECT_EQ(fx.wa().lastrec(), before) << kind << " " << k;
      if (!fx.shots.empty()) {
        EXPECT_EQ(fx.shots[0].at(0, 5, 15), "[Browse Window]") << kind << " " << k;
      }
    }
  }
}

// On an empty table A adds the first record, and a key acted on is not
// repeated by the grid's idle passes: "no" to the quit question leaves the
// question closed.
TEST(Browse, EmptyTableAddsTheFirstRecordAndActsOncePerKey) {
  BrowseFixture fx;
  fx.table({});
  // Esc answers the quit question "no" and is the last key when the grid
  // next idles.
  fx.browse("Q{Esc}{F9}A{F9}FIRST.ZIP{F10}{Enter}{F9}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 3u);
  EXPECT_EQ(fx.shots[0][11].find("Quit"), std::string::npos) << fx.shots[0][11];
  EXPECT_NE(fx.shots[1][10].find("[ ADDING RECORD 1 ]"), std::string::npos) << fx.shots[1][10];
  EXPECT_EQ(fx.wa().lastrec(), 1u);
  EXPECT_EQ(fx.field(1, "FNAME"), "FIRST.ZIP");
  EXPECT_EQ(fx.shots[2].at(6, 1, 9), "FIRST.ZIP");
}

TEST(Browse, NavigationHelp) {
  BrowseFixture fx;
  fx.table({"A.ZIP"});
  fx.browse("{F1}{F9}x{F1}{Pause 6}{F9}Q{Enter}");
  ASSERT_EQ(fx.shots.size(), 2u);
  const auto& s = fx.shots[0];
  EXPECT_EQ(s.at(6, 5, 36), " Key                          Effect");
  EXPECT_EQ(s.at(8, 5, 46), " UpArrow or Ctrl-E            Move up one row.");
  EXPECT_EQ(s.at(21, 5, 57), " Ctrl-PgDn                    Last row of current column.");
  EXPECT_EQ(s.at(5, 5, 3), " ══");
  EXPECT_EQ(fx.shots[1][6].find("Effect"), std::string::npos);  // gone after five seconds
}

}  // namespace
}  // namespace tl
