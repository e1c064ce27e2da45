/*
 * Checks the text-mode screen model in memory, with no terminal involved. The first tests cover
 * its two base encodings: UTF-8 to code page 437 bytes, and colour text to attribute bytes. The
 * rest drive a fresh Screen per test and read cells back, one character byte plus one attribute
 * byte each. Some calls share the current colour and cursor and move them, while direct cell
 * writes take explicit attributes and leave both alone, so the checks look at cursor and colour as
 * well as cells.
 */
#include "xbase/screen/screen.h"

#include <gtest/gtest.h>

#include "xbase/screen/cp437.h"

using xbase::Cell;
using xbase::cp437;
using xbase::Screen;

namespace {

// Collects the raw code page 437 bytes of the cells without converting them, so expected strings
// are plain ASCII. It does no clipping; callers keep col + len within 80.
std::string rowOf(const Screen& s, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += static_cast<char>(s.cell(row, c).ch);
  return out;
}

}  // namespace

TEST(Cp437, RoundTripsEveryByteThroughUnicode) {
  // Starts at 1 because byte 0 is shown as a blank and so cannot come back as itself.
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(xbase::toCp437(xbase::fromCp437(one)), one) << "byte " << b;
  }
}

TEST(Cp437, MapsTheGlyphsTheProgramUses) {
  struct Case {
    const char* utf8;
    unsigned char byte;
  } cases[] = {{"▓", 178}, {"░", 176}, {"─", 196}, {"√", 251}, {"·", 250}, {"½", 171},
               {"↑", 24},  {"↓", 25},  {"→", 26},  {"←", 27},  {"┌", 218}, {"┘", 217},
               {"├", 195}, {"┤", 180}, {"╟", 199}, {"╢", 182}, {"é", 130}, {"ß", 225}};
  for (const auto& c : cases) {
    EXPECT_EQ(xbase::cp437(c.utf8), std::string(1, static_cast<char>(c.byte))) << c.utf8;
    EXPECT_EQ(xbase::fromCp437(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
}

TEST(Cp437, UnmappableAndMalformedInputBecomesTheMissingMark) {
  // The whole three-byte sequence yields one mark, whereas the two invalid bytes below yield one
  // each.
  EXPECT_EQ(xbase::toCp437("a\xE2\x82\xACz"), "a?z");      // euro sign has no code
  EXPECT_EQ(xbase::toCp437("a\xC3"), "a?");                // cut-off sequence
  EXPECT_EQ(xbase::toCp437("\xFF\xFE"), "??");             // never valid
  EXPECT_EQ(xbase::fromCp437(std::string(1, '\0')), " ");  // zero shows blank
}

TEST(Colours, ParsesPairs) {
  // The attribute is background * 16 + foreground, with N=0, B=1, G=2, R=4 added together, W=7,
  // and + adding 8 to the foreground. A + on the background, or a * on either side, sets bit 0x80
  // instead: GR+/b+ is 6+8 = 0x0E, plus 0x10, plus 0x80, giving 0x9E. A missing side counts as 0.
  struct Case {
    const char* text;
    int attr;
  } cases[] = {{"W/N", 0x07},    {"N/W", 0x70},   {"W+/B", 0x1F},      {"w+/b", 0x1F},
               {"GR+/b+", 0x9E}, {"BG+/R", 0x4B}, {"BR/GR", 0x65},     {"RB/N", 0x05},
               {"W*/R", 0xC7},   {"N+/W", 0x78},  {"W", 0x07},         {"/B", 0x10},
               {"GB/RG", 0x63},  {"15/1", 0x1F},  {" W + / B ", 0x1F}, {"+w/n", 0x0F},
               {"W/N+", 0x87},   {"R*/W+", 0xF4}};
  for (const auto& c : cases) {
    auto a = xbase::parseColourPair(c.text);
    ASSERT_TRUE(a.has_value()) << c.text;
    EXPECT_EQ(*a, c.attr) << c.text;
  }
  // Unknown letter, a third part, a number above 15, and letters mixed with digits.
  for (const char* bad : {"Q/N", "W/B/G", "16/0", "W3/N"})
    EXPECT_FALSE(xbase::parseColourPair(bad).has_value()) << bad;
}

TEST(Colours, SetColorReturnsThePreviousStringAndRestoresIt) {
  Screen s;
  EXPECT_EQ(s.color(), "W/N,N/W,N/N,N/N,N/W");
  std::string old = s.setColor("w+/b,gr+/r");
  EXPECT_EQ(old, "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(s.color(), "W+/B,GR+/R,N/N,N/N,N/W");
  EXPECT_EQ(s.standardAttr(), 0x1F);
  EXPECT_EQ(s.enhancedAttr(), 0x4E);
  // Empty and invalid pairs leave their slot alone.
  s.setColor(",N/W,,,Q/Q");
  EXPECT_EQ(s.color(), "W+/B,N/W,N/N,N/N,N/W");
  s.setColor(old);
  EXPECT_EQ(s.color(), old);
  // Moves the first pair off its default, so that the empty string below has something to reset.
  s.setColor("N/W");
  s.setColor("");
  EXPECT_EQ(s.color(), "W/N,N/W,N/N,N/N,N/W");
}

TEST(Screen, SayWritesInTheStandardOrEnhancedColourAndMovesTheCursor) {
  Screen s;
  s.setColor("W+/B,N/W");
  s.say(3, 10, "Hello");
  EXPECT_EQ(rowOf(s, 3, 10, 5), "Hello");
  EXPECT_EQ(s.cell(3, 10).attr, 0x1F);
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.col(), 15);
  s.say(4, 0, "X", true);
  EXPECT_EQ(s.cell(4, 0).attr, 0x70);
  // Text past the right edge is cut off; COL() stops at 80.
  s.say(5, 76, "abcdefgh");
  EXPECT_EQ(rowOf(s, 5, 76, 4), "abcd");
  EXPECT_EQ(s.cell(6, 0).ch, ' ');
  EXPECT_EQ(s.col(), 80);
  // Off-screen writes do nothing and do not crash.
  s.say(-1, 0, "x");
  s.say(25, 0, "x");
  // Columns -3 to -1 swallow "abc", so only the "d" lands on the screen, at column 0.
  s.say(0, -3, "abcd");
  EXPECT_EQ(s.cell(0, 0).ch, 'd');
}

TEST(Screen, ClearingUsesTheStandardColour) {
  Screen s;
  s.fill(0, 0, 24, 79, Cell{'x', 0x4F});
  s.setColor("GR/B");
  // GR/B is 6 on 1, so cleared cells get 0x16 in place of the 0x4F they were filled with.
  s.clearEol(2, 70);
  EXPECT_EQ(rowOf(s, 2, 68, 12), "xx          ");
  EXPECT_EQ(s.cell(2, 70).attr, 0x16);
  EXPECT_EQ(s.cell(3, 0).ch, 'x');
  s.clearEos(20, 40);
  EXPECT_EQ(s.cell(20, 39).ch, 'x');
  EXPECT_EQ(s.cell(20, 40).ch, ' ');
  EXPECT_EQ(s.cell(24, 0).ch, ' ');
  EXPECT_EQ(s.row(), 20);
  EXPECT_EQ(s.col(), 40);
  // Both corners are inclusive: columns 5 and 6 of rows 5 and 6 go blank, their neighbours stay.
  s.clearRegion(5, 5, 6, 6);
  EXPECT_EQ(rowOf(s, 5, 4, 4), "x  x");
  EXPECT_EQ(rowOf(s, 7, 5, 2), "xx");
  s.clear();
  EXPECT_EQ(s.cell(10, 10), (Cell{' ', 0x16}));
  EXPECT_EQ(s.row(), 0);
  EXPECT_EQ(s.col(), 0);
}

TEST(Screen, ScrollMovesOnlyTheRegion) {
  Screen s;
  for (int r = 0; r < 25; ++r) s.putText(r, 0, std::string(80, static_cast<char>('A' + r)), 0x07);
  // A positive count moves text up: row 2 (C) takes the D of row 3 inside columns 10 to 19, and
  // row 5 is left blank.
  s.scroll(2, 10, 5, 19, 1);  // up one
  EXPECT_EQ(rowOf(s, 2, 9, 12), "CDDDDDDDDDDC");
  EXPECT_EQ(rowOf(s, 4, 10, 10), "FFFFFFFFFF");
  EXPECT_EQ(rowOf(s, 5, 10, 10), "          ");
  EXPECT_EQ(rowOf(s, 6, 10, 10), "GGGGGGGGGG");
  s.scroll(2, 10, 5, 19, -2);  // down two
  EXPECT_EQ(rowOf(s, 2, 10, 10), "          ");
  EXPECT_EQ(rowOf(s, 3, 10, 10), "          ");
  EXPECT_EQ(rowOf(s, 4, 10, 10), "DDDDDDDDDD");
  EXPECT_EQ(rowOf(s, 5, 10, 10), "EEEEEEEEEE");
  // The region is four rows high, so 0 blanks it outright, and so does any count of 4 or more in
  // either direction.
  for (int n : {0, 4, -4, 100}) {
    s.putText(10, 0, "abc", 0x07);
    s.scroll(10, 0, 13, 2, n);
    EXPECT_EQ(rowOf(s, 10, 0, 3), "   ") << n;
  }
}

TEST(Screen, SaveAndRestoreImagesAreTwoBytesACellRowByRow) {
  Screen s;
  s.putText(1, 1, "ab", 0x1E);
  s.putText(2, 1, "cd", 0x2F);
  std::string img = s.save(1, 1, 2, 2);
  // The literals are split because a hex escape would otherwise take the following letter as
  // another digit.
  EXPECT_EQ(img, std::string("a\x1E"
                             "b\x1E"
                             "c\x2F"
                             "d\x2F"));
  EXPECT_EQ(s.save().size(), 25u * 80 * 2);
  s.clear();
  s.restore(10, 40, 11, 41, img);  // another place
  EXPECT_EQ(rowOf(s, 10, 40, 2), "ab");
  EXPECT_EQ(rowOf(s, 11, 40, 2), "cd");
  EXPECT_EQ(s.cell(11, 41).attr, 0x2F);
  // A short image fills what it covers and leaves the rest; odd bytes ignored.
  s.restore(0, 0, 0, 3, std::string("x\x07y"));
  EXPECT_EQ(rowOf(s, 0, 0, 3), "x  ");
  // A region beyond the screen is clipped on both sides the same way.
  s.putText(24, 78, "zz", 0x07);
  // Only row 24, columns 78 and 79 exist, so the image is 2 cells * 2 bytes = 4.
  std::string edge = s.save(24, 78, 30, 90);
  EXPECT_EQ(edge.size(), 4u);
  s.restore(24, 78, 30, 90, edge);
  EXPECT_EQ(rowOf(s, 24, 78, 2), "zz");
}

TEST(Screen, DirectCellWritesLeaveCursorAndColourAlone) {
  Screen s;
  s.setColor("W+/B");
  s.setPos(7, 9);
  s.putText(0, 0, cp437("┌─┐"), 0x4F);
  s.putChar(1, 0, 'Q');
  // Changes the attribute only; the line glyph 196 written by putText must survive.
  s.putAttr(0, 1, 0x70);
  s.fillAttr(3, 3, 4, 4, 0x08);
  EXPECT_EQ(s.row(), 7);
  EXPECT_EQ(s.col(), 9);
  EXPECT_EQ(s.color(), "W+/B,N/W,N/N,N/N,N/W");
  EXPECT_EQ(s.cell(0, 0), (Cell{218, 0x4F}));
  EXPECT_EQ(s.cell(0, 1), (Cell{196, 0x70}));
  EXPECT_EQ(s.cell(1, 0).ch, 'Q');
  EXPECT_EQ(s.cell(3, 3).attr, 0x08);
  // rowText gives UTF-8, where each of these glyphs takes three bytes, so 9 bytes are three cells.
  EXPECT_EQ(s.rowText(0).substr(0, 9), "┌─┐");
}

TEST(Screen, ConsoleOutputWrapsAndScrollsTheWholeScreen) {
  Screen s;
  s.putText(0, 0, "top", 0x07);
  s.setPos(24, 78);
  s.write("abc\r\nz");
  // "ab" ends row 24, "c" wraps and scrolls; then CR LF scrolls again.
  EXPECT_EQ(rowOf(s, 22, 78, 2), "ab");
  // Written on row 24 after the wrap, then lifted one row by the line feed.
  EXPECT_EQ(rowOf(s, 23, 0, 1), "c");
  EXPECT_EQ(rowOf(s, 24, 0, 1), "z");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_NE(rowOf(s, 0, 0, 3), "top");
}
