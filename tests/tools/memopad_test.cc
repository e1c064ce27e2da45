/*
 * Runs the memo editor on the NOTES field with scripted keys, then reads the field, the files on
 * disk or the captured screens to see what was kept. Typed text stays in the editor until F10 or
 * Ctrl-W saves it, while Esc drops it after a question. F5 brings a text file into the memo and F6
 * writes the text out to a file. The remaining cases cover calls that must change nothing: a wrong
 * field, no record, a refused file name and a damaged memo file.
 */
#include "tools/memopad.h"

#include <gtest/gtest.h>

#include "tools/record_fixture.h"
#include "xbase/expr/evaluator.h"

namespace tl {
namespace {

using tltest::ListRec;
using tltest::ToolFixture;

// Only record 1 has a note, and the tests edit that record unless they build an empty table.
const std::vector<ListRec> kRecs = {
    {"A.ZIP", "first", "", "", false, "old note"},
    {"B.ZIP", "second"},
};

std::string notes(ToolFixture& fx) { return fx.wa().get("NOTES").str(); }

TEST(EditMemo, NotAMemoOrNoTableDrawsNothing) {
  // The three calls have no table, a character field and an unknown field name in turn; none of
  // them may touch the screen.
  ToolFixture fx;
  const std::string before = fx.rt().screen->text();
  editMemo(fx.rt(), "NOTES");
  fx.makeList(kRecs);
  editMemo(fx.rt(), "FNAME");
  editMemo(fx.rt(), "NOSUCH");
  EXPECT_EQ(fx.rt().screen->text(), before);
}

TEST(EditMemo, SavesWithF10AndKeepsTheOldTextOnEsc) {
  struct Case {
    const char* keys;
    const char* memo;
  } cases[] = {
      {"{Ctrl-Y}new text{F10}{F9}{Enter}", "new text"},             // "Save/Exit"
      {"{Ctrl-Y}new text{F10}{Right}{Enter}{Ctrl-W}", "new text"},  // "Don't Exit", then Ctrl-W
      {"{Ctrl-Y}new text{Esc}{F9}{Enter}", "old note"},  // "Exit without saving changes?" yes
      {"{Ctrl-Y}x{Esc}{Right}{Enter}{Ctrl-W}", "x"},     // no: the editor goes on
      {"{F10}", "old note"},                             // unchanged: F10 leaves
  };
  for (const Case& c : cases) {
    // {Ctrl-Y} deletes the current line. The old note is a single line, so what is typed next
    // becomes the whole text.
    ToolFixture fx(c.keys);
    fx.makeList(kRecs);
    editMemo(fx.rt(), "NOTES");
    EXPECT_EQ(notes(fx), c.memo) << c.keys;
  }
  // {F9} comes first here, so the shot is taken while the editor's frame with its title and key
  // line is still up.
  ToolFixture fx("{F9}{Ctrl-Y}new text{F10}{Enter}");
  fx.makeList(kRecs);
  editMemo(fx.rt(), "NOTES");
  EXPECT_TRUE(fx.shown("[MEMO PAD]"));
  EXPECT_TRUE(fx.shown("[ F10:SAVE | ESC:EXIT | F5:IMPORT |F6:EXPORT]"));
}

TEST(EditMemo, IsRegisteredForExpressions) {
  ToolFixture fx("{Ctrl-Y}typed{F10}{Enter}");
  fx.makeList(kRecs);
  // Calls the editor by name through the evaluator; the typed text must reach the field just as in
  // a direct call.
  fx.rt().eval->eval("EDITMEMO('NOTES', 0, 15, 24, 79, .T.)");
  EXPECT_EQ(notes(fx), "typed");
}

TEST(EditMemo, OnThePhantomRecordNothingIsSavedAndTheUserIsTold) {
  ToolFixture fx("{F9}{Enter}");
  // With no records the pointer stands on the phantom record, which cannot hold a memo. The record
  // count must stay 0, so the editor may not append a record to save into.
  fx.makeList({});
  editMemo(fx.rt(), "NOTES");
  EXPECT_TRUE(fx.shown("No record here: there is no memo to save")) << fx.allShots();
  EXPECT_EQ(fx.wa().lastrec(), 0u);
}

TEST(EditMemo, ImportReplacesOrAppendsAfterTheChoice) {
  struct Case {
    const char* keys;
    const char* memo;
  } cases[] = {
      {"{F5}NOTE.TXT{Enter}{Enter}{Esc}", "from file"},  // replace; typed name in other case
      {"{F5}note.txt{Enter}{Down}{Enter}{Esc}", "old note\r\nfrom file"},  // append
      {"{F5}note.txt{Enter}{Down}{Down}{Enter}{Esc}", "old note"},         // cancel
      {"{F5}{Enter}n{Enter}{Enter}{Esc}", "from file"},  // blank name: the pick list of *.*
      {"{F5}{Esc}{Esc}", "old note"},
  };
  for (const Case& c : cases) {
    ToolFixture fx(c.keys);
    // This second file sorts before note.txt, so in the pick list case the typed n has to move the
    // choice; {Enter} alone would not take note.txt.
    fx.write("a.dat", "other");
    fx.write("note.txt", "from file");
    fx.makeList(kRecs);
    editMemo(fx.rt(), "NOTES");
    // The imported text is in the field although the editor is left with {Esc} and not saved with
    // F10. Appending puts a carriage return and line feed between the old text and the new.
    EXPECT_EQ(notes(fx), c.memo) << c.keys;
  }
}

TEST(EditMemo, ImportRefusesMissingBinaryAndTooLargeFiles) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"none.txt", "File not found"},
      {"bin.dat", "Not a text file: it cannot go into a memo"},
      {"big.txt", "File too big for existing memory"},
  };
  for (const Case& c : cases) {
    ToolFixture fx(std::string("{F5}") + c.name + "{Enter}{F9}{Enter}{Esc}");
    // The explicit length of 5 is needed because the string contains a zero byte, where the plain
    // literal would end after MZ.
    fx.write("bin.dat", std::string("MZ\0\x01\x02", 5));
    fx.write("big.txt", std::string(70000, 'x'));
    fx.makeList(kRecs);
    editMemo(fx.rt(), "NOTES");
    EXPECT_TRUE(fx.shown(c.message)) << c.name << fx.allShots();
    // A refused import must leave the old note as it was, not empty or partly replaced.
    EXPECT_EQ(notes(fx), "old note") << c.name;
  }
}

TEST(EditMemo, ExportWritesTheTextAndAsksBeforeOverwriting) {
  ToolFixture fx("{F6}out.txt{Enter}{Esc}");
  fx.makeList(kRecs);
  editMemo(fx.rt(), "NOTES");
  EXPECT_EQ(fx.read("out.txt"), "old note");
  // Different content makes an overwrite visible: it must survive the "no" and give way to the
  // memo text after the "yes".
  fx.write("out.txt", "keep");
  // The name is typed in another case and must still be recognised as the existing out.txt.
  fx.feed("{F6}OUT.TXT{Enter}{F9}{Right}{Enter}{Esc}");  // "File exists - Overwrite?" no
  editMemo(fx.rt(), "NOTES");
  EXPECT_TRUE(fx.shown("File exists - Overwrite?"));
  EXPECT_EQ(fx.read("out.txt"), "keep");
  fx.feed("{F6}out.txt{Enter}{Enter}{Esc}");
  editMemo(fx.rt(), "NOTES");
  EXPECT_EQ(fx.read("out.txt"), "old note");
}

TEST(EditMemo, ExportRefusesPathsAndTheProgramsOwnFiles) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"../x.txt", "Not A Valid File Name...Try Again!"},
      {"sub/x.txt", "Not A Valid File Name...Try Again!"},
      {"C:X.TXT", "Not A Valid File Name...Try Again!"},
      {"list.dbt", "That File Is In Use By Tollery...Try Another Name!"},
      {"LIST.DBF", "That File Is In Use By Tollery...Try Another Name!"},
      {"colors.mem", "That File Is In Use By Tollery...Try Another Name!"},
  };
  // The first three names carry a directory or drive part, the others belong to the program in
  // either case. colors.mem is refused even though it does not exist, and it must not be created.
  for (const Case& c : cases) {
    ToolFixture fx(std::string("{F6}") + c.name + "{Enter}{F9}{Enter}{Esc}");
    fx.makeList(kRecs);
    // Taken before the editor runs, so that the memo file can be compared byte for byte
    // afterwards. Using == inside EXPECT_TRUE keeps a failure from printing the whole file.
    const std::string dbt = fx.read("LIST.DBT");
    editMemo(fx.rt(), "NOTES");
    EXPECT_TRUE(fx.shown(c.message)) << c.name << fx.allShots();
    EXPECT_TRUE(fx.read("LIST.DBT") == dbt) << c.name;
    EXPECT_FALSE(fx.has("colors.mem")) << c.name;
  }
}

TEST(EditMemo, ADamagedMemoFileLeavesASoundScreen) {
  ToolFixture fx("{F9}{Enter}{Esc}");
  fx.makeList(kRecs);
  // The memo file is cut only while the table is closed; reopening makes the editor read the
  // shortened file.
  fx.areas().closeAll();
  // Record 1's memo starts in block 1, which the cut memo file no longer has.
  fx.write("LIST.DBT", fx.read("LIST.DBT").substr(0, 512));
  fx.areas().use("LIST");
  // The read error must not escape as an exception, and whatever was drawn before it has to be
  // taken off the screen again.
  const std::string before = fx.rt().screen->text();
  EXPECT_NO_THROW(editMemo(fx.rt(), "NOTES"));
  EXPECT_EQ(fx.rt().screen->text(), before);
}

}  // namespace
}  // namespace tl
