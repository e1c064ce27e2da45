#include "ui/menu.h"

#include <gtest/gtest.h>

#include "shell/commands.h"
#include "ui/ui_fixture.h"

namespace tl {
namespace {

struct MenuRun {
  int result, hopt, vopt;
};

MenuRun run(int hopt, int vopt, std::string_view script) {
  UiHeadless h(script);
  PullDownMenu m;
  menuSetup(h.rt, m);
  int r = menuPd(h.rt, m, hopt, vopt);
  EXPECT_EQ(h.remaining(), 0u) << script;
  return MenuRun{r, hopt, vopt};
}

TEST(PdmInit, GeometryOfTheProgramsMenu) {
  tltest::Headless h;
  PullDownMenu m;
  menuSetup(h.rt, m);
  struct Row {
    int width, first, last, boxLeft;
  } want[] = {
      {20, 1, 9, 1},    {17, 10, 12, 7},  {19, 13, 16, 14},
      {21, 17, 20, 20}, {20, 21, 27, 29}, {14, 28, 28, 63},
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<int>(m.itemPrompt[want[i].last - 1].size()), want[i].width) << i;
    EXPECT_EQ(m.firstItem[i], want[i].first);
    EXPECT_EQ(m.lastItem[i], want[i].last);
    EXPECT_EQ(m.boxCol[i], want[i].boxLeft);
    for (int k = want[i].first; k <= want[i].last; ++k)
      EXPECT_EQ(static_cast<int>(m.itemPrompt[k - 1].size()), want[i].width) << k;
  }
  EXPECT_EQ(m.config->helpRow, 20);
  EXPECT_EQ(m.config->patternChar, 178);
}

TEST(PdmInit, ComputesTriggersAndDefaults) {
  PullDownMenu m;
  m.barPrompt = {" Alpha ", " beta "};
  m.barCol = {0, 10};
  m.firstItem = {1, 3};
  m.itemPrompt = {" One ", " Two long ", " Three "};
  m.itemActive = {true, true, true};
  m.colours.assign(11, "N/W");
  pdmInit(m);
  EXPECT_EQ(m.barTrigger, (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(m.barTriggerPos, (std::vector<int>{2, 2}));
  EXPECT_EQ(m.itemTrigger[2], "T");
  EXPECT_EQ(m.lastItem, (std::vector<int>{2, 3}));
  EXPECT_EQ(m.itemPrompt[0], " One      ");
  ASSERT_TRUE(m.config);
  EXPECT_EQ(m.config->helpRow, 24);
  EXPECT_EQ(m.config->patternChar, 176);
  EXPECT_EQ(m.config->legend, " Enter=Select Esc=Cancel F1=Help F10=Menu ");
}

TEST(MenuPd, KeysOnTheBarAndInThePullDowns) {
  struct Case {
    int hopt, vopt;
    const char* script;
    MenuRun want;
  } cases[] = {
      // Bar: wrap, Home, End, Tab, triggers; Enter and Down open.
      {1, 0, "{Left}{Enter}{Enter}", {28, 6, 1}},
      {6, 0, "{Right}{Down}{Enter}", {1, 1, 1}},
      {6, 0, "{Tab}{Enter}{Enter}", {1, 1, 1}},
      {1, 0, "{Shift-Tab}{Enter}{Enter}", {28, 6, 1}},
      {3, 0, "{Home}{Enter}{Enter}", {1, 1, 1}},
      {1, 0, "{End}{Enter}{Enter}", {28, 6, 1}},
      {1, 0, "q{Enter}", {28, 6, 1}},
      {1, 0, "Z{F2}u{Enter}", {21, 5, 1}},  // letters that are no trigger are ignored
      {2, 0, "{Esc}", {0, 0, 0}},
      {2, -1, "{Esc}", {0, 0, 0}},  // any item below 1 means the bar; Esc gives 0 for both
      // Pull-downs: separators skipped one at a time, wrap at both ends.
      {1, 4, "{Down}{Enter}", {6, 1, 6}},
      {1, 8, "{Up}{Enter}", {6, 1, 6}},
      {1, 9, "{Down}{Enter}", {1, 1, 1}},
      {1, 1, "{Up}{Enter}", {9, 1, 9}},
      {1, 1, "{End}{Home}{Enter}", {1, 1, 1}},
      {1, 1, "{Tab}{Shift-Tab}{Enter}", {1, 1, 1}},
      // Left and Right open the neighbour at its first item.
      {1, 3, "{Left}{Enter}", {28, 6, 1}},
      {6, 1, "{Right}{Enter}", {1, 1, 1}},
      {2, 2, "{Right}{Right}{Enter}", {17, 4, 1}},
      // Triggers of the open pull-down only, in either case.
      {6, 1, "x", {28, 6, 1}},
      {6, 1, "X", {28, 6, 1}},
      {2, 1, "r", {10, 2, 1}},
      {3, 1, "r", {16, 3, 4}},
      {1, 1, "O", {1, 1, 1}},
      {1, 1, "q{Esc}", {0, 0, 0}},
      // Entering with an item opens its pull-down at once.
      {2, 3, "{Enter}", {12, 2, 3}},
      {3, 2, "{Esc}", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    MenuRun got = run(c.hopt, c.vopt, c.script);
    EXPECT_EQ(got.result, c.want.result) << c.script;
    EXPECT_EQ(got.hopt, c.want.hopt) << c.script;
    EXPECT_EQ(got.vopt, c.want.vopt) << c.script;
  }
}

TEST(MenuPd, PullDownBoxesAndShadows) {
  struct Box {
    int hopt, bottom, left, right;
  } boxes[] = {
      {1, 11, 1, 22}, {2, 5, 7, 25}, {3, 6, 14, 34}, {4, 6, 20, 42}, {5, 9, 29, 50}, {6, 3, 63, 78},
  };
  for (const auto& b : boxes) {
    UiHeadless h("{F10}{Esc}");
    h.screen.fill(0, 0, 24, 79, xbase::Cell{178, 0x1F});
    PullDownMenu m;
    menuSetup(h.rt, m);
    int hopt = b.hopt, vopt = 1;
    menuPd(h.rt, m, hopt, vopt);
    ASSERT_EQ(h.shots.size(), 1u);
    const auto& s = h.shots[0];
    EXPECT_EQ(s.at(1, b.left, 1), "┌") << b.hopt;
    EXPECT_EQ(s.at(1, b.right, 1), "┐") << b.hopt;
    EXPECT_EQ(s.at(b.bottom, b.left, 1), "└") << b.hopt;
    EXPECT_EQ(s.at(b.bottom, b.right, 1), "┘") << b.hopt;
    EXPECT_EQ(s.attr(b.bottom + 1, b.right + 1), 7) << b.hopt;
    EXPECT_EQ(s.attr(2, b.right + 1), 7) << b.hopt;
    EXPECT_NE(s.attr(1, b.right + 1), 7) << b.hopt;
    EXPECT_EQ(s.attr(2, b.left + 1), 0x4F) << b.hopt;  // first item highlighted W+/R
  }
}

TEST(MenuPd, SeparatorsHelpLinesAndColours) {
  UiHeadless h("{F10}{Down}{F10}{Esc}");
  PullDownMenu m;
  menuSetup(h.rt, m);
  int hopt = 1, vopt = 4;
  menuPd(h.rt, m, hopt, vopt);
  ASSERT_EQ(h.shots.size(), 2u);
  const auto& s = h.shots[0];
  EXPECT_EQ(s.at(6, 1, 22), "├────────────────────┤");
  EXPECT_EQ(s.at(8, 1, 22), "├────────────────────┤");
  EXPECT_EQ(s.at(5, 2, 20), " Copy Records       ");
  EXPECT_EQ(s.line(20),
            std::string(23, ' ') + "Make a copy of an existing Tollery" + std::string(23, ' '));
  EXPECT_EQ(s.attr(20, 0), 0x70);
  // Bar: File highlighted W+/R with its trigger BG+/R, others N/W, BG+/W.
  EXPECT_EQ(s.line(0).substr(0, 30), "  File  Index  Edit  Reports  ");
  EXPECT_EQ(s.attr(0, 1), 0x4F);
  EXPECT_EQ(s.attr(0, 2), 0x4B);
  EXPECT_EQ(s.attr(0, 7), 0x70);
  EXPECT_EQ(s.attr(0, 8), 0x7B);
  // An item: prompt N/W, trigger BG+/W; the highlighted one W+/R, BG+/R.
  EXPECT_EQ(s.attr(2, 2), 0x70);
  EXPECT_EQ(s.attr(2, 3), 0x7B);
  EXPECT_EQ(s.attr(5, 2), 0x4F);
  EXPECT_EQ(s.attr(5, 3), 0x4B);
  // After Down the highlight moved past the separator to Load Text File.
  EXPECT_EQ(h.shots[1].attr(5, 3), 0x7B);
  EXPECT_EQ(h.shots[1].attr(7, 3), 0x4B);
  EXPECT_EQ(h.shots[1].line(20).find("Convert a program text"), 13u);
  // On return the pull-down is gone, the message row blank, the bar normal.
  EXPECT_EQ(h.line(20), "");
  EXPECT_EQ(h.attr(0, 1), 0x70);
  EXPECT_EQ(h.line(3), "");
  // The separators stay lines of ─ for the rest of the run.
  EXPECT_EQ(m.itemPrompt[4], std::string(20, '\xC4'));
}

TEST(MenuPd, HelpKeyShowsTheNoticeAndKeepsTheItem) {
  UiHeadless h("{Down}{Down}{F1}{F10}{Enter}{F10}{Enter}");
  PullDownMenu m;
  menuSetup(h.rt, m);
  int hopt = 4, vopt = 1;
  EXPECT_EQ(menuPd(h.rt, m, hopt, vopt), 19);
  ASSERT_EQ(h.shots.size(), 2u);
  EXPECT_NE(h.shots[0].text.find("No Help Text is available for this option"), std::string::npos);
  EXPECT_EQ(h.shots[1].text.find("No Help Text"), std::string::npos);
  EXPECT_EQ(h.shots[1].attr(4, 21), 0x4F);  // still on Format/Print Labels
}

TEST(MenuPd, OnlyPaintsTheBarWithoutAnEntry) {
  tltest::Headless h;
  PullDownMenu m;
  menuSetup(h.rt, m);
  int hopt = 0, vopt = 0;
  EXPECT_EQ(menuPd(h.rt, m, hopt, vopt), 0);
  EXPECT_EQ(h.line(0), "  File  Index  Edit  Reports  Utilities" + std::string(35, ' ') + "Quit");
  EXPECT_EQ(h.attr(0, 74), 0x7B);
  EXPECT_EQ(h.attr(0, 79), 0x70);
}

TEST(MenuPd, InactiveItemsAndTimeouts) {
  PullDownMenu m;
  m.barPrompt = {" One "};
  m.barCol = {0};
  m.firstItem = {1};
  m.itemPrompt = {" Alpha ", " Beta ", " Gamma "};
  m.itemActive = {true, false, true};
  m.colours = {"N/W",   "BG+/W", "W+/R",  "BG+/R", "N/W", "N/W",
               "BG+/W", "W+/R",  "BG+/R", "N+/W",  "N/W"};
  pdmInit(m);
  {
    // An inactive item is highlighted by its letter but not chosen.
    UiHeadless h("b{Enter}{F10}{Down}{Enter}");
    int hopt = 1, vopt = 1;
    EXPECT_EQ(menuPd(h.rt, m, hopt, vopt), 3);
    ASSERT_EQ(h.shots.size(), 1u);
    EXPECT_EQ(h.shots[0].attr(3, 1), 0x4F);
    EXPECT_EQ(h.shots[0].attr(3, 2), 0x4F);  // no trigger colour on an inactive item
    EXPECT_EQ(h.shots[0].attr(2, 1), 0x70);
  }
  {
    // Without help lines the message row stays as it was.
    UiHeadless h("{Esc}");
    h.screen.say(24, 0, "keep");
    int hopt = 1, vopt = 1;
    menuPd(h.rt, m, hopt, vopt);
    EXPECT_EQ(h.line(24), "keep");
  }
  {
    // A wait that runs out leaves the menu like Esc.
    m.config->timeout = 2;
    UiHeadless h("{Pause 5}{Enter}");
    int hopt = 1, vopt = 1;
    EXPECT_EQ(menuPd(h.rt, m, hopt, vopt), 0);
    EXPECT_EQ(hopt, 0);
    EXPECT_EQ(vopt, 0);
  }
}

TEST(MenuPd, FrameStylesAndTheirSeparators) {
  struct Case {
    int frame;
    const char* corner;
    const char* sepRow;
    int sepCol;
  } cases[] = {
      {1, "┌", "├───────┤", 0},
      {2, "╔", "╟───────╢", 0},
      {0, " ", "───────", 1},
  };
  for (const auto& c : cases) {
    PullDownMenu m;
    m.barPrompt = {" One "};
    m.barCol = {0};
    m.firstItem = {1};
    m.itemPrompt = {" Alpha ", "-", " Gamma "};
    m.itemActive = {true, false, true};
    m.colours.assign(11, "N/W");
    m.colours[7] = "W/N";  // the highlight
    m.config = PdmConfig{};
    m.config->frame = c.frame;
    pdmInit(m);
    UiHeadless h("{F10}{Down}{F10}{Esc}");
    int hopt = 1, vopt = 1;
    menuPd(h.rt, m, hopt, vopt);
    ASSERT_EQ(h.shots.size(), 2u);
    EXPECT_EQ(h.shots[0].at(1, 0, 1), c.corner) << c.frame;
    EXPECT_EQ(h.shots[0].at(3, c.sepCol, c.frame ? 9 : 7), c.sepRow) << c.frame;
    EXPECT_EQ(h.shots[1].attr(4, 1), 0x07) << c.frame;  // Down skipped the separator
  }
}

TEST(MenuPd, KeysTypedAheadAreDropped) {
  // Two Downs typed ahead: the first moves the highlight, the second is lost.
  UiHeadless h("{Enter}");
  h.keys.push({xbase::key::Down, xbase::key::Down});
  PullDownMenu m;
  menuSetup(h.rt, m);
  int hopt = 1, vopt = 1;
  EXPECT_EQ(menuPd(h.rt, m, hopt, vopt), 2);
  EXPECT_EQ(h.keys.lastKey(), 0);  // the choosing key is not seen again
  // The button bar drops what was typed before it opened.
  UiHeadless b("{Enter}");
  b.keys.push({xbase::key::Right, xbase::key::Right});
  int iopt = 1;
  EXPECT_EQ(menuH(b.rt, iopt, 5, {10, 20, 30}, {" A ", " B ", " C "},
                  {"N/W", "W+/W", "W/N", "W+/N"}),
            1);
}

TEST(MenuH, ButtonBar) {
  struct Case {
    int iopt;
    const char* script;
    int result, iopt2;
  } cases[] = {
      {1, "{Enter}", 1, 1},
      {1, "{Right}{Esc}", 0, 2},  // Esc leaves the last highlighted prompt
      {1, "{Left}{Enter}", 3, 3},
      {2, "{Tab}{Tab}{Enter}", 1, 1},
      {1, "{End}{Home}{Enter}", 1, 1},
      {1, "c", 3, 3},
      {1, "N", 2, 2},
      {3, "q{Shift-Tab}{Enter}", 2, 2},
  };
  for (const auto& c : cases) {
    UiHeadless h(c.script);
    int iopt = c.iopt;
    int r = menuH(h.rt, iopt, 5, {10, 20, 30}, {" Yes ", " No ", " Cancel "},
                  {"N/W", "W+/W", "W/N", "W+/N"});
    EXPECT_EQ(r, c.result) << c.script;
    EXPECT_EQ(iopt, c.iopt2) << c.script;
  }
  UiHeadless h("{F10}{Right}{F10}{Enter}");
  int iopt = 1;
  menuH(h.rt, iopt, 5, {10, 20}, {" Yes ", " No "}, {"N/W", "W+/W", "W/N", "W+/N"});
  ASSERT_EQ(h.shots.size(), 2u);
  EXPECT_EQ(h.shots[0].attr(5, 10), 0x07);
  EXPECT_EQ(h.shots[0].attr(5, 11), 0x0F);
  EXPECT_EQ(h.shots[0].attr(5, 20), 0x70);
  EXPECT_EQ(h.shots[0].attr(5, 21), 0x7F);
  EXPECT_EQ(h.shots[1].attr(5, 10), 0x70);
  EXPECT_EQ(h.shots[1].attr(5, 20), 0x07);
  // A wait that runs out gives 0.
  UiHeadless t("{Pause 3}{Enter}");
  iopt = 2;
  EXPECT_EQ(menuH(t.rt, iopt, 5, {10, 20}, {" Yes ", " No "}, {"N/W", "W+/W", "W/N", "W+/N"}, {},
                  {}, 1),
            0);
  EXPECT_EQ(iopt, 2);
}

}  // namespace
}  // namespace tl
