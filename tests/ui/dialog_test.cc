/*
 * Runs message boxes, choice lists, prompts and timed notices against a scripted keyboard, then
 * checks both what they return and what they draw. Most dialogs run to their end inside one call,
 * so the keys are handed to UiHeadless beforehand and have to include one that ends the dialog,
 * unless a time limit does. A {F10} in the script adds a picture to shots while the box is still
 * open; after the call returns, the box is gone and only shots can show it. Several tests also
 * compare the screen, colour or cursor after closing with the state before opening.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include "ui/box.h"
#include "ui/text.h"
#include "ui_fixture.h"

namespace tl {
namespace {

using xbase::Value;

TEST(BoxMsg, ExitQuestionGeometryAndAnswers) {
  MessageBoxOptions opt;
  opt.buttons = {"Yes", "No"};
  const MessageText text("Exit Program to DOS?");
  const MessageBoxGeometry g = messageBoxGeometry(text, opt, true);
  // Each button takes its label plus a blank on both sides between the angle brackets: "Yes" gives
  // five blanks, "No" four. With two blanks between the buttons and one at each end that makes 1 +
  // 7 + 2 + 6 + 1 = 17. The labels are drawn over this row later.
  EXPECT_EQ(g.buttonRow, " <     >  <    > ");
  EXPECT_EQ(g.buttonRow.size(), 17u);
  // The text is 20 wide and the frame adds 3 columns on each side, so the box is 26 wide: left =
  // (80 - 20) / 2 - 3 = 27, right = 27 + 26 - 1 = 52.
  EXPECT_EQ((std::vector<int>{g.top, g.left, g.bottom, g.right}),
            (std::vector<int>{8, 27, 14, 52}));
  EXPECT_EQ(g.textRow, 9);
  EXPECT_EQ(g.textCol, 30);

  // Colour and cursor are set to values of the test's own, so that the checks after closing prove
  // they were put back and not merely left at a default.
  UiHeadless h("{F10}{Enter}");
  h.screen.setColor("W/B");
  h.screen.setPos(3, 4);
  const std::string before = h.text();
  EXPECT_EQ(boxMsg(h.rt, text, opt), 1);
  ASSERT_EQ(h.shots.size(), 1u);
  const auto& s = h.shots[0];
  EXPECT_EQ(s.at(8, 27, 26), "┌────────────────────────┐");
  // The question is drawn on row 10 although g.textRow is 9: for this message the first line goes
  // one row below textRow.
  EXPECT_EQ(s.at(10, 30, 20), "Exit Program to DOS?");
  EXPECT_EQ(s.at(12, 27, 26), "├────────────────────────┤");
  // The 17 wide button row is centred in the 26 wide box: 27 + (26 - 17) / 2 = 31. " Yes " then
  // starts at column 33 with its trigger letter at 34, and " No " at 42 with its trigger at 43,
  // which are the columns the attribute checks use.
  EXPECT_EQ(s.at(13, 31, 17), " < Yes >  < No > ");
  EXPECT_EQ(s.at(14, 27, 26), "└────────────────────────┘");
  EXPECT_EQ(s.attr(13, 33), 0x07);  // " Yes " highlighted W/N
  EXPECT_EQ(s.attr(13, 34), 0x0F);  // its trigger W+/N
  EXPECT_EQ(s.attr(13, 42), 0x70);  // " No "
  EXPECT_EQ(s.attr(13, 43), 0x7F);
  EXPECT_EQ(s.attr(15, 53), 7);  // shadow
  // Screen, colour and cursor as found.
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.screen.color().substr(0, 4), "W/B,");
  EXPECT_EQ(h.screen.row(), 3);
  EXPECT_EQ(h.screen.col(), 4);

  // A trigger letter answers at once, in either case, without Enter. Esc gives 0 even after the
  // highlight has moved, so 0 can't be confused with a button, as buttons count from 1.
  struct Case {
    const char* keys;
    int want;
  } cases[] = {
      {"Y", 1}, {"y", 1}, {"n", 2}, {"{Esc}", 0}, {"{Right}{Enter}", 2}, {"{Right}{Esc}", 0},
  };
  for (const auto& c : cases) {
    UiHeadless k(c.keys);
    EXPECT_EQ(boxMsg(k.rt, text, opt), c.want) << c.keys;
  }
}

TEST(BoxMsg, TitleWidensOnlyBoxMsg) {
  MessageBoxOptions opt;
  opt.title = "A title longer than the text";
  const MessageText text(std::vector<std::string>{"Short", "Lines"});
  // The last argument decides whether the title counts towards the width. The pictures below match
  // true for boxMsg and false for msgBox.
  const MessageBoxGeometry wide = messageBoxGeometry(text, opt, true);
  const MessageBoxGeometry narrow = messageBoxGeometry(text, opt, false);
  EXPECT_EQ(wide.right - wide.left + 1, 28 + 6);
  EXPECT_EQ(narrow.right - narrow.left + 1, 6 + 6);  // the " <    > " row
  EXPECT_EQ(wide.top, (24 - 2) / 2 - 3);

  UiHeadless h("{F10}{Enter}");
  EXPECT_EQ(boxMsg(h.rt, text, opt), 1);
  const auto& s = h.shots[0];
  EXPECT_EQ(s.at(wide.top + 1, ctrPos(opt.title, wide.left, wide.right), 28), opt.title);
  EXPECT_EQ(s.attr(wide.top + 1, ctrPos(opt.title, wide.left, wide.right)), 0x71);  // B/W
  EXPECT_EQ(s.at(wide.top + 2, wide.left, 1), "├");
  EXPECT_EQ(s.at(wide.textRow, wide.textCol, 5), "Short");
  EXPECT_EQ(s.at(wide.bottom - 1, wide.buttonCol, 8), " < OK > ");

  // MSGBOX keeps its narrow box: the title is cut to the inside of the
  // frame, and the screen around the box is as it was after closing.
  UiHeadless n("{F10}{Enter}");
  // Character 178 is the shade ▓ in code page 437. Filling the screen with it makes a title that
  // runs over the frame show up as a missing ▓ just left of the box.
  n.screen.fill(0, 0, 24, 79, xbase::Cell{178, 0x1F});
  const auto before = n.screen.cells();
  EXPECT_EQ(msgBox(n.rt, text, opt), 1);
  ASSERT_EQ(n.shots.size(), 1u);
  // The narrow box is 12 wide, so 10 columns remain between its side frames, and the 28 character
  // title keeps its first 10.
  EXPECT_EQ(n.shots[0].at(narrow.top + 1, narrow.left, 12), "│" + opt.title.substr(0, 10) + "│");
  EXPECT_EQ(n.shots[0].at(narrow.top + 1, narrow.left - 1, 1), "▓");
  EXPECT_EQ(n.screen.cells(), before);
}

TEST(BoxMsg, PlacedBoxAndTimeLimit) {
  MessageBoxOptions opt;
  // A row and column given by the caller place the text, not the frame: the frame's left edge is 3
  // columns before the text (10 - 3 = 7) and its top one row above (4 - 1 = 3).
  opt.row = 4;
  opt.col = 10;
  const MessageText text(std::vector<std::string>{"abcdefgh", "ab"});
  const MessageBoxGeometry g = messageBoxGeometry(text, opt, true);
  EXPECT_EQ(g.left, 7);
  EXPECT_EQ(g.top, 3);
  EXPECT_EQ(g.textCol, 10);
  opt.timeout = 2;
  // The Enter comes after 4 seconds but the limit is 2, so the box ends by itself and returns 0,
  // the same value as Esc.
  UiHeadless h("{Pause 4}{Enter}");
  EXPECT_EQ(msgBox(h.rt, text, opt), 0);
}

// A text wider than the screen: the box keeps to the screen with both side
// frames, and each line is cut at its end, so its leading words stay.
TEST(BoxMsg, TextWiderThanTheScreenIsCutInsideAFramedBox) {
  const std::string name = std::string(100, 'L') + ".TXT";
  const MessageText text("ERROR OPENNING " + name);
  const MessageBoxGeometry g = messageBoxGeometry(text, {}, true);
  // The 119 character message can't fit, so the box takes all 80 columns. Frame and margin use 3
  // on each side, which leaves 80 - 6 = 74 for text, starting at column 3.
  EXPECT_EQ((std::vector<int>{g.left, g.right, g.textCol, g.textWidth}),
            (std::vector<int>{0, 79, 3, 74}));

  UiHeadless h("{F10}{Enter}");
  h.screen.fill(0, 0, 24, 79, xbase::Cell{178, 0x1F});
  const auto before = h.screen.cells();
  EXPECT_EQ(boxMsg(h.rt, text, {}), 1);
  ASSERT_EQ(h.shots.size(), 1u);
  const auto& s = h.shots[0];
  EXPECT_EQ(s.at(g.top, 0, 1), "┌");
  EXPECT_EQ(s.at(g.top, 79, 1), "┐");
  EXPECT_EQ(s.at(g.textRow + 1, 0, 80), "│  " + ("ERROR OPENNING " + name).substr(0, 74) + "  │");
  EXPECT_EQ(s.at(g.bottom - 1, g.buttonCol, 8), " < OK > ");
  EXPECT_EQ(s.at(g.bottom, 79, 1), "┘");
  EXPECT_EQ(h.screen.cells(), before);

  // A placed box ends at the right edge of the screen; its lines are cut there.
  MessageBoxOptions placed;
  placed.row = 5;
  placed.col = 40;
  const MessageBoxGeometry p = messageBoxGeometry(text, placed, true);
  // Left is 40 - 3 = 37 as for other placed boxes, but the right edge stops at 79. That is 43
  // columns, and 43 - 6 = 37 of them hold text.
  EXPECT_EQ((std::vector<int>{p.left, p.right, p.textCol, p.textWidth}),
            (std::vector<int>{37, 79, 40, 37}));
  UiHeadless q("{F10}{Enter}");
  EXPECT_EQ(boxMsg(q.rt, text, placed), 1);
  ASSERT_EQ(q.shots.size(), 1u);
  EXPECT_EQ(q.shots[0].at(6, 37, 43), "│  " + ("ERROR OPENNING " + name).substr(0, 37) + "  │");
}

// Names count from 1, so the number in "Entry 2" equals the value boxChoice returns for it.
std::vector<std::string> entries(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("Entry " + std::to_string(i));
  return v;
}

// The box is as high as the list plus 6 rows: two frame rows, title, help line and two dividers.
// Three entries give rows 8 to 16. The list stops growing at 16 entries, rows 1 to 22, so 17 is
// the first count that scrolls and turns the right frame beside the entries into a scroll bar.
TEST(BoxChoice, GeometryAndScrollMark) {
  struct Case {
    int n;
    int top, bottom;
    bool mark;
  } cases[] = {
      {3, 8, 16, false},
      {16, 1, 22, false},
      {17, 1, 22, true},
      {30, 1, 22, true},
  };
  for (const auto& c : cases) {
    UiHeadless h("{F10}{Down}{Enter}");
    EXPECT_EQ(boxChoice(h.rt, "Pick one", entries(c.n)), 2) << c.n;
    ASSERT_EQ(h.shots.size(), 1u);
    const auto& s = h.shots[0];
    // These entries and the title are short, so the help line sets the width: its 28 characters
    // plus 3 columns on each side give columns 23 to 56.
    const int left = (80 - 28) / 2 - 3, right = left + 28 + 5;
    EXPECT_EQ(s.at(c.top, left, 1), "┌") << c.n;
    EXPECT_EQ(s.at(c.bottom, right, 1), "┘") << c.n;
    EXPECT_EQ(s.at(c.top + 2, left, 1), "├");
    EXPECT_EQ(s.at(c.bottom - 2, right, 1), "┤");
    EXPECT_EQ(s.at(c.top + 1, left + 1, 32), center(Value::chr("Pick one"), 32));
    EXPECT_EQ(s.at(c.bottom - 1, left + 1, 30), "  ↑↓  Enter=Select  Esc=Cancel");
    EXPECT_EQ(s.at(c.top + 3, left + 3, 7), "Entry 1");
    EXPECT_EQ(s.at(c.top + 3, right, 1), c.mark ? "↑" : "│") << c.n;
    EXPECT_EQ(s.at(c.bottom - 3, right, 1), c.mark ? "↓" : "│") << c.n;
    if (c.mark) {
      EXPECT_EQ(s.at(c.top + 4, right, 1), "░");
    }
  }
}

// An entry or a title wider than the screen: the box spans the screen with
// both side frames and its help line, the entries are cut at the list's
// edge, and the number chosen still points at the entry as given.
TEST(BoxChoice, EntriesWiderThanTheScreenAreCutInsideAFramedBox) {
  const std::string longName = std::string(100, 'L') + ".TXT";
  const std::vector<std::string> list = {"SHORT.TXT", longName};
  struct Case {
    const char* what;
    std::string title;
    std::vector<std::string> list;
  } cases[] = {
      {"long entry", "Select A Text File", list},
      {"long title", std::string(90, 'T'), {"SHORT.TXT", "LONG.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiHeadless h("{F10}{Down}{Enter}");
    EXPECT_EQ(boxChoice(h.rt, c.title, c.list), 2);
    ASSERT_EQ(h.shots.size(), 1u);
    const auto& s = h.shots[0];
    // Two entries make the box 8 rows high: top = (19 - 2) / 2 = 8 and bottom = 8 + 5 + 2 = 15.
    // Only the width is affected by the long strings.
    const int top = (19 - 2) / 2, bottom = top + 5 + 2;
    EXPECT_EQ(s.at(top, 0, 1), "┌");
    EXPECT_EQ(s.at(top, 79, 1), "┐");
    EXPECT_EQ(s.at(bottom, 0, 1), "└");
    EXPECT_EQ(s.at(bottom, 79, 1), "┘");
    EXPECT_EQ(s.at(top + 1, 1, 78), center(Value::chr(c.title), 78));
    EXPECT_EQ(s.at(bottom - 1, 0, 32), "│  ↑↓  Enter=Select  Esc=Cancel ");
    EXPECT_EQ(s.at(top + 3, 0, 13), "│  SHORT.TXT ");
    EXPECT_EQ(s.at(top + 4, 0, 80),
              "│  " + (c.list[1] + std::string(74, ' ')).substr(0, 74) + "  │");
  }
}

TEST(BoxChoice, NothingForAnEmptyListOrEsc) {
  UiHeadless h;
  const std::string before = h.text();
  // This script has no keys, so an empty list has to return without drawing or waiting for an
  // answer.
  EXPECT_EQ(boxChoice(h.rt, "Title", {}), 0);
  EXPECT_EQ(h.text(), before);
  UiHeadless e("{Esc}");
  e.screen.setPos(5, 6);
  EXPECT_EQ(boxChoice(e.rt, "Title", entries(4)), 0);
  EXPECT_EQ(e.text(), before);
  EXPECT_EQ(e.screen.row(), 5);
}

TEST(MessYn, PlacementPromptsAndAnswers) {
  UiHeadless h("{F10}{Enter}");
  h.screen.setColor("W/B");
  EXPECT_TRUE(messYn(h.rt, "Create this index now ? ", {}, 10, 27));
  const auto& s = h.shots[0];
  // w = 2 + 24 + 2 = 28: box rows 10-13, columns 27-55.
  EXPECT_EQ(s.at(10, 27, 1), "┌");
  EXPECT_EQ(s.at(13, 55, 1), "┘");
  EXPECT_EQ(s.at(11, 28, 24), "Create this index now ? ");
  // Centres "YES", two blanks and "NO", 7 columns together, in the width of 28: 27 + (28 - 7) / 2
  // = 37. "NO" follows 5 columns later.
  const int col1 = 27 + (28 - (2 + 3 + 2 + 2 + 2 - 4)) / 2;
  EXPECT_EQ(s.at(12, col1, 3), "YES");
  EXPECT_EQ(s.at(12, col1 + 5, 2), "NO");
  EXPECT_TRUE(h.screen.cursorOn());
  EXPECT_EQ(h.screen.color().substr(0, 4), "W/B,");

  struct Case {
    const char* keys;
    bool want;
  } cases[] = {
      {"y", true},
      {"N", false},
      {"{Esc}", false},
      {"{Down}{Enter}", false},
  };
  for (const auto& c : cases) {
    UiHeadless k(c.keys);
    EXPECT_EQ(messYn(k.rt, "Sure?"), c.want) << c.keys;
  }
  // With prompts of the caller's own, their first letters are the keys: "a" picks "Append", and
  // the first prompt counts as true.
  UiHeadless p("{F10}a");
  EXPECT_TRUE(
      messYn(p.rt, "Which one?", std::make_pair(std::string("Append"), std::string("Copy"))));
  EXPECT_EQ(p.shots[0].at(10, 35 - 5, 1), "┌");
}

TEST(Msg, TimedAndKeyedNotices) {
  {
    UiHeadless h("{F10}{Enter}");
    msg(h.rt, {Value::chr("Done")});
    const auto& s = h.shots[0];
    // w = 16: left = floor((79 - 16) / 2 - 1) = 30, rows 8 to 12.
    EXPECT_EQ(s.at(8, 30, 1), "┌");
    EXPECT_EQ(s.at(12, 48, 1), "┘");
    EXPECT_EQ(s.at(9, 32, 4), "Done");
    EXPECT_EQ(s.at(11, 32, 14), "Press a key...");
    EXPECT_EQ(h.remaining(), 0u);
  }
  {
    // With a time limit there is no "Press a key" line, so the box ends at row 10 and not 12, yet
    // its right edge stays at column 48. The Enter is held back 10 seconds, well past the limit of
    // 3, so only the limit can close the notice.
    UiHeadless h("{F10}{Pause 10}{Enter}");
    const double start = h.clock.monotonic();
    msg(h.rt, {Value::chr("Done")}, 3);
    EXPECT_EQ(h.shots.size(), 1u);
    EXPECT_EQ(h.shots[0].text.find("Press a key"), std::string::npos);
    EXPECT_EQ(h.shots[0].at(10, 48, 1), "┘");
    EXPECT_LT(h.clock.monotonic() - start, 4.0);
    EXPECT_EQ(h.remaining(), 1u);  // the late key is left for later
  }
}

// Opening and closing are two separate calls, so what the second needs to restore the screen has
// to outlive the first. The caller only keeps the same runtime.
TEST(PlsWait, OpensAndClosesThroughPublicState) {
  UiHeadless h;
  h.screen.setColor("GR+/B");
  const std::string before = h.text();
  plsWait(h.rt, true);
  EXPECT_NE(h.text().find("Please wait..."), std::string::npos);
  EXPECT_EQ(h.screen.color().substr(0, 6), "GR+/B,");  // the caller's colour stays
  EXPECT_EQ(h.at(10, (79 - 14) / 2 - 1, 1), "┌");
  plsWait(h.rt, false);
  EXPECT_EQ(h.text(), before);
  plsWait(h.rt, false);  // closing twice changes nothing
  EXPECT_EQ(h.text(), before);
}

TEST(MenuV, OptionsAndLimits) {
  UiHeadless none;
  // A menu of one option returns 0 without reading a key, although 0 is also the answer for Esc.
  EXPECT_EQ(menuV(none.rt, "Title", {"Only one"}), 0);
  std::vector<std::string> many;
  for (int i = 1; i <= 20; ++i)
    many.push_back("Option " + std::string(1, static_cast<char>('A' + i - 1)));
  UiHeadless h("{F10}{End}{Enter}");
  // Only the first 15 of the 20 options are offered: End stops at "Option O", on row 20 with the
  // frame's bottom at 21, and Enter returns 15.
  EXPECT_EQ(menuV(h.rt, "Choose", many), 15);
  const auto& s = h.shots[0];
  const int left = (79 - 8) / 2 - 1;
  EXPECT_EQ(s.at(5, left + 1, 6), "Choose");
  EXPECT_EQ(s.at(6, left + 2, 8), "Option A");
  EXPECT_EQ(s.at(20, left + 2, 8), "Option O");
  EXPECT_EQ(s.at(21, left, 1), "└");
  UiHeadless e("{Esc}");
  EXPECT_EQ(menuV(e.rt, "Choose", many), 0);
}

TEST(MChoice, LettersWrapAndEmptyArrays) {
  // Two of the six elements stay unset. Wrapping from the first entry has to reach 4, not 6, which
  // shows that they are left out of the list.
  Value arr = Value::newArray(6);
  const char* names[] = {"apple", "Banana", "cherry", "Berry"};
  for (int i = 0; i < 4; ++i) (*arr.arr())[i] = Value::chr(names[i]);
  // With alpha true the first matching letter ends the choice, so the second "b" is not needed.
  // With alpha false a letter only moves the highlight, and a second "b" goes on from "Banana" to
  // "Berry", whatever the case of the letters; Enter then chooses.
  struct Case {
    bool alpha;
    const char* keys;
    int want;
  } cases[] = {
      {true, "b", 2},
      {true, "bb", 2},
      {false, "b{Enter}", 2},
      {false, "bb{Enter}", 4},
      {false, "{Up}{Enter}", 4},         // Up on the first entry goes to the last
      {false, "{End}{Down}{Enter}", 1},  // and Down on the last to the first
      {false, "{Esc}", 0},
  };
  for (const auto& c : cases) {
    UiHeadless h(c.keys);
    EXPECT_EQ(mChoice(h.rt, arr, 5, 10, 20, 30, std::string("Fruit"), c.alpha), c.want) << c.keys;
  }
  UiHeadless e;
  EXPECT_EQ(mChoice(e.rt, Value::newArray(3), 5, 10, 20, 30), 0);
  // The cursor is off after this call, unlike after messYn.
  EXPECT_FALSE(e.screen.cursorOn());
}

TEST(PrnPort, EscGivesLpt1) {
  UiHeadless h("{F10}{Esc}");
  EXPECT_EQ(prnPort(h.rt), "LPT1");
  const auto& s = h.shots[0];
  EXPECT_EQ(s.at(8, 32, 14), "[Printer Port]");
  EXPECT_EQ(s.at(11, 34, 4), "COM1");
  // The chosen port is also stored in the public variable _TOOLPRN, and Esc stores LPT1 there as
  // well as returning it.
  EXPECT_EQ(h.vars.find("_TOOLPRN")->str(), "LPT1");
  UiHeadless d("{Down}{Down}{Enter}");
  EXPECT_EQ(prnPort(d.rt), "COM1");
  EXPECT_EQ(d.vars.find("_TOOLPRN")->str(), "COM1");
}

TEST(PReady, PortsThatAreNotTested) {
  UiHeadless h;
  // Neither call has a key to read: COM1 is taken as ready and PRN refused without a question.
  EXPECT_TRUE(pReady(h.rt, "COM1"));
  EXPECT_FALSE(pReady(h.rt, "PRN"));
  // Without a printer, LPT1 is not ready: Ignore goes ahead, Abort gives up.
  UiHeadless i("{Down}{Down}{Enter}");
  EXPECT_TRUE(pReady(i.rt, "lpt1"));
  UiHeadless a("a");
  EXPECT_FALSE(pReady(a.rt));
  // "c" opens the port list, where two steps down reach COM1. That port is accepted untested, so
  // the answer turns to true.
  UiHeadless c("c{Down}{Down}{Enter}");  // change to COM1
  EXPECT_TRUE(pReady(c.rt));
}

}  // namespace
}  // namespace tl
