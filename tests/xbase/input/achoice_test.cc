#include "xbase/input/achoice.h"

#include <gtest/gtest.h>

#include "support/headless.h"

using tltest::Headless;
namespace key = xbase::key;

namespace {

const std::vector<std::string> kTen = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                                       "Foxtrot", "Golf",  "Hotel",   "India", "Juliet"};

// Rows 5..7, columns 10..19: three rows of ten.
int choose(Headless& h, const char* script, const std::vector<std::string>& items = kTen,
           xbase::AchoiceOptions opt = {}) {
  h.feed(script);
  int r = xbase::achoice(h.rt, 5, 10, 7, 19, items, opt);
  EXPECT_EQ(h.remaining(), 0u) << script;
  return r;
}

}  // namespace

TEST(Achoice, NavigationKeysWithoutUserFunction) {
  struct Case {
    const char* script;
    int result;
    int lastKey;
  } cases[] = {
      {"{Enter}", 1, key::Enter},
      {"{Down}{Down}{Down}{Enter}", 4, key::Enter},
      {"{Up}{Enter}", 1, key::Enter},  // the top is not passed
      {"{End}{Down}{Enter}", 10, key::Enter},
      {"{End}{Home}{Enter}", 1, key::Enter},
      {"{Ctrl-PgDn}{Enter}", 10, key::Enter},
      {"{End}{Ctrl-PgUp}{Enter}", 1, key::Enter},
      {"{PgDn}{Enter}", 4, key::Enter},  // a page down, same row
      {"{Down}{PgDn}{PgDn}{Enter}", 8, key::Enter},
      {"{PgDn}{PgDn}{PgDn}{PgDn}{Enter}", 10, key::Enter},  // last page: the last entry
      {"{End}{PgUp}{Enter}", 7, key::Enter},
      {"{Down}{PgUp}{Enter}", 1, key::Enter},      // first page: the first entry
      {"{PgDn}{Ctrl-End}{Enter}", 6, key::Enter},  // last row of the window
      {"{PgDn}{Down}{Ctrl-Home}{Enter}", 4, key::Enter},
      {"e{Enter}", 5, key::Enter},   // first letter, either case
      {"Hh{Enter}", 8, key::Enter},  // again: the next one (wraps to itself)
      {"z{Enter}", 1, key::Enter},
      {"{Esc}", 0, key::Esc},
      {"{Down}{Left}", 0, key::Left},
      {"{Right}", 0, key::Right},
  };
  for (const auto& c : cases) {
    Headless h;
    EXPECT_EQ(choose(h, c.script), c.result) << c.script;
    EXPECT_EQ(h.keys.lastKey(), c.lastKey) << c.script;
  }
}

TEST(Achoice, ShowsTheWindowWithTheHighlightedEntry) {
  Headless h;
  h.screen.setColor("W/B,N/W,,,R/B");
  EXPECT_EQ(choose(h, "{Down}{Down}{Down}{Enter}"), 4);
  EXPECT_TRUE(
      tltest::screenShows(h, 4,
                          {"", "          Bravo", "          Charlie", "          Delta", ""}));
  EXPECT_EQ(h.region(5, 10, 6, 19), (std::vector<std::string>{"Bravo     ", "Charlie   "}));
  EXPECT_FALSE(tltest::screenShows(h, 5, {"          Alpha"}));
  EXPECT_EQ(h.attr(7, 10), 0x70);
  EXPECT_EQ(h.attr(7, 19), 0x70);  // the whole width
  EXPECT_EQ(h.attr(6, 10), 0x17);
  EXPECT_EQ(h.screen.cell(7, 20).ch, ' ');  // nothing outside the window
  EXPECT_EQ(h.screen.cell(4, 10).ch, ' ');
}

TEST(Achoice, TheListEndsAtTheFirstEmptyTextAndLongTextsAreCut) {
  Headless h;
  std::vector<std::string> items = {"one", "a text longer than the window", "", "four"};
  EXPECT_EQ(choose(h, "{End}{Enter}", items), 2);
  EXPECT_EQ(h.at(6, 10, 11), "a text lon ");
  EXPECT_EQ(h.at(7, 10, 10), "          ");
  Headless e;
  e.feed("{Enter}");
  EXPECT_EQ(xbase::achoice(e.rt, 5, 10, 7, 19, {"", "x"}), 0);  // nothing to show: no wait
  EXPECT_EQ(e.remaining(), 1u);
}

TEST(Achoice, EntriesThatCannotBeChosenArePassedOverAndShownUnselected) {
  Headless h;
  h.screen.setColor("W/N,N/W,,,N+/N");
  xbase::AchoiceOptions opt;
  opt.selectable = {false, true, false, true};
  EXPECT_EQ(choose(h, "{Down}{Enter}", {"a", "b", "c", "d", "e"}, opt), 4);
  EXPECT_EQ(h.at(5, 10, 3), "b  ");  // the window moved down one
  EXPECT_EQ(h.attr(5, 10), 0x07);
  EXPECT_EQ(h.attr(6, 10), 0x08);
  EXPECT_EQ(h.attr(7, 10), 0x70);
  opt.initial = 3;
  Headless g;
  EXPECT_EQ(choose(g, "{Enter}", {"a", "b", "c", "d"}, opt), 4);  // moves off an unselectable start
  Headless none;
  opt.selectable = {false, false};
  std::vector<int> modes;
  opt.udf = [&](int mode, int, int) {
    modes.push_back(mode);
    return 2;
  };
  EXPECT_EQ(choose(none, "", {"a", "b"}, opt), 0);
  EXPECT_EQ(modes, (std::vector<int>{xbase::AcNothingSelectable}));
}

TEST(Achoice, StartsOnTheInitialEntryAtItsRow) {
  Headless h;
  xbase::AchoiceOptions opt;
  opt.initial = 5;
  opt.initialRow = 1;
  EXPECT_EQ(choose(h, "{Enter}", kTen, opt), 5);
  EXPECT_EQ(h.at(5, 10, 5), "Delta");
  EXPECT_EQ(h.at(6, 10, 4), "Echo");
  opt.initial = 10;
  opt.initialRow = 0;  // the window cannot start on the last entry: filled from the end
  Headless e;
  EXPECT_EQ(choose(e, "{Up}{Enter}", kTen, opt), 9);
  EXPECT_EQ(e.at(5, 10, 5), "Hotel");
  opt.initial = 99;
  Headless f;
  EXPECT_EQ(choose(f, "{Enter}", kTen, opt), 10);
}

// A user function as the pick list uses it: Enter chooses, Esc cancels,
// a first letter moves there (and with `alphaReturn` chooses at once by
// stuffing Enter), passing an end stuffs the key to the other end.
xbase::AchoiceUdf pickList(Headless& h, bool alphaReturn, std::vector<int>* modes) {
  return [&h, alphaReturn, modes](int mode, int, int) {
    if (modes) modes->push_back(mode);
    int k = h.keys.lastKey();
    switch (mode) {
      case xbase::AcTopPassed: h.keys.stuff(std::string(1, char(30))); return 2;
      case xbase::AcBottomPassed: h.keys.stuff(std::string(1, char(31))); return 2;
      case xbase::AcKeyException:
        if (k == key::Enter) return 1;
        if (k == key::Esc) return 0;
        if (k >= 'a' && k <= 'z') {
          h.keys.stuff(alphaReturn ? "\r" : "\x04");
          return 3;
        }
        return 2;
      default: return 2;
    }
  };
}

TEST(Achoice, UserFunctionStuffingWrapsAroundAndChoosesByLetter) {
  struct Case {
    const char* script;
    bool alpha;
    int result;
  } cases[] = {
      {"{Up}{Enter}", false, 10},        // past the top: to the last
      {"{End}{Down}{Enter}", false, 1},  // past the bottom: to the first
      {"g", true, 7},                    // letter and stuffed Enter choose at once
      {"g{Down}{Enter}", false, 8},      // only moves
      {"{Left}{Esc}", false, 0},         // other keys go on; Esc cancels
  };
  for (const auto& c : cases) {
    Headless h;
    xbase::AchoiceOptions opt;
    opt.udf = pickList(h, c.alpha, nullptr);
    EXPECT_EQ(choose(h, c.script, kTen, opt), c.result) << c.script;
  }
}

TEST(Achoice, UserFunctionIsCalledWithTheModesAndPosition) {
  Headless h;
  std::vector<std::string> calls;
  xbase::AchoiceOptions opt;
  opt.udf = [&](int mode, int cur, int row) {
    calls.push_back(std::to_string(mode) + "@" + std::to_string(cur) + "/" + std::to_string(row));
    int k = h.keys.lastKey();
    if (mode == xbase::AcKeyException && k == key::Enter) return 1;
    if (mode == xbase::AcKeyException && k == 'x') return 0;
    return 2;
  };
  EXPECT_EQ(choose(h, "{Up}{Down}{Down}{Down}{F2}{Enter}", {"a", "b", "c", "d"}, opt), 4);
  EXPECT_EQ(calls, (std::vector<std::string>{"0@1/0", "1@1/0", "0@1/0", "0@2/1", "0@3/2", "0@4/2",
                                             "3@4/2", "0@4/2", "3@4/2"}));
  Headless a;
  opt.udf = [&](int mode, int, int) { return mode == xbase::AcKeyException ? 0 : 2; };
  EXPECT_EQ(choose(a, "{Down}x", kTen, opt), 0);
  EXPECT_EQ(a.keys.lastKey(), 'x');
}

TEST(Achoice, AKeyPressRepaintsOnlyWhatChanged) {
  Headless h;
  std::uint64_t before = 0, after = 0;
  h.keys.setKey(key::F9, [&](int, const xbase::WaitPlace&) { before = h.screen.cellWrites(); });
  h.keys.setKey(key::F10, [&](int, const xbase::WaitPlace&) { after = h.screen.cellWrites(); });
  EXPECT_EQ(choose(h, "{F9}{Down}{F10}{Enter}"), 2);
  EXPECT_EQ(after - before, 2u * 10);  // two rows of the window, nothing else
}

TEST(Achoice, SetKeyRunsInsideWithTheInputName) {
  Headless h("{F10}{Enter}");
  std::string var;
  h.keys.setKey(key::F10, [&](int, const xbase::WaitPlace& p) {
    var = p.var;
    h.keys.stuff("\x18");
  });
  xbase::AchoiceOptions opt;
  opt.var = "PICK";
  EXPECT_EQ(xbase::achoice(h.rt, 0, 0, 4, 10, kTen, opt), 2);
  EXPECT_EQ(var, "PICK");
}
