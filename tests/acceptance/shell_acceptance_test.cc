// The whole program, headless: first start, restart with a settings file,
// the menu's Esc and Exit, the dispatch guard, the error handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/app_state.h"
#include "app/notices.h"
#include "app/settings.h"
#include "app/status.h"
#include "shell/shell.h"
#include "support/program.h"
#include "ui/box.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/expr/evaluator.h"
#include "xbase/memfile.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"

namespace {

using tltest::ProgramOptions;
using tltest::ProgramRun;
using End = ProgramRun::End;
using xbase::Value;

ProgramOptions inDir(const std::string& dir) {
  ProgramOptions o;
  o.workDir = dir;
  return o;
}

// The first key dismisses the splash screen.
constexpr const char* kSplash = "{Enter}";

bool screenHas(const ProgramRun& run, const std::string& text) {
  return run.text().find(text) != std::string::npos;
}

std::string varText(ProgramRun& run, const char* name) {
  const Value* v = run.rt().vars->find(name);
  if (!v) return "<undefined>";
  if (v->isLogic()) return v->logic() ? ".T." : ".F.";
  return v->isChar() ? v->str() : "<other>";
}

TEST(FirstStart, EmptyDirectoryGetsTablesDefaultsAndThePanel) {
  ProgramRun run(kSplash);
  ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
  for (const char* f : {"FILETYPE.TLF", "FILETYPE.NDF", "BCODE.TLF", "BCODE.NDF"})
    EXPECT_TRUE(run.hasFile(f)) << f;
  // Both tables are closed again, so their editors can open them for writing.
  for (int area = 1; area <= 10; ++area) EXPECT_FALSE(run.rt().areas->area(area).used()) << area;
  EXPECT_FALSE(run.hasFile("COLORS.MEM"));  // only commands 24 and 27 write it

  EXPECT_EQ(run.line(22), "   " + tl::panelPath(run.rt()) + "\\<no database open>");
  EXPECT_EQ(run.at(10, 18, 44), "TOLLERY PROFESSIONAL - BBS/Offline Librarian");
  EXPECT_EQ(run.at(0, 1, 6), " File ");
  EXPECT_EQ(run.at(0, 73, 6), " Quit ");
  EXPECT_EQ(run.at(1, 0, 3), "▓▓▓");
  EXPECT_EQ(run.attr(1, 0), 0x1F);  // W+/B desktop

  // Default colours of a colour display; no speed, no extensions yet.
  EXPECT_EQ(varText(run, "C_NORMCOL"), "W/B,GR+/R,,,W/N");
  EXPECT_EQ(varText(run, "C_RATE"), ".F.");
  EXPECT_EQ(varText(run, "C_EXT"), ".F.");
  EXPECT_EQ(varText(run, "C_CAT"), ".F.");
  EXPECT_EQ(varText(run, "C_BBS"), "");
  EXPECT_EQ(varText(run, "QUERY_EXP"), "");
  EXPECT_FALSE(run.app().isFOpen);
  EXPECT_EQ(run.app().ndxOrder, 1);
}

TEST(FirstStart, MonochromeTerminalGetsTheMonochromeScheme) {
  ProgramOptions o;
  o.colour = false;
  ProgramRun run(kSplash, o);
  EXPECT_EQ(varText(run, "C_NORMCOL"), "w/n,n/w,,,+w/n");
  EXPECT_EQ(run.rt().vars->find("C_SHADATT")->num(), 8);
  EXPECT_FALSE(run.rt().eval->eval("ISCOLOR()").logic());
}

TEST(FirstStart, ExistingTableWithoutIndexIsLeftAlone) {
  tltest::TempDir dir;
  { ProgramRun first(kSplash, inDir(dir.path())); }
  std::filesystem::remove(dir.file("FILETYPE.NDF"));
  std::string table = dir.read("FILETYPE.TLF");
  { ProgramRun second(kSplash, inDir(dir.path())); }
  EXPECT_FALSE(dir.has("FILETYPE.NDF"));
  EXPECT_EQ(dir.read("FILETYPE.TLF"), table);
}

TEST(Restart, SettingsFileKeepsRateExtensionsAndCategoryButNotTheBbsCode) {
  tltest::TempDir dir;
  {
    // What commands 24 and 27 and a load leave behind.
    tltest::Session s(tltest::SessionOptions(tl::installShell, {}, dir.path()));
    tl::initSup(s.rt());
    xbase::MemVars& v = *s.rt().vars;
    v.declarePublic("C_RATE") = Value::chr("9600");
    v.declarePublic("C_EXT") = Value::chr(" ZIP ZIP.ZIP  ARC ARC.ARC ");
    v.declarePublic("C_CAT") = Value::chr("UTILITIES      ");
    v.declarePublic("C_BBS") = Value::chr("XB");
    v.assign("C_POPCOL", Value::chr("W/R,N/W,,,W/N"));
    tl::saveSettings(s.rt());
  }
  ProgramRun run(kSplash, inDir(dir.path()));
  ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
  EXPECT_EQ(varText(run, "C_RATE"), "9600");
  EXPECT_EQ(varText(run, "C_EXT"), " ZIP ZIP.ZIP  ARC ARC.ARC ");
  EXPECT_EQ(varText(run, "C_CAT"), "UTILITIES      ");
  EXPECT_EQ(varText(run, "C_BBS"), "");
  EXPECT_EQ(varText(run, "C_POPCOL"), "W/R,N/W,,,W/N");  // the file's colours
  // INITSUP has not run yet in this run: it runs at the first tool call.
  EXPECT_EQ(run.rt().vars->find("_TOOLFUNC"), nullptr);
}

TEST(Menu, EscOnTheBarOrInAPullDownComesBackToFile) {
  for (const char* keys :
       {"{Right}{Right}{Esc}", "{Right}{Enter}{Esc}", "u{Down}{Esc}", "q{Esc}{Esc}"}) {
    ProgramRun run(std::string(kSplash) + keys);
    SCOPED_TRACE(keys);
    ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
    EXPECT_EQ(run.attr(0, 3), 0x4F) << "File highlighted (W+/R)";
    EXPECT_EQ(run.attr(0, 9), 0x70) << "Index in the bar colour (N/W)";
    EXPECT_EQ(run.at(2, 2, 3), "▓▓▓") << "no pull-down open";
  }
}

TEST(Exit, YesOrEnterEndsTheProgramAfterTheClosingBox) {
  for (const char* answer : {"Y", "{Enter}"}) {
    ProgramOptions o;
    o.files["S_R_FL.999"] = "scratch";
    ProgramRun run(std::string(kSplash) + "qx" + answer + "{Enter}", o);
    SCOPED_TRACE(answer);
    EXPECT_EQ(run.end(), End::Exit) << run.text();
    EXPECT_FALSE(run.hasFile("S_R_FL.999"));
    EXPECT_EQ(run.line(12), "");  // the screen was cleared on the way out
  }
}

TEST(Exit, NoOrEscReopensTheQuitPullDown) {
  for (const char* answer : {"N", "{Esc}", "{Right}{Enter}"}) {
    ProgramRun run(std::string(kSplash) + "qx" + answer);
    SCOPED_TRACE(answer);
    ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
    EXPECT_FALSE(screenHas(run, "Exit Program to DOS?"));
    EXPECT_EQ(run.at(2, 64, 14), " Exit Tollery ") << run.text();
    EXPECT_EQ(run.at(1, 63, 1), "┌");
    EXPECT_EQ(run.at(1, 78, 1), "┐");
  }
}

TEST(Dispatch, CommandsThatNeedADatabaseAreRefused) {
  // (Reindex), Browse Edit, Query Builder, Want Lists Builder: all refused.
  for (const char* keys : {"ir", "eb", "rq", "uw"}) {
    ProgramRun run(std::string(kSplash) + keys);
    SCOPED_TRACE(keys);
    ASSERT_EQ(run.end(), End::ScriptExhausted);
    EXPECT_TRUE(screenHas(run, "Need A DBf Open For This Option")) << run.text();
  }
}

TEST(ErrorHandlers, OpenErrorAtStartAsksRetryAndNEndsWithTheMessage) {
  // A directory in the way of the category index: it cannot be created.
  tltest::TempDir dir;
  std::filesystem::create_directory(dir.file("FILETYPE.NDF"));
  ProgramRun run(std::string(kSplash) + "xYN", inDir(dir.path()));
  ASSERT_EQ(run.end(), End::ProgramEnd) << run.text();
  // The index the program asked for is named (under the path it was tried
  // with), not the scratch file it is built in, then the DOS code.
  EXPECT_EQ(run.endMessage(), "Proc TL5 line 5, open error FILETYPE.NDF (5)");
  EXPECT_EQ(run.line(0).rfind(run.endMessage().substr(0, 40), 0), 0u) << run.text();
  EXPECT_EQ(run.at(0, 65, 12), "Retry? (Y/N)");
  EXPECT_EQ(run.host().headlessBackend()->remaining(), 0u);  // x ignored, Y retried, N ended
}

}  // namespace

namespace {

// The names of the records of a memory-variable file, in file order.
std::vector<std::string> memNames(const std::string& bytes) {
  std::vector<std::string> names;
  size_t p = 0;
  while (bytes.size() - p >= 32) {
    names.emplace_back(bytes.c_str() + p);
    char type = static_cast<char>(static_cast<unsigned char>(bytes[p + 11]) & 0x7F);
    size_t len = type == 'C' ? static_cast<unsigned char>(bytes[p + 16]) +
                                   256 * static_cast<unsigned char>(bytes[p + 17])
                 : type == 'L' ? 1
                               : 8;
    p += 32 + len;
  }
  return names;
}

TEST(Settings, BaudRateIsSavedWithTheColoursAndKeptAtTheNextStart) {
  tltest::TempDir dir;
  {
    // Utilities, Set Baud Rate, the third speed; the menu comes back on
    // that item: Esc to the bar, then Exit.
    ProgramRun run(std::string(kSplash) + "us{Down}{Down}{Enter}{Esc}qxY{Enter}",
                   inDir(dir.path()));
    ASSERT_EQ(run.end(), End::Exit) << run.text();
  }
  ASSERT_TRUE(dir.has("COLORS.MEM"));
  const std::string bytes = dir.read("COLORS.MEM");
  EXPECT_EQ(bytes.back(), '\x1A');
  std::vector<std::string> names = memNames(bytes);
  for (const char* n : {"C_NORMCOL", "C_NORMMENU", "C_POPCOL", "C_POPMENU", "C_FRAME", "C_SHADATT",
                        "C_SHADPOS", "C_XPLODE", "C_RATE", "C_BBS", "C_CAT", "C_EXT"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  EXPECT_NE(bytes.find(std::string("9600\0", 5)), std::string::npos);

  ProgramRun second(kSplash, inDir(dir.path()));
  EXPECT_EQ(varText(second, "C_RATE"), "9600");
  EXPECT_EQ(varText(second, "C_NORMCOL"), "W/B,GR+/R,,,W/N");
  EXPECT_EQ(varText(second, "C_CAT"), ".F.");
}

// COLORS.MEM that exists but cannot be opened (mode 000 for a user) goes to
// the open-error handler with its retry, as any file that cannot be opened:
// N ends the program, Y reads it again. It is never taken as "no file" (the
// next save would write over the user's colours and extensions).
class SettingsUnreadableEnv : public xbase::FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  int refusals = 1000;  // opens of COLORS.MEM refused before one succeeds
  xbase::Result<std::unique_ptr<xbase::File>> open(const std::string& path,
                                                   xbase::OpenMode mode) override {
    if (refusals > 0 && path.size() >= 10 && path.substr(path.size() - 10) == "COLORS.MEM") {
      --refusals;
      return xbase::Status::accessDenied(path);
    }
    return FaultEnv::open(path, mode);
  }
};

TEST(Settings, AnUnreadableSettingsFileAsksForARetryAndIsNeverOverwritten) {
  tltest::TempDir dir;
  {
    ProgramRun first(std::string(kSplash) + "us{Down}{Down}{Enter}{Esc}qxY{Enter}",
                     inDir(dir.path()));
    ASSERT_EQ(first.end(), End::Exit) << first.text();
  }
  const std::string held = dir.read("COLORS.MEM");
  ASSERT_NE(held.find(std::string("9600\0", 5)), std::string::npos);
  {
    auto posix = xbase::newPosixEnv();
    SettingsUnreadableEnv env(posix.get());
    ProgramOptions o = inDir(dir.path());
    o.env = &env;
    ProgramRun run("N", o);
    ASSERT_EQ(run.end(), End::ProgramEnd) << run.text();
    EXPECT_EQ(run.endMessage(), "Proc TL5 line 2, open error COLORS.MEM (5)");
  }
  EXPECT_EQ(dir.read("COLORS.MEM"), held);
  {
    auto posix = xbase::newPosixEnv();
    SettingsUnreadableEnv env(posix.get());
    env.refusals = 1;
    ProgramOptions o = inDir(dir.path());
    o.env = &env;
    ProgramRun run("Y" + std::string(kSplash), o);
    EXPECT_EQ(varText(run, "C_RATE"), "9600") << run.text();
    EXPECT_EQ(varText(run, "C_NORMCOL"), "W/B,GR+/R,,,W/N");
  }
  EXPECT_EQ(dir.read("COLORS.MEM"), held);
}

// A monochrome scheme chosen because the terminal shows no colour (NO_COLOR,
// TERM=dumb) is not saved as the user's: a later start on a colour terminal
// gets colours again.
TEST(Settings, AMonochromeSchemeOfTheTerminalIsNotSaved) {
  tltest::TempDir dir;
  {
    ProgramOptions o = inDir(dir.path());
    o.colour = false;
    ProgramRun run(std::string(kSplash) + "us{Down}{Down}{Enter}{Esc}qxY{Enter}", o);
    ASSERT_EQ(run.end(), End::Exit) << run.text();
    EXPECT_EQ(varText(run, "C_NORMCOL"), "w/n,n/w,,,+w/n");  // the run itself is monochrome
  }
  const std::string bytes = dir.read("COLORS.MEM");
  EXPECT_NE(bytes.find(std::string("9600\0", 5)), std::string::npos);
  EXPECT_EQ(bytes.find("w/n,n/w"), std::string::npos);
  ProgramRun second(kSplash, inDir(dir.path()));
  EXPECT_EQ(varText(second, "C_NORMCOL"), "W/B,GR+/R,,,W/N");
  EXPECT_EQ(varText(second, "C_RATE"), "9600");
}

TEST(Dispatch, CommandsWithoutADatabaseRun) {
  // Open Database in an empty directory says there is nothing to open.
  ProgramRun run(std::string(kSplash) + "fo");
  ASSERT_EQ(run.end(), End::ScriptExhausted);
  EXPECT_TRUE(screenHas(run, "No Database Found In Directory Or None Yet Created.")) << run.text();
}

}  // namespace

namespace {

TEST(ErrorHandlers, DamagedTableAtOpenFailsAndTheProgramGoesOn) {
  // A table header whose record count cannot be true for the file's size,
  // beside a sound table GOOD.
  const std::string bad =
      std::string("\x03\x5e\x01\x01\xff\xff\xff\x7f\x41\x00", 10) + std::string(40, 'x');
  struct Case {
    const char* keys;  // after the splash; BAD is first in the pick list
    const char* shows;
    const char* panel;
  } cases[] = {
      // File, Open Database, BAD: the handler's message and its question.
      {"fo{Enter}", "Retry? (Y/N)", "\\<no database open>"},
      // Y tries again, N gives up: the open fails with its message.
      {"fo{Enter}YN", "File Could Not Be Accessed! File Is Corrupt Or The", "\\<no database open>"},
      // OK: back in the menu, nothing open.
      {"fo{Enter}N{Enter}", "Open an existing Tollery database", "\\<no database open>"},
      // GOOD first, then BAD: GOOD is open again.
      {"fo{Down}{Enter}{Esc}fo{Enter}N{Enter}", "Open an existing Tollery database",
       "\\GOOD (3 RECORDS)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    tltest::TempDir dir;
    dir.write("BAD.DBF", bad);
    tltest::writeTableFile(dir.file("GOOD.DBF"), {{"FNAME", 'C', 12, 0}}, 3,
                           [](uint32_t r, char* rec) {
                             std::memcpy(rec + 1, ("G" + std::to_string(r) + ".ZIP").c_str(), 6);
                           });
    ProgramRun run(std::string(kSplash) + c.keys, inDir(dir.path()));
    ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
    EXPECT_TRUE(screenHas(run, c.shows)) << run.text();
    EXPECT_NE(run.line(22).find(c.panel), std::string::npos) << run.text();
    EXPECT_EQ(run.fileBytes("BAD.DBF"), bad);
  }
}

}  // namespace

namespace {

// Writes a settings file as a hand edit or an earlier run left it.
void writeSettings(const tltest::TempDir& dir,
                   const std::vector<std::pair<const char*, Value>>& vars) {
  tltest::Session s(tltest::SessionOptions(tl::installShell, {}, dir.path()));
  for (const auto& [name, value] : vars) s.rt().vars->declarePublic(name) = value;
  tl::saveSettings(s.rt());
}

TEST(Settings, FirstToolCallReloadsOnColourAndReplacesColoursOnMonochrome) {
  tltest::TempDir dir;
  writeSettings(dir, {{"C_NORMCOL", Value::chr("GR/N,W/R,,,W/N")}, {"C_RATE", Value::chr("2400")}});
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "mono");
    ProgramOptions o = inDir(dir.path());
    o.colour = colour;
    ProgramRun run(kSplash, o);
    ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
    // Start-up loaded the file's colours on either display.
    EXPECT_EQ(varText(run, "C_NORMCOL"), "GR/N,W/R,,,W/N");
    xbase::MemVars& v = *run.rt().vars;
    v.assign("QUERY_EXP", Value::chr("(SIZE>\"1000\")"));
    v.assign("C_RATE", Value::chr("9600"));

    // A tool's box is the first tool call of the run.
    tl::makeBox(run.rt(), 5, 5, 10, 30, std::string("N/W"), 0);
    EXPECT_EQ(varText(run, "QUERY_EXP"), "");
    EXPECT_EQ(varText(run, "C_RATE"), colour ? "2400" : "9600");
    EXPECT_EQ(varText(run, "C_NORMCOL"), colour ? "GR/N,W/R,,,W/N" : "w/n,n/w,,,+w/n");
    EXPECT_EQ(varText(run, "_TOOLFUNC"), "PROFESSIONAL VERSION 2.0");
  }
}

TEST(Settings, HandEditedFileWithImpossibleValuesStartsWithTheDefaults) {
  tltest::TempDir dir;
  writeSettings(dir, {{"C_NORMCOL", Value::num(3)},
                      {"C_NORMMENU", Value::logic(true)},
                      {"C_SHADATT", Value::num(1e300)},
                      {"C_SHADPOS", Value::num(-4)}});
  ProgramRun run(kSplash, inDir(dir.path()));
  ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
  EXPECT_EQ(run.at(10, 18, 44), "TOLLERY PROFESSIONAL - BBS/Offline Librarian");
  EXPECT_EQ(run.attr(10, 18), 0x97);  // w/b+ after C_NORMCOL
  EXPECT_EQ(run.attr(14, 30), 0x07);  // the title box's shadow in the default attribute

  tl::initSup(run.rt());
  EXPECT_EQ(varText(run, "C_NORMCOL"), "W/B,GR+/R,,,W/N");
  EXPECT_EQ(varText(run, "C_NORMMENU"), "W/B,N/R,,,W/N");
  EXPECT_EQ(run.rt().vars->find("C_SHADATT")->num(), 7);
  EXPECT_EQ(run.rt().vars->find("C_SHADPOS")->num(), 1);
}

// A file that also sets _TOOLFUNC skips the colour set-up: the numbers are
// checked all the same.
TEST(Settings, ImpossibleShadowNumbersBesideToolFuncAreCheckedToo) {
  tltest::TempDir dir;
  {
    tltest::Session s(tltest::SessionOptions(nullptr, {}, dir.path()));
    xbase::MemVars& v = *s.rt().vars;
    v.declarePublic("_TOOLFUNC") = Value::chr("PROFESSIONAL VERSION 2.0");
    v.declarePublic("C_SHADATT") = Value::num(1e300);
    v.declarePublic("C_SHADPOS") = Value::num(-1e300);
    xbase::saveMemFile(s.rt(), "COLORS.MEM", "*");
  }
  ProgramRun run(kSplash, inDir(dir.path()));
  ASSERT_EQ(run.end(), End::ScriptExhausted) << run.text();
  EXPECT_EQ(run.rt().vars->find("C_SHADATT")->num(), 7);
  EXPECT_EQ(run.rt().vars->find("C_SHADPOS")->num(), 1);
  run.rt().vars->declarePublic("C_SHADATT") = Value::num(1e300);
  const tl::BoxScheme s = tl::boxScheme(run.rt());
  EXPECT_EQ(s.shadowAttr, 7);
  EXPECT_EQ(s.shadowPos, 1);
}

}  // namespace
