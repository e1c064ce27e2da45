// Files found damaged while a command reads them: a memo block pointer past
// the end of the memo file, a memo without its end mark, a table cut short
// after it was opened. The command ends with a notice naming the file,
// nothing is written, and the program goes on: with the database open when
// only its memo file is damaged, closed when the table itself is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shell/commands.h"
#include "support/program.h"
#include "support/session.h"
#include "xbase/dbf/workarea.h"

namespace {

using tltest::ProgramRun;
using End = ProgramRun::End;
using xbase::Value;

constexpr size_t kHeader = 32 + 32 * 8 + 1;  // eight fields
constexpr size_t kRecord = 1 + 12 + 7 + 8 + 52 + 5 + 2 + 15 + 10;
constexpr size_t kNotes = kRecord - 10;  // offset of NOTES in a record

// LIST.DBF of the load's structure: ALPHA.ZIP, BRAVO.ZIP and CHARLIE.ZIP,
// each with a memo of one block.
void writeList(const tltest::TempDir& dir) {
  tltest::Session s(tltest::SessionOptions(nullptr, "", dir.path()));
  s.areas().create("LIST.DBF", {{"FNAME", 'C', 12, 0},
                                {"SIZE", 'C', 7, 0},
                                {"DATE", 'D', 8, 0},
                                {"COMMENTS", 'C', 52, 0},
                                {"DT", 'C', 5, 0},
                                {"BBS", 'C', 2, 0},
                                {"CATALOG", 'C', 15, 0},
                                {"NOTES", 'M', 10, 0}});
  s.areas().use("LIST.DBF");
  xbase::WorkArea& wa = s.areas().current();
  for (const char* name : {"ALPHA.ZIP", "BRAVO.ZIP", "CHARLIE.ZIP"}) {
    wa.appendBlank();
    wa.put("FNAME", Value::chr(name));
    wa.put("NOTES", Value::memo(std::string("notes of ") + name));
  }
  s.areas().closeAll();
}

enum class Damage { MemoPastEnd, MemoWithoutEnd, TableCutShort };

// Damages the memo files before the run; a table is cut short during it.
void damage(const tltest::TempDir& dir, Damage d) {
  if (d == Damage::MemoPastEnd) {
    // BRAVO's memo pointer names block 999 of a memo file of four blocks.
    std::string t = dir.read("LIST.DBF");
    t.replace(kHeader + kRecord + kNotes, 10, "       999");
    dir.write("LIST.DBF", t);
  } else if (d == Damage::MemoWithoutEnd) {
    // The last memo loses its end mark: the file ends inside its text.
    std::string m = dir.read("LIST.DBT");
    m.resize(m.find("notes of CHARLIE.ZIP") + 20);
    dir.write("LIST.DBT", m);
  }
}

// A stand-in for View Files that cuts LIST.DBF to its first record, as
// another program might while the table is open.
std::string gCutFile;
void cutTable(xbase::Runtime&) {
  ASSERT_EQ(::truncate(gCutFile.c_str(), off_t(kHeader + kRecord)), 0);
}

// The splash, File > Open Database LIST, and for a table to be cut short
// Utilities > View Files (the stand-in).
std::string opened(Damage d) {
  return std::string("{Enter}fo{Enter}{Esc}") + (d == Damage::TableCutShort ? "UV{Esc}" : "");
}

TEST(DamagedFiles, ACommandReadingADamagedFileEndsAndTheProgramGoesOn) {
  struct Case {
    Damage damage;
    const char* keys;    // after opened()
    const char* file;    // the file the notice names
    const char* second;  // its second line
    const char* panel;   // the status panel once OK was pressed
  } cases[] = {
      // Vertical Edit: the next record, Viewmemo.
      {Damage::MemoPastEnd, "EV{Enter}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}", "LIST.DBT",
       "The database stays open.", "\\LIST (3 RECORDS)"},
      // Copy Records: all records to OUT.
      {Damage::MemoPastEnd, "FC{Down}{Down}{Enter}OUT{Enter}Y", "LIST.DBT",
       "The database stays open.", "\\LIST (3 RECORDS)"},
      {Damage::MemoWithoutEnd, "FC{Down}{Down}{Enter}OUT{Enter}Y", "LIST.DBT",
       "The database stays open.", "\\LIST (3 RECORDS)"},
      // Browse Edit, all fields.
      {Damage::TableCutShort, "EB{Enter}", "LIST.DBF", "The database was closed.",
       "\\<no database open>"},
      {Damage::TableCutShort, "FC{Down}{Down}{Enter}OUT{Enter}Y", "LIST.DBF",
       "The database was closed.", "\\<no database open>"},
  };
  const tl::MenuCommand viewFiles = tl::command(23);
  tl::command(23).run = cutTable;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SCOPED_TRACE(int(c.damage));
    tltest::TempDir dir;
    gCutFile = dir.file("LIST.DBF");
    tltest::ProgramOptions o;
    o.workDir = dir.path();
    // Two runs over the same damage: one stops at the notice, the other
    // presses OK.
    for (const char* ok : {"", "{Enter}"}) {
      SCOPED_TRACE(ok);
      writeList(dir);
      damage(dir, c.damage);
      std::string table = dir.read("LIST.DBF"), memo = dir.read("LIST.DBT");
      if (c.damage == Damage::TableCutShort) table.resize(kHeader + kRecord);
      ProgramRun run(opened(c.damage) + c.keys + ok, o);
      ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
      const std::string screen = run.shownText();
      if (*ok == 0) {
        EXPECT_NE(screen.find(std::string(c.file) + " is damaged: the command was stopped."),
                  std::string::npos)
            << screen;
        EXPECT_NE(screen.find(c.second), std::string::npos) << screen;
        // The handler's line on the top row names the damaged file.
        EXPECT_EQ(screen.find(std::string(", ") +
                              (c.damage == Damage::TableCutShort ? "corruption detected "
                                                                 : "memo file corrupted ") +
                              c.file),
                  screen.find(','))
            << screen;
      } else {
        // Back in the menu, its bar on the top row again.
        EXPECT_EQ(screen.rfind("  File  Index  Edit  Reports  Utilities", 0), 0u) << screen;
        EXPECT_NE(screen.find(c.panel), std::string::npos) << screen;
      }
      // Nothing written: no copy, no scratch file, the damaged files as
      // they were.
      for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.rfind("OUT.", 0) != 0 && name.rfind("~TL", 0) != 0) << name;
      }
      EXPECT_EQ(dir.read("LIST.DBF"), table);
      EXPECT_EQ(dir.read("LIST.DBT"), memo);
    }
  }
  tl::command(23) = viewFiles;
}

}  // namespace
