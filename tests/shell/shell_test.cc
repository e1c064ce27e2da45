// The shell's small procedures: PACKIT, CNTR, WAITON, SAYAT and the status
// panel.
#include "shell/shell.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_state.h"
#include "app/notices.h"
#include "app/status.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/registry.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/keys.h"
#include "xbase/screen/screen.h"

namespace {

// The command folders (lists, import ...) call INFOS with one text directly.
void infosAsACommandFolderCalls(xbase::Runtime& rt, const char* text) {
  tl::infos(rt, std::string(text));
}

using xbase::Value;

struct Fixture {
  xbase::Runtime& rt() { return session.rt(); }
  xbase::Screen& scr() { return *rt().screen; }
  std::string line(int row) {
    std::string s = scr().rowText(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // A list table with n records in area 1, as Open Database leaves it.
  void openTable(const std::string& name, int n, bool withIndex) {
    xbase::WorkAreas& a = *rt().areas;
    a.create(name + ".DBF", {{"FNAME", 'C', 12, 0}, {"DT", 'C', 5, 0}});
    a.use(name);
    for (int i = 0; i < n; ++i) {
      a.current().appendBlank();
      a.current().put("FNAME", Value::chr("F" + std::to_string(i) + ".ZIP"));
    }
    app.isFOpen = true;
    app.dbfName = name;
    if (withIndex) {
      app.tlAcNdx[0] = name + ".NTX";
      app.ndxString = name + ".NTX ";
      app.ndxOrder = 1;
    }
  }
  tltest::Session session{tltest::SessionOptions(tl::installShell)};
  xbase::Host* host = &session.host();
  tl::AppState& app = session.app;
};

TEST(Packit, CountsAndStopsFromTheTwelfthCall) {
  Fixture f;
  for (int i = 1; i <= 11; ++i) EXPECT_GT(tl::packit(f.rt()), 0) << "call " << i;
  EXPECT_EQ(tl::packit(f.rt()), 0);
  EXPECT_EQ(tl::packit(f.rt()), 0);
}

TEST(Cntr, ColumnsAndWriting) {
  Fixture f;
  xbase::Runtime& rt = f.rt();
  EXPECT_EQ(tl::cntr(rt, Value::chr("abcd")), 38);
  EXPECT_EQ(tl::cntr(rt, Value::chr("abc")), 38);  // (80 - 3) / 2, fraction dropped
  EXPECT_EQ(tl::cntr(rt, Value::chr(std::string(90, 'x'))), 0);
  EXPECT_EQ(tl::cntr(rt, Value::num(5)), 0);  // a row without a text
  EXPECT_EQ(tl::cntr(rt, Value::logic(true), Value::chr("x")), 0);
  EXPECT_EQ(f.line(3), "");  // nothing was written so far

  f.scr().setColor("W/N");
  EXPECT_EQ(tl::cntr(rt, Value::num(3), Value::chr("Hello"), Value::chr("GR+/B"), 3), 37);
  EXPECT_EQ(f.line(3), std::string(37, ' ') + "Hello");
  EXPECT_EQ(f.scr().cell(3, 37).attr, 0x1E);  // the third argument's colour
  EXPECT_EQ(f.scr().color().substr(0, 3), "W/N");
  EXPECT_TRUE(f.scr().cursorOn());

  // A third argument that is not a colour, or one too many arguments: the
  // current colour.
  EXPECT_EQ(tl::cntr(rt, Value::num(4), Value::chr("Hi"), Value::chr("GR+B"), 3), 39);
  EXPECT_EQ(f.scr().cell(4, 39).attr, 0x07);
  EXPECT_EQ(tl::cntr(rt, Value::num(5), Value::chr("Hi"), Value::chr("GR+/B"), 4), 39);
  EXPECT_EQ(f.scr().cell(5, 39).attr, 0x07);
}

TEST(WaitOn, LabelStaysSteadyTheRestBlinks) {
  Fixture f;
  f.scr().setColor("W/N");
  f.scr().say(23, 40, "older text here");
  tl::waitOn(f.rt(), "Deleting Marked In: SALES");
  EXPECT_EQ(f.line(23), "   Deleting Marked In: SALES");
  EXPECT_EQ(f.scr().cell(23, 3).attr, 0x1E);   // gr+/b
  EXPECT_EQ(f.scr().cell(23, 21).attr, 0x1E);  // the colon
  EXPECT_EQ(f.scr().cell(23, 22).attr, 0x9E);  // GR*+/B: blinking
  EXPECT_EQ(f.scr().cell(23, 24).attr, 0x9E);
  EXPECT_FALSE(f.scr().cursorOn());
  EXPECT_EQ(f.scr().color().substr(0, 3), "W/N");

  tl::waitOn(f.rt(), "CREATING TAG DATA FILE");
  EXPECT_EQ(f.line(23), "   CREATING TAG DATA FILE");
  EXPECT_EQ(f.scr().cell(23, 3).attr, 0x9E);  // no colon: all of it blinks

  tl::waitOff(f.rt());
  EXPECT_TRUE(f.scr().cursorOn());
  EXPECT_EQ(f.line(23), "   CREATING TAG DATA FILE");  // the notice stays
}

TEST(SayAt, WritesInItsColourAndRestoresTheCurrentOne) {
  Fixture f;
  f.scr().setColor("W/N,N/W");
  std::string before = f.scr().color();
  tl::sayAt(f.rt(), 23, 3, "GR/B", "INDEXING");
  EXPECT_EQ(f.line(23), "   INDEXING");
  EXPECT_EQ(f.scr().cell(23, 3).attr, 0x16);
  EXPECT_EQ(f.scr().color(), before);
}

TEST(Stats, PanelWithoutDatabase) {
  Fixture f;
  f.scr().say(23, 10, "left over");
  f.scr().say(24, 50, "left over");
  tl::stats(f.rt());
  EXPECT_EQ(f.line(22), "   " + tl::panelPath(f.rt()) + "\\<no database open>");
  EXPECT_EQ(f.line(21), "");
  EXPECT_EQ(f.line(23), "");
  EXPECT_EQ(f.line(24), "");
  EXPECT_EQ(f.scr().cell(21, 0).attr, 0x9E);  // GR+/b+
}

TEST(Stats, PanelWithDatabase) {
  struct Case {
    int records;
    bool index;
    const char* recordText;
  } cases[] = {{3, true, "3 RECORDS"}, {0, true, " NO RECORDS"}, {1, false, "1 RECORDS"}};
  for (const Case& c : cases) {
    Fixture f;
    f.openTable("SALES", c.records, c.index);
    tl::stats(f.rt());
    EXPECT_EQ(f.line(22), "   " + tl::panelPath(f.rt()) + "\\SALES (" + c.recordText + ")");
    if (c.index) {
      EXPECT_EQ(f.line(23), "   Indices: SALES.NTX");
      EXPECT_EQ(f.line(24), "   Controlling index -  SALES.NTX");
    } else {
      EXPECT_EQ(f.line(23), "");
      EXPECT_EQ(f.line(24), "");
    }
  }
}

TEST(Stats, DatabaseNameInUtf8ShowsInItsOwnLetters) {
  // A table whose name on disk is UTF-8 ("CAFé") shows as those letters,
  // not as the code page 437 glyphs of its bytes.
  Fixture f;
  f.openTable("CAF\xC3\xA9", 2, false);
  tl::stats(f.rt());
  EXPECT_NE(f.line(22).find("\\CAF\xC3\xA9 (2 RECORDS)"), std::string::npos) << f.line(22);
}

TEST(Stats, IndexNamesInUtf8ShowInTheirOwnLetters) {
  Fixture f;
  f.openTable("\xC3\x84rger", 1, true);  // "Ärger", its index "Ärger.NTX"
  f.app.tlAcNdx[1] = "ASCII.NTX";
  f.app.ndxString = "\xC3\x84rger.NTX ASCII.NTX ";
  tl::stats(f.rt());
  EXPECT_EQ(f.line(23), "   Indices: \xC3\x84rger.NTX ASCII.NTX");
  EXPECT_EQ(f.line(24), "   Controlling index -  \xC3\x84rger.NTX");
}

TEST(Stats, PathOfTheWorkingDirectory) {
  Fixture f;
  std::string dir = f.rt().env->currentDir();  // "/tmp/tollery-abc"
  std::string expect = "C:";
  for (char ch : dir) expect += ch == '/' ? '\\' : ch;
  EXPECT_EQ(tl::panelPath(f.rt()), expect);
}

TEST(Stats, PathInTheRootAndInADirectoryWithAccents) {
  {
    // The root: nothing between the drive's backslash and the one before
    // the name. Only read there.
    tltest::Session session(tltest::SessionOptions(tl::installShell, {}, "/"));
    xbase::Host* host = &session.host();
    tl::AppState& app = session.app;
    app.isFOpen = true;
    app.dbfName = "SALES";
    tl::stats(host->rt());
    std::string row = host->rt().screen->rowText(22);
    EXPECT_EQ(row.substr(0, 26), "   C:\\\\SALES ( NO RECORDS)") << row;
  }
  {
    // A directory name in UTF-8 shows as the same letters on the screen.
    std::string base =
        std::filesystem::temp_directory_path().string() + "/tollery-J\xC3\xB6rg-test";
    std::filesystem::create_directory(base);
    {
      tltest::Session session(tltest::SessionOptions(tl::installShell, {}, base));
      xbase::Host* host = &session.host();
      tl::stats(host->rt());
      std::string shown = host->rt().screen->rowText(22);  // UTF-8
      EXPECT_NE(shown.find("\\tollery-J\xC3\xB6rg-test\\<no database open>"), std::string::npos)
          << shown;
    }
    std::filesystem::remove_all(base);
  }
}

TEST(Stats, DeepDirectoryKeepsTheNameAndCountInView) {
  // A path longer than the row gives up the middle of the directory, never
  // the database name or its record count.
  std::string base = std::filesystem::temp_directory_path().string() + "/tollery-deep-" +
                     std::string(40, 'a') + "/" + std::string(40, 'b');
  std::filesystem::create_directories(base);
  {
    tltest::Session session(tltest::SessionOptions(tl::installShell, {}, base));
    xbase::Host* host = &session.host();
    tl::AppState& app = session.app;
    tl::stats(host->rt());
    std::string row = host->rt().screen->rowText(22);
    EXPECT_EQ(row.substr(0, 9), "   C:\\...") << row;
    EXPECT_NE(row.find(std::string(40, 'b') + "\\<no database open>"), std::string::npos) << row;
    app.isFOpen = true;
    app.dbfName = "LIBERTY";
    tl::stats(host->rt());
    row = host->rt().screen->rowText(22);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    EXPECT_EQ(row.size(), 80u);
    EXPECT_EQ(row.substr(row.size() - 24), "bb\\LIBERTY ( NO RECORDS)") << row;
  }
  std::filesystem::remove_all(std::filesystem::temp_directory_path().string() + "/tollery-deep-" +
                              std::string(40, 'a'));
}

}  // namespace

namespace {

std::string shownRow(xbase::HeadlessBackend& b, int row) {
  std::string bytes;
  for (int c = 0; c < xbase::Screen::Cols; ++c)
    bytes += static_cast<char>(b.shown()[row * xbase::Screen::Cols + c].ch);
  return xbase::fromCp437(bytes);
}

TEST(Splash, ShownForFiveSecondsOrUntilAKey) {
  {
    Fixture f;
    double t0 = f.rt().clock->monotonic();
    EXPECT_TRUE(tl::scrLogo(f.rt()));
    EXPECT_GE(f.rt().clock->monotonic() - t0, 5.0);
    // What the terminal showed while the splash waited.
    xbase::HeadlessBackend& b = *f.host->headlessBackend();
    EXPECT_EQ(shownRow(b, 23).substr(36, 12), "Professional");
    EXPECT_EQ(b.shown()[23 * 80 + 36].attr, 0xF4);  // R*/W+
    EXPECT_NE(shownRow(b, 4).find("██"), std::string::npos);
    // Afterwards the screen is cleared in W/B.
    EXPECT_EQ(f.line(23), "");
    EXPECT_EQ(f.scr().cell(23, 36).attr, 0x17);
  }
  {
    Fixture f;
    f.host->feed("x");
    double t0 = f.rt().clock->monotonic();
    tl::scrLogo(f.rt());
    EXPECT_LT(f.rt().clock->monotonic() - t0, 5.0);
    EXPECT_EQ(f.host->headlessBackend()->remaining(), 0u);  // the key was consumed
    EXPECT_FALSE(tl::bye(f.rt()));
  }
}

// INFOS: a text shows between two empty lines (box rows 8-14); a list shows
// one line per element, a list of one too (box rows 9-13). The command
// folders' single text goes the text way.
TEST(Infos, TextAndListForms) {
  struct Case {
    const char* how;
    int top, bottom;
  } cases[] = {{"text", 8, 14}, {"list", 9, 13}, {"app text", 8, 14}};
  for (const Case& c : cases) {
    Fixture f;
    std::vector<std::string> top, bottom, text;
    f.rt().keys->setKey(xbase::key::F10, [&](int, const xbase::WaitPlace&) {
      top.push_back(f.line(c.top));
      bottom.push_back(f.line(c.bottom));
      text.push_back(f.line(10));
    });
    f.host->feed("{F10}{Enter}");
    const std::string how = c.how;
    if (how == "text") tl::infos(f.rt(), std::string("Only Line"));
    else if (how == "list") tl::infos(f.rt(), std::vector<std::string>{"Only Line"});
    else infosAsACommandFolderCalls(f.rt(), "Only Line");
    ASSERT_EQ(top.size(), 1u) << how;
    EXPECT_NE(top[0].find("┌"), std::string::npos) << how << ": " << top[0];
    EXPECT_NE(bottom[0].find("└"), std::string::npos) << how << ": " << bottom[0];
    EXPECT_NE(text[0].find("Only Line"), std::string::npos) << how;
  }
}

TEST(Bye, LastKeyWasEsc) {
  Fixture f;
  f.host->feed("{Esc}a");
  f.rt().keys->inkey(0.0);
  EXPECT_TRUE(tl::bye(f.rt()));
  f.rt().keys->inkey(0.0);
  EXPECT_FALSE(tl::bye(f.rt()));
}

}  // namespace

namespace {

// Start-up registers the functions of every folder for expression texts: the
// widgets', the settings', the load's and the tools'.
TEST(InstallShell, RegistersTheFunctionsOfEveryFolder) {
  Fixture f;
  for (const char* name : {"ISCOLOR", "INITSUP", "SETSCRSTS", "CENTER", "MESSYN", "STOD", "CALC_DT",
                           "BUILDEX", "SEARCHME", "FILEINFO"}) {
    const xbase::FunctionDef* fn = f.rt().functions->find(name);
    ASSERT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn->name, name);
  }
}

}  // namespace
