#include "ui/box.h"

#include <gtest/gtest.h>

#include <span>

#include "support/headless.h"
#include "ui_fixture.h"
#include "xbase/expr/registry.h"
#include "xbase/screen/cp437.h"

namespace tl {
namespace {

using tltest::Headless;

// A screen where every cell differs, so a restore that misses or misplaces
// a cell shows.
void pattern(Headless& h) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      h.screen.putCell(r, c,
                       xbase::Cell{static_cast<uint8_t>('A' + (r * 3 + c) % 26),
                                   static_cast<uint8_t>((r * 16 + c) % 256)});
}

TEST(Bxx, DefaultFrameFilledWithBlanks) {
  for (std::string_view frame : {std::string_view(), std::string_view("")}) {
    Headless h;
    pattern(h);
    bxx(h.rt, Rect{2, 5, 5, 12}, 0x1F, 0, 7, frame);
    EXPECT_EQ(h.at(2, 5, 8), "┌──────┐");
    EXPECT_EQ(h.at(3, 5, 8), "│      │");
    EXPECT_EQ(h.at(4, 5, 8), "│      │");
    EXPECT_EQ(h.at(5, 5, 8), "└──────┘");
    EXPECT_EQ(h.attr(3, 8), 0x1F);
    EXPECT_EQ(h.attr(6, 6), (6 * 16 + 6) % 256);  // no shadow with position 0
  }
}

TEST(Bxx, NineBlanksGiveABlankBox) {
  Headless h;
  pattern(h);
  bxx(h.rt, Rect{9, 17, 13, 64}, 0x97, 3, 7, "         ");
  for (int r = 9; r <= 13; ++r) EXPECT_EQ(h.at(r, 17, 48), std::string(48, ' ')) << r;
}

TEST(Bxx, NarrowAndFlatBoxes) {
  Headless h;
  pattern(h);
  bxx(h.rt, Rect{2, 10, 5, 11}, 0x70, 0, 7);  // two columns: corners only
  EXPECT_EQ(h.at(2, 10, 2), "┌┐");
  EXPECT_EQ(h.at(5, 10, 2), "└┘");
  EXPECT_EQ(h.at(3, 10, 2), "││");
  bxx(h.rt, Rect{10, 10, 11, 15}, 0x70, 0, 7);  // two rows: no side edges
  EXPECT_EQ(h.at(10, 10, 6), "┌────┐");
  EXPECT_EQ(h.at(11, 10, 6), "└────┘");
}

TEST(Bxx, ShadowPositionsAndAttributes) {
  struct Case {
    int pos;
    int shadowAttr;
    std::vector<std::pair<int, int>> shaded;
  } cases[] = {
      {1, 7, {{6, 9}, {11, 9}, {11, 10}, {11, 19}}},
      {3, 7, {{6, 21}, {11, 21}, {11, 11}, {11, 20}}},
      {7, 7, {{4, 9}, {4, 19}, {5, 9}, {9, 9}}},
      {9, 7, {{4, 11}, {4, 21}, {5, 21}, {9, 21}}},
      {3, -1, {{11, 21}}},  // a negative attribute means 7
  };
  const Rect box{5, 10, 10, 20};
  for (const auto& c : cases) {
    Headless h;
    pattern(h);
    const std::string before = h.text();
    bxx(h.rt, box, 0x70, c.pos, c.shadowAttr);
    for (auto [r, col] : c.shaded)
      EXPECT_EQ(h.attr(r, col), 7) << "pos " << c.pos << " " << r << "," << col;
    // A shadow keeps the characters under it.
    for (auto [r, col] : c.shaded)
      EXPECT_EQ(h.screen.cell(r, col).ch, static_cast<uint8_t>('A' + (r * 3 + col) % 26));
  }
  for (int pos : {0, 5}) {
    Headless h;
    pattern(h);
    bxx(h.rt, box, 0x70, pos, 7);
    EXPECT_NE(h.attr(11, 21), 7);
    EXPECT_NE(h.attr(11, 9), 7);
  }
}

// Every cell outside the box: shaded (attribute 7, character kept) exactly
// where the shadow table says, untouched elsewhere; also at the screen's
// edges, where the shadow cells off the screen must not wrap onto others.
TEST(Bxx, ShadowCellsOfEachPositionExactly) {
  auto shaded = [](const Rect& b, int pos, int r, int c) {
    switch (pos) {
      case 1:
        return (c == b.left - 1 && r >= b.top + 1 && r <= b.bottom + 1) ||
               (r == b.bottom + 1 && c >= b.left && c <= b.right - 1);
      case 3:
        return (c == b.right + 1 && r >= b.top + 1 && r <= b.bottom + 1) ||
               (r == b.bottom + 1 && c >= b.left + 1 && c <= b.right + 1);
      case 7:
        return (r == b.top - 1 && c >= b.left - 1 && c <= b.right - 1) ||
               (c == b.left - 1 && r >= b.top && r <= b.bottom - 1);
      case 9:
        return (r == b.top - 1 && c >= b.left + 1 && c <= b.right + 1) ||
               (c == b.right + 1 && r >= b.top && r <= b.bottom - 1);
      default: return false;
    }
  };
  const Rect boxes[] = {
      {5, 10, 10, 20}, {0, 0, 4, 9}, {20, 70, 24, 79}, {0, 70, 3, 79}, {21, 0, 24, 8}};
  for (const Rect& b : boxes)
    for (int pos : {0, 1, 3, 5, 7, 9}) {
      Headless h;
      pattern(h);
      const auto before = h.screen.cells();
      bxx(h.rt, b, 0x70, pos, 7);
      int wrong = 0;
      for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
          if (r >= b.top && r <= b.bottom && c >= b.left && c <= b.right) continue;
          const xbase::Cell got = h.screen.cell(r, c), was = before[r * 80 + c];
          const uint8_t want = shaded(b, pos, r, c) ? 7 : was.attr;
          if (got.attr != want || got.ch != was.ch) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << "box " << b.top << "," << b.left << " position " << pos;
    }
}

// A screen that keeps every frame it is shown.
struct FrameRecorder : xbase::Backend {
  std::vector<std::array<xbase::Cell, 25 * 80>> frames;
  void present(const xbase::Screen& s) override { frames.push_back(s.cells()); }
  std::optional<int> readKey(double) override { return std::nullopt; }
};

TEST(Xbxx, RingsOfTheTitleBox) {
  FrameRecorder rec;
  xbase::Screen screen{&rec};
  xbase::VirtualClock clock;
  Runtime rt;
  rt.screen = &screen;
  rt.clock = &clock;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) screen.putCell(r, c, xbase::Cell{'x', 0x07});
  xbxx(rt, Rect{9, 17, 13, 64}, 0x1E, 0, 7, {}, 50);
  // The painted rectangle at each pause: the widened centre row, then two
  // rings; the last growth to column 64 shows with the finished box.
  struct Painted {
    int top, left, bottom, right;
  } want[] = {{11, 19, 11, 61}, {10, 18, 12, 62}, {9, 17, 13, 63}};
  ASSERT_EQ(rec.frames.size(), 3u);
  for (size_t f = 0; f < 3; ++f) {
    int wrong = 0;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        const bool in =
            r >= want[f].top && r <= want[f].bottom && c >= want[f].left && c <= want[f].right;
        const xbase::Cell cell = rec.frames[f][r * 80 + c];
        if (in != (cell.ch == ' ' && cell.attr == 0x1E)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "frame " << f;
  }
  // Ten counting steps per ring (delay 50 in steps of 5).
  EXPECT_NEAR(clock.monotonic(), 0.030, 1e-9);
}

TEST(Xbxx, GrowsInRingsAndEndsAsBxx) {
  Headless a, b;
  pattern(a);
  pattern(b);
  const double start = b.clock.monotonic();
  const int shownBefore = b.backend.presents();
  bxx(a.rt, Rect{9, 17, 13, 64}, 0x1E, 3, 7);
  xbxx(b.rt, Rect{9, 17, 13, 64}, 0x1E, 3, 7, {}, 50);
  EXPECT_EQ(a.screen.cells(), b.screen.cells());
  // Three rings, each shown after it grew, well under a fifth of a second.
  EXPECT_EQ(b.backend.presents() - shownBefore, 3);
  EXPECT_GT(b.clock.monotonic() - start, 0.0);
  EXPECT_LT(b.clock.monotonic() - start, 0.2);
}

TEST(Xbxx, ClampsToTheScreen) {
  for (int bottom : {30, 3}) {
    Headless a, b;
    xbxx(b.rt, Rect{5, 10, bottom, 30}, 0x1E, 0, 7, {}, 0);
    bxx(a.rt, Rect{5, 10, 24, 30}, 0x1E, 0, 7);
    EXPECT_EQ(a.screen.cells(), b.screen.cells()) << bottom;
  }
}

TEST(Imbox, RestoresEveryCellQuickly) {
  Headless h;
  pattern(h);
  const std::string image = h.screen.save();
  const auto cells = h.screen.cells();
  h.screen.clear();
  const double start = h.clock.monotonic();
  imbox(h.rt, Rect{0, 0, 24, 79}, image, 20);
  EXPECT_EQ(h.screen.cells(), cells);
  EXPECT_LT(h.clock.monotonic() - start, 0.2);
  // Odd sizes close in from both sides without missing a cell.
  for (Rect r : {Rect{3, 4, 3, 4}, Rect{3, 4, 9, 6}, Rect{0, 0, 2, 79}}) {
    Headless g;
    pattern(g);
    const std::string img = g.screen.save(r.top, r.left, r.bottom, r.right);
    const auto want = g.screen.cells();
    g.screen.clear();
    pattern(g);
    g.screen.fill(r.top, r.left, r.bottom, r.right, xbase::Cell{'#', 0x4F});
    imbox(g.rt, r, img, 3);
    EXPECT_EQ(g.screen.cells(), want);
  }
}

TEST(BoxSave, HeaderAndImageRoundTrip) {
  Headless h;
  pattern(h);
  std::string s = boxSave(h.rt, 4, 22, 6, 30);
  ASSERT_EQ(s.size(), 4u + 2 * 3 * 9);
  EXPECT_EQ(static_cast<uint8_t>(s[0]), 4);
  EXPECT_EQ(static_cast<uint8_t>(s[1]), 22);
  EXPECT_EQ(static_cast<uint8_t>(s[2]), 3);
  EXPECT_EQ(static_cast<uint8_t>(s[3]), 9);
  EXPECT_EQ(s.substr(4), h.screen.save(4, 22, 6, 30));
  // Restored elsewhere: the same picture at (10, 30).
  boxRest(h.rt, s, 10, 30);
  EXPECT_EQ(h.screen.save(10, 30, 12, 38), s.substr(4));
  // Restored in place after being drawn over.
  const auto cells = h.screen.cells();
  bxx(h.rt, Rect{4, 22, 6, 30}, 0x70, 0, 7);
  std::string again = boxSave(h.rt, 4, 22, 6, 30);
  (void)again;
  boxRest(h.rt, s);
  EXPECT_EQ(h.screen.save(4, 22, 6, 30), s.substr(4));
  EXPECT_TRUE(boxRest(h.rt, "ab"));  // too short to hold a header: nothing
  (void)cells;
}

TEST(ShadowBox, ClearsFramesAndShadesTheLowerRight) {
  Headless h;
  pattern(h);
  const auto before = h.screen.cells();
  h.screen.setColor("N/W");
  std::string s = shadowBox(h.rt, 5, 10, 8, 20);  // double frame by default
  EXPECT_EQ(h.at(5, 10, 11), "╔═════════╗");
  EXPECT_EQ(h.at(6, 10, 11), "║         ║");
  EXPECT_EQ(h.at(8, 10, 11), "╚═════════╝");
  EXPECT_EQ(h.attr(6, 12), 0x70);
  EXPECT_EQ(h.attr(9, 11), 7);  // row below, from one column in
  EXPECT_EQ(h.attr(9, 21), 7);
  EXPECT_EQ(h.attr(6, 21), 7);  // column to the right, from one row down
  EXPECT_NE(h.attr(5, 21), 7);
  EXPECT_NE(h.attr(9, 10), 7);
  EXPECT_EQ(boxSaveRegion(s), (Rect{5, 10, 9, 21}));
  boxRest(h.rt, s);
  EXPECT_EQ(h.screen.cells(), before);

  std::string single = shadowBox(h.rt, 5, 10, 8, 20, 1, 8, '\xB1');
  EXPECT_EQ(h.at(5, 10, 3), "┌──");
  EXPECT_EQ(h.at(9, 11, 2), "▒▒");
  EXPECT_EQ(h.attr(9, 11), 8);
  boxRest(h.rt, single);
  shadowBox(h.rt, 5, 10, 8, 20, 0);
  EXPECT_EQ(h.at(5, 10, 11), std::string(11, ' '));
}

TEST(DblBox, FrameOneColumnInsideThePanel) {
  Headless h;
  h.screen.setColor("W/B");
  std::string s = dblBox(h.rt, 5, 10, 9, 30, 1);
  EXPECT_EQ(h.at(5, 10, 21), " ┌─────────────────┐ ");
  EXPECT_EQ(h.attr(5, 10), 0x70);
  EXPECT_EQ(h.attr(7, 13), 0x0F);  // interior W+/N from LC+3
  EXPECT_EQ(h.attr(7, 12), 0x70);
  EXPECT_EQ(h.screen.color().substr(0, 3), "W/B");  // colour put back
  EXPECT_EQ(h.attr(10, 31), 7);                     // shadow
  std::string d = dblBox(h.rt, 12, 10, 15, 30);
  EXPECT_EQ(h.at(12, 11, 2), "╔═");
}

TEST(MakeBox, RecordLayoutAndUnbox) {
  Headless h;
  pattern(h);
  h.screen.setColor("W/B,GR+/R");
  const std::string colourBefore = h.screen.color();
  const auto cells = h.screen.cells();
  const std::string under = h.screen.save(5, 9, 21, 50);
  std::string rec = makeBox(h.rt, 5, 10, 20, 50, std::string("N/BG,N/W"), 1);
  ASSERT_GE(rec.size(), 38u);
  EXPECT_EQ(rec.substr(38), under);
  EXPECT_EQ(rec.substr(0, 30),
            std::string(colourBefore + std::string(30 - colourBefore.size(), ' ')));
  EXPECT_EQ(rec.substr(30, 8), " 5 92150");
  EXPECT_EQ(rec.size(), 38u + 2 * 17 * 42);
  EXPECT_EQ(h.screen.color().substr(0, 9), "N/BG,N/W,");  // the box's colour stays
  EXPECT_EQ(h.attr(10, 9), 7);                            // lower-left shadow
  EXPECT_EQ(h.at(5, 10, 2), "┌─");
  EXPECT_EQ(h.attr(6, 11), 0x30);
  unBox(h.rt, rec);
  EXPECT_EQ(h.screen.cells(), cells);
  EXPECT_EQ(h.screen.color(), colourBefore);
  // A colour string longer than 30 characters is cut in the record.
  h.screen.setColor("GR+/BG,GR+/BG,GR+/BG,GR+/BG,GR+/BG");
  const std::string longColour = h.screen.color();
  ASSERT_GT(longColour.size(), 30u);
  std::string cut = makeBox(h.rt, 5, 10, 8, 20, std::string("N/W"), 0);
  EXPECT_EQ(cut.substr(0, 38), longColour.substr(0, 30) + " 510 820");
  EXPECT_EQ(cut.size(), 38u + 2 * 4 * 11);
  unBox(h.rt, cut);
  EXPECT_EQ(h.screen.cells(), cells);
}

TEST(MakeBox, ShadowAtTheScreenEdgeStaysInside) {
  Headless h;
  pattern(h);
  const auto cells = h.screen.cells();
  std::string rec = makeBox(h.rt, 3, 0, 6, 10, std::string("N/W"), 1);
  auto parsed = parseBoxRecord(rec);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->region, (Rect{3, 0, 7, 10}));
  unBox(h.rt, rec);
  EXPECT_EQ(h.screen.cells(), cells);
  // At the bottom right with a lower-right shadow.
  std::string rec2 = makeBox(h.rt, 20, 70, 24, 79, std::string("N/W"), 3);
  EXPECT_EQ(parseBoxRecord(rec2)->region, (Rect{20, 70, 24, 79}));
  unBox(h.rt, rec2);
  EXPECT_EQ(h.screen.cells(), cells);
}

TEST(UnBox, ImagesOfTheScreenAndOfARegion) {
  Headless h;
  pattern(h);
  const auto cells = h.screen.cells();
  const std::string all = h.screen.save();
  const std::string part = h.screen.save(2, 3, 4, 9);
  h.screen.clear();
  unBoxRegion(h.rt, part, Rect{2, 3, 4, 9});
  EXPECT_EQ(h.screen.save(2, 3, 4, 9), part);
  unBoxScreen(h.rt, all);
  EXPECT_EQ(h.screen.cells(), cells);
  unBox(h.rt, "not a record");  // ignored
  EXPECT_EQ(h.screen.cells(), cells);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// The tools' scheme as the shell's INITSUP creates it, with a few changes.
void testScheme(Runtime& rt) {
  setPublicVar(rt, "C_FRAME", xbase::Value::chr(xbase::cp437("╔═╗║╝═╚║·")));
  setPublicVar(rt, "C_SHADATT", xbase::Value::num(8));
  setPublicVar(rt, "C_SHADPOS", xbase::Value::num(3));
  setPublicVar(rt, "C_XPLODE", xbase::Value::logic(true));
}

TEST(MakeBox, TakesFrameShadowAndAnimationFromTheScheme) {
  UiHeadless h;
  // The boxes call INITSUP by name, as registered at start-up.
  xbase::Registry functions;
  h.rt.functions = &functions;
  functions.add("INITSUP", 0, -1, [](Runtime& rt, std::span<xbase::Value>) {
    testScheme(rt);
    return xbase::Value::chr("");
  });
  const int shownBefore = h.backend.presents();
  std::string rec = makeBox(h.rt, 5, 10, 12, 40, std::string("N/BG"));
  EXPECT_EQ(h.at(5, 10, 3), "╔══");
  EXPECT_EQ(h.at(8, 20, 1), "·");
  EXPECT_EQ(h.attr(13, 41), 8);  // lower-right shadow in C_SHADATT
  EXPECT_EQ(parseBoxRecord(rec)->region, (Rect{5, 10, 13, 41}));
  EXPECT_GT(h.backend.presents(), shownBefore);  // the box grew in steps
  // Closing always closes in, whatever C_XPLODE says.
  const int beforeClose = h.backend.presents();
  unBox(h.rt, rec);
  EXPECT_GT(h.backend.presents(), beforeClose);
  EXPECT_EQ(h.line(8), "");
}

}  // namespace
}  // namespace tl
