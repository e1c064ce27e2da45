/*
 * Checks the screen helpers and the functions that expression texts call. Some tests call the C++
 * helpers on the runtime of a headless terminal; others hand texts to the evaluator, so the
 * function registry is covered as well. Widgets that wait for a key are fed a script whose F10
 * adds a picture to shots, because their box is gone once they return. Variables live in the
 * fixture, so what one run() call stores is there for the next.
 */
#include "ui/helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "ui/arrays.h"
#include "ui/box.h"
#include "ui/screen_helpers.h"
#include "ui/term.h"
#include "ui/text.h"
#include "ui_fixture.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"
#include "xbase/output/output.h"

namespace tl {
namespace {

using xbase::Value;

// say() writes to the screen until the device is switched to the printer, and returns to the
// screen when it is switched back. Row 0 must therefore stay empty on the screen, while column 3
// becomes three blanks before "paper" in the print file.
TEST(ScreenHelpers, SayFollowsTheOutputDevice) {
  UiHeadless h;
  auto dir = std::filesystem::temp_directory_path() / "tl-ui-say-device";
  std::filesystem::create_directories(dir);
  std::string file = (dir / "say.prn").string();
  xbase::Output out(nullptr, nullptr);
  h.rt.out = &out;
  say(h.rt, 2, 1, "screen");
  out.setPrinter(file);
  out.setDevicePrinter(true);
  say(h.rt, 0, 3, "paper");
  out.setDevicePrinter(false);
  say(h.rt, 4, 0, "back");
  out.closeAll();
  EXPECT_EQ(h.line(2), " screen");
  EXPECT_EQ(h.line(0), "");
  EXPECT_EQ(h.line(4), "back");
  std::ifstream in(file, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "   paper");
  std::filesystem::remove_all(dir);
}

TEST(ScreenHelpers, DirectWrites) {
  UiHeadless h;
  att(h.rt, 0, 0, 24, 79, 7, '\xB1');
  std::string shade;
  for (int i = 0; i < 80; ++i) shade += "▒";
  EXPECT_EQ(h.line(0), shade);
  EXPECT_EQ(h.line(24), shade);
  EXPECT_EQ(h.attr(24, 79), 7);
  h.screen.clear();
  att(h.rt, 5, 10, 5, 9, 112);   // right < left: nothing
  att(h.rt, 6, 10, 5, 10, 112);  // bottom < top: nothing
  EXPECT_EQ(h.attr(5, 10), 7);
  att(h.rt, 5, 10, 6, 11, 0x1E);
  EXPECT_EQ(h.attr(6, 11), 0x1E);
  EXPECT_EQ(h.at(6, 11, 1), " ");  // attributes only
  // prnt() runs on past the right edge: from row 1, column 78, "AB" takes the last two cells and
  // "CD" goes on at row 2, column 0.
  prnt(h.rt, 1, 78, "ABCD", 7);
  EXPECT_EQ(h.at(1, 78, 2), "AB");
  EXPECT_EQ(h.at(2, 0, 2), "CD");
  prnt(h.rt, 3, 0, "xy");
  EXPECT_EQ(h.attr(3, 0), 0);
  h.screen.setPos(4, 4);
  cls(h.rt, 0x1F, '\xB0');
  EXPECT_EQ(h.at(12, 40, 1), "░");
  EXPECT_EQ(h.attr(12, 40), 0x1F);
  EXPECT_EQ(h.screen.row(), 4);  // direct writes leave the cursor
}

TEST(ScreenHelpers, ColourAttributesAndState) {
  UiHeadless h;
  h.screen.setColor("W/B,GR+/R,,,W/N");
  // An attribute is foreground + 16 * background: W/B is 7 + 16 * 1 = 23, and GR+/R is 6 + 8 + 16
  // * 4 = 78. The unselected colour is the fifth pair, W/N = 7.
  EXPECT_EQ(standard(h.rt), 23);
  EXPECT_EQ(enhanced(h.rt), 78);
  EXPECT_EQ(unselected(h.rt), 7);
  h.screen.setColor("w/b+,W/N+");
  // A plus after the background adds 128 instead of 8, so w/b+ is 23 + 128 = 151; lower case
  // letters count the same.
  EXPECT_EQ(standard(h.rt), 151);
  h.rt.sets.exact = true;
  EXPECT_TRUE(isExact(h.rt));
  h.screen.setCursor(xbase::CursorShape::None);
  EXPECT_FALSE(isCursor(h.rt));
  EXPECT_FALSE(isPrn(h.rt, 3));
  EXPECT_FALSE(isPrn(h.rt, 0));  // no printer attached
  EXPECT_EQ(curD(h.rt), "C");
}


TEST(ExpressionHelpers, CalledFromExpressionTexts) {
  ExprHeadless h;
  h.vars.assign("PAL", Value::chr("W/B,GR+/R,,,W/N"));
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"TAKEOUT(PAL, ',', 5)", "W/N"}, {"TAKEOUT('31:28:31:30', ':', 2)", "28"},
      {"ADDSPACE('ab', 4)", "ab  "},   {"VAR2CHAR('.F.')", ".F."},
      {"NBR2STR(12)", "12 CR"},        {"NBR2STR(-12)", "12 DB"},
  };
  for (const auto& c : cases) {
    Value v = h.run(c.expr);
    ASSERT_TRUE(v.isChar()) << c.expr;
    EXPECT_EQ(trimBoth(v.str()), trimBoth(c.want)) << c.expr;
  }
  EXPECT_TRUE(h.run("_WILDCARD('*.ZIP', 'FILE.ZIP')").logic());
  EXPECT_TRUE(h.run("_WILDCARD('*aab', 'aaab')").logic());
  EXPECT_EQ(h.run("CTRPOS('abcde', 10, 29)").num(), 17);
  EXPECT_TRUE(h.run("ISPART(3, 1, 2, 3)").logic());
  EXPECT_FALSE(h.run("ISPART(3)").logic());
  EXPECT_EQ(h.run("NBR2STR(0)").str().substr(h.run("NBR2STR(0)").str().size() - 3), " CZ");
}

// The worked examples not shown above, called the way expression texts
// call them.
TEST(ExpressionHelpers, WorkedExamplesThroughTheRegistry) {
  ExprHeadless h;
  h.vars.declareArray("ATEN", std::vector<int>{10}, true);
  // ASTORE fills elements 1 and 2 and the assignment below fills element 7, so ALENG counts 3
  // filled elements. AKOUNT then looks at elements 1 to 3 only and finds 2 ones.
  h.run("ASTORE(ATEN, 1, 1)");
  h.run("ATEN[7] := 1");
  struct Case {
    const char* colour;
    const char* expr;
    double want;
  } nums[] = {
      {"W/B,GR+/R,,,W/N", "STANDARD()", 23},
      {"w/b+,W/N+", "STANDARD()", 151},
      {"W/B,GR+/R,,,W/N", "ENHANCED()", 78},
      {"W/B,GR+/R,,,W/N", "UNSELECTED()", 7},
      {"", "ALENG(ATEN)", 3},
      {"", "AKOUNT(ATEN, 1)", 2},
      {"", "LEN(TAKEOUT('', ',', 1))", 0},
  };
  for (const auto& c : nums) {
    if (*c.colour) h.screen.setColor(c.colour);
    Value v = h.run(c.expr);
    ASSERT_TRUE(v.isNum()) << c.expr;
    EXPECT_EQ(v.num(), c.want) << c.colour << " " << c.expr;
  }
  struct Text {
    const char* expr;
    const char* want;
  } texts[] = {
      {"CENTER('abc', 8)", "  abc   "}, {"LJUST('  abc', 4)", "abc "},
      {"RJUST('  abc', 4)", " abc"},    {"RJUST('abcdef', 4)", "cdef"},
      {"TAKEOUT('a,b', '', 1)", "a,b"}, {"TAKEOUT('a,b', ',', 3)", ""},
      {"TAKEOUT('a,,b', ',', 2)", ""},
  };
  for (const auto& c : texts) EXPECT_EQ(h.run(c.expr).str(), c.want) << c.expr;
  EXPECT_FALSE(h.run("ISPRN(3)").logic());

  h.run("ATT(0, 0, 24, 79, 7, CHR(177))");
  EXPECT_EQ(h.at(24, 79, 1), "▒");
  EXPECT_EQ(h.attr(12, 40), 7);
  h.run("ATT(5, 10, 5, 9, 112)");
  EXPECT_EQ(h.attr(5, 10), 7);
  h.run("PRNT(1, 78, 'ABCD', 7)");
  EXPECT_EQ(h.at(1, 78, 2), "AB");
  EXPECT_EQ(h.at(2, 0, 2), "CD");
}

TEST(ExpressionHelpers, NamesTypesAndPictures) {
  ExprHeadless h;
  h.vars.assign("CNAME", Value::chr("ABCDEFGHIJ"));
  h.vars.assign("NSIZE", Value::num(123.45, 8, 2));
  h.vars.assign("NWHOLE", Value::num(42, 5, 0));
  h.vars.assign("LFLAG", Value::logic(false));
  h.vars.assign("DWHEN", Value::date(xbase::dayFromYmd(1994, 9, 5)));
  EXPECT_EQ(var2Char(h.rt, "LFLAG"), ".F.");
  EXPECT_EQ(var2Char(h.rt, "NSIZE"), "  123.45");
  EXPECT_EQ(var2Char(h.rt, "DWHEN"), "09/05/94");
  // The picture follows the value: a text of 10 gives S10, a number of width 8 with 2 decimals
  // gives five nines, the point and two nines, and a logical gives no picture.
  EXPECT_EQ(edGPic(h.rt, "CNAME"), "@KS10");
  EXPECT_EQ(edGPic(h.rt, "NSIZE"), "99999.99");
  EXPECT_EQ(edGPic(h.rt, "NWHOLE"), "99999");
  EXPECT_EQ(edGPic(h.rt, "LFLAG"), "");
  h.vars.assign("CLONG", Value::chr(std::string(100, 'x')));
  // The scroll width stops at 78, although the text has 100 characters.
  EXPECT_EQ(edGPic(h.rt, "CLONG"), "@KS78");

  Value names = Value::newArray(6), types = Value::newArray(6), lens = Value::newArray(6),
        decs = Value::newArray(6);
  const char* n[] = {"CNAME", "NSIZE", "LFLAG", "DWHEN", "NOSUCH", "NWHOLE*2"};
  for (int i = 0; i < 6; ++i) (*names.arr())[i] = Value::chr(n[i]);
  // fillArr() writes type, length and decimals at the index of each name. The entries are
  // evaluated as expressions, so NWHOLE*2 is typed N, while an unknown name gets U and leaves its
  // length nil.
  fillArr(h.rt, names, types, lens, decs);
  auto at = [](const Value& a, int i) { return (*a.arr())[static_cast<size_t>(i)]; };
  EXPECT_EQ(at(types, 0).str(), "C");
  EXPECT_EQ(at(lens, 0).num(), 10);
  EXPECT_EQ(at(types, 1).str(), "N");
  EXPECT_EQ(at(lens, 1).num(), 8);
  EXPECT_EQ(at(decs, 1).num(), 2);
  EXPECT_EQ(at(lens, 2).num(), 1);
  EXPECT_EQ(at(lens, 3).num(), 8);
  EXPECT_EQ(at(types, 4).str(), "U");
  EXPECT_TRUE(at(lens, 4).isNil());
  EXPECT_EQ(at(types, 5).str(), "N");
  EXPECT_EQ(at(decs, 0).num(), 0);

  EXPECT_FALSE(isLoaded(h.rt, "NOSUCHFN()"));
  EXPECT_TRUE(isLoaded(h.rt, "ALENG(0)"));  // a function of the program
}

TEST(ExpressionHelpers, GenValShowsTheMessageWhenFalse) {
  ExprHeadless h("{F10}{Enter}");
  h.vars.assign("NVAL", Value::num(5));
  EXPECT_TRUE(genVal(h.rt, "NVAL > 3", Value::chr("Too small")));
  // The picture key is still unread here: a true condition must return without showing a box or
  // waiting.
  EXPECT_TRUE(h.shots.empty());
  EXPECT_FALSE(genVal(h.rt, "NVAL > 9", Value::chr("Too small")));
  ASSERT_EQ(h.shots.size(), 1u);
  EXPECT_NE(h.shots[0].text.find("Too small"), std::string::npos);
  // As the validity condition of an input, through the registry.
  ExprHeadless e("{Enter}");
  e.vars.assign("NVAL", Value::num(5));
  EXPECT_FALSE(e.run("GENVAL('NVAL > 9', 'Too small')").logic());
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Numbers after the question place the box and a pair of texts names the choices, in either order;
// a single text is ignored and YES stays the first choice. With no position the corner is at row
// 10, column 32.
TEST(ExpressionHelpers, MessYnArgumentForms) {
  {
    ExprHeadless h;
    EXPECT_TRUE(h.run("MESSYN()").isChar());
  }
  struct Case {
    const char* call;
    int top, left;
    const char* first;
  } cases[] = {
      {"MESSYN('Sure?', 5, 20)", 5, 20, "YES"},
      {"MESSYN('Sure?', 'Keep', 'Drop')", 10, 32, "Keep"},
      {"MESSYN('Sure?', 'Keep', 'Drop', 4, 6)", 4, 6, "Keep"},
      {"MESSYN('Sure?', 3, 7, 'Keep', 'Drop')", 3, 7, "Keep"},
      {"MESSYN('Sure?', 'ignored')", 10, 32, "YES"},
  };
  for (const auto& c : cases) {
    // Each call needs a fresh terminal: F10 takes the picture and Enter picks the first choice,
    // which answers true.
    ExprHeadless h("{F10}{Enter}");
    EXPECT_TRUE(h.run(c.call).logic()) << c.call;
    ASSERT_EQ(h.shots.size(), 1u);
    EXPECT_EQ(h.shots[0].at(c.top, c.left, 1), "┌") << c.call;
    EXPECT_NE(h.shots[0].line(c.top + 2).find(c.first), std::string::npos) << c.call;
  }
}

TEST(ExpressionHelpers, ArraysPassedToHelpersChangeInPlace) {
  ExprHeadless h;
  h.vars.declareArray("ALIST", std::vector<int>{5}, true);
  h.run("ASTORE(ALIST, 'b', 'aa', 7)");
  // Each run() is a separate evaluation, so these results hold only if ASTORE and DELARRAY changed
  // ALIST itself and not a copy. BIGELEM gives 2 for 'aa' and passes over the number 7.
  EXPECT_EQ(h.run("ALENG(ALIST)").num(), 3);
  EXPECT_EQ(h.run("BIGELEM(ALIST)").num(), 2);
  EXPECT_EQ(h.run("AKOUNT(ALIST, 'b')").num(), 1);
  h.run("DELARRAY(ALIST)");
  EXPECT_EQ(h.run("ALENG(ALIST)").num(), 0);
}

}  // namespace
}  // namespace tl
