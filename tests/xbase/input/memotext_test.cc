#include "xbase/input/memotext.h"

#include <gtest/gtest.h>

#include <random>

using xbase::MemoText;

namespace {

std::vector<std::string> lines(const MemoText& m) {
  std::vector<std::string> v;
  for (int i = 0; i < m.lineCount(); ++i) v.emplace_back(m.line(i));
  return v;
}

using L = std::vector<std::string>;

TEST(MemoText, WrapsAtBlanksAndCutsLongWords) {
  struct {
    const char* text;
    int width;
    L want;
  } cases[] = {
      {"", 10, {""}},
      {"short", 10, {"short"}},
      {"the quick brown fox", 10, {"the quick ", "brown fox"}},
      {"abcdefghijklmnop", 5, {"abcde", "fghij", "klmno", "p"}},
      // A line filled exactly is followed by an empty one for the cursor.
      {"12345", 5, {"12345", ""}},
      {"one\r\ntwo\r\n", 10, {"one", "two", ""}},
      {"a\nb\rc", 10, {"a", "b", "c"}},
      // Soft breaks of an earlier wrap are undone and the text rewrapped.
      {"the quick \x8D\nbrown fox", 40, {"the quick brown fox"}},
  };
  for (auto& c : cases) {
    MemoText m(c.text, c.width);
    EXPECT_EQ(lines(m), c.want) << c.text;
  }
}

TEST(MemoText, UnchangedTextComesBackByteForByte) {
  const char* text = "a\r\nb\nc\r\x8D\nd";
  MemoText m(text, 3);
  m.down();
  m.end();
  EXPECT_FALSE(m.modified());
  EXPECT_EQ(m.text(), text);
}

TEST(MemoText, EachParagraphKeepsItsLineEnd) {
  MemoText m("ab\ncd\r\nef", 20);
  m.type('X', true);  // "Xab"
  EXPECT_EQ(m.text(), "Xab\ncd\r\nef");
  m.textEnd();
  m.enter(true);
  m.type('g', true);
  EXPECT_EQ(m.text(), "Xab\ncd\r\nef\r\ng");
}

TEST(MemoText, TypingRewrapsOnlyTheParagraphAndMovesWords) {
  MemoText m("aaa bbb ccc\r\nnext", 8);
  EXPECT_EQ(lines(m), (L{"aaa bbb ", "ccc", "next"}));
  m.moveTo(0, 3);
  for (char c : std::string("xx")) m.type(c, true);
  EXPECT_EQ(lines(m), (L{"aaaxx ", "bbb ccc", "next"}));
  EXPECT_EQ(m.cursorLine(), 0);
  EXPECT_EQ(m.cursorCol(), 5);
  // Overwrite replaces, never swallows the line end.
  m.moveTo(2, 3);
  m.type('T', false);
  m.type('!', false);
  EXPECT_EQ(m.text(), "aaaxx bbb ccc\r\nnexT!");
}

TEST(MemoText, CursorMovesKeepTheGoalColumn) {
  MemoText m("long line here\r\nab\r\nanother long one", 40);
  m.moveTo(0, 10);
  m.down();
  EXPECT_EQ(m.cursorCol(), 2);  // clamped on the short line
  m.down();
  EXPECT_EQ(m.cursorCol(), 10);  // and restored on the long one
  m.up();
  m.up();
  EXPECT_EQ(m.cursorLine(), 0);
  EXPECT_EQ(m.cursorCol(), 10);
  m.up();  // stays on the first line
  EXPECT_EQ(m.cursorLine(), 0);
  m.textEnd();
  EXPECT_EQ(m.cursorLine(), 2);
  EXPECT_EQ(m.cursorCol(), 16);
  m.right();  // nothing past the end
  EXPECT_EQ(m.cursorCol(), 16);
  m.home();
  m.left();  // back over the line end
  EXPECT_EQ(m.cursorLine(), 1);
  EXPECT_EQ(m.cursorCol(), 2);
  m.textStart();
  m.wordRight();
  EXPECT_EQ(m.cursorCol(), 5);
  m.wordRight();
  m.wordLeft();
  EXPECT_EQ(m.cursorCol(), 5);
}

TEST(MemoText, OnAWrappedLineEndStopsBeforeTheNextLine) {
  MemoText m("aaa bbb ccc", 8);
  m.end();
  EXPECT_EQ(m.cursorLine(), 0);
  EXPECT_EQ(m.cursorCol(), 7);
  m.right();
  EXPECT_EQ(m.cursorLine(), 1);
  EXPECT_EQ(m.cursorCol(), 0);
}

TEST(MemoText, SplitAndJoinParagraphs) {
  MemoText m("hello world", 40);
  m.moveTo(0, 5);
  m.enter(true);
  EXPECT_EQ(m.text(), "hello\r\n world");
  m.backspace();  // at the start of a paragraph: join
  EXPECT_EQ(m.text(), "hello world");
  EXPECT_EQ(m.cursorCol(), 5);
  m.end();
  m.enter(true);
  m.type('x', true);
  m.moveTo(0, 11);
  m.del();  // at the end of a paragraph: join the next
  EXPECT_EQ(m.text(), "hello worldx");
  m.textStart();
  m.backspace();  // nothing before the start
  m.textEnd();
  m.del();  // nothing after the end
  EXPECT_EQ(m.text(), "hello worldx");
  // Overwrite Enter moves on without splitting.
  MemoText o("ab\r\ncd", 40);
  o.enter(false);
  EXPECT_EQ(o.cursorLine(), 1);
  EXPECT_FALSE(o.modified());
}

TEST(MemoText, CtrlYAndCtrlT) {
  MemoText m("one\r\ntwo\r\nthree", 40);
  m.down();
  m.deleteLine();
  EXPECT_EQ(m.text(), "one\r\nthree");
  EXPECT_EQ(m.cursorLine(), 1);
  m.deleteLine();  // the last line is emptied, not removed with the line end before it
  EXPECT_EQ(m.text(), "one\r\n");
  MemoText w("aaa bbb ccc", 8);  // "aaa bbb " / "ccc"
  w.deleteLine();
  EXPECT_EQ(w.text(), "ccc");
  MemoText t("foo  bar baz", 40);
  t.deleteWordRight();
  EXPECT_EQ(t.text(), "bar baz");
  t.end();
  t.deleteWordRight();  // at the end: nothing to join
  EXPECT_EQ(t.text(), "bar baz");
}

TEST(MemoText, ControlCharactersAreRefused) {
  MemoText m("", 10);
  EXPECT_FALSE(m.type('\x01', true));
  EXPECT_TRUE(m.type('\t', true));
  EXPECT_FALSE(m.type('\r', true));
  EXPECT_EQ(m.text(), "\t");
}

TEST(MemoText, SoftBreaksOnRequest) {
  MemoText m("aaa bbb ccc\r\nx", 8);
  EXPECT_EQ(m.textWithSoftBreaks(), "aaa bbb \x8D\nccc\r\nx");
}

TEST(MemoText, PagingOverManyParagraphs) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + " with some words in it\r\n";
  MemoText m(text, 12);
  EXPECT_EQ(m.lineCount(), 1000 * 3 + 1);
  m.pageDown(20);
  EXPECT_EQ(m.cursorLine(), 20);
  m.textEnd();
  EXPECT_EQ(m.cursorLine(), 3000);
  m.pageUp(30);
  EXPECT_EQ(m.cursorLine(), 2970);
  EXPECT_EQ(std::string(m.line(2970)), "line 990 ");
  m.moveTo(1500, 0);
  EXPECT_EQ(std::string(m.line(m.cursorLine())), "line 500 ");
  m.deleteLine();  // first display line of a wrapped paragraph
  EXPECT_EQ(std::string(m.line(1500)), "with some ");
  EXPECT_EQ(m.lineCount(), 3000);
}

}  // namespace

namespace {

// Edits wrap again only from the line before the edit on; after every edit
// the lines must be those of the same text wrapped from scratch.
TEST(MemoText, IncrementalWrapMatchesAFreshWrap) {
  std::mt19937 rng(7);
  const char alphabet[] = "ab  cdefg hij  klmnop qrs";
  for (int width : {1, 3, 8, 17}) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    text += "\r\nsecond paragraph here\r\n";
    MemoText m(text, width);
    for (int step = 0; step < 600; ++step) {
      m.moveTo(static_cast<int>(rng() % m.lineCount()), static_cast<int>(rng() % (width + 2)));
      switch (rng() % 6) {
        case 0: m.type(alphabet[rng() % (sizeof alphabet - 1)], true); break;
        case 1: m.type(alphabet[rng() % (sizeof alphabet - 1)], false); break;
        case 2: m.backspace(); break;
        case 3: m.del(); break;
        case 4: m.deleteWordRight(); break;
        case 5:
          if (rng() % 8 == 0) m.deleteLine();
          else m.type(' ', true);
          break;
      }
      MemoText fresh(m.text(), width);
      ASSERT_EQ(lines(m), lines(fresh)) << "width " << width << " step " << step;
    }
  }
}

}  // namespace

namespace {

// Line ends that would read back as something else are written as CR LF.
TEST(MemoText, EditedTextReadsBackAsTheSameLines) {
  struct {
    const char* text;
    int line, col;
    const char* want;
  } cases[] = {
      // A lone CR, then a line emptied by the edit that ends in LF.
      {"ab\rx\nc", 1, 1, "ab\r\n\nc"},
      // Character 141 left at the end of an LF-ended line.
      {"ab\x8Dx\nc", 0, 4, "ab\x8D\r\nc"},
  };
  for (auto& c : cases) {
    MemoText m(c.text, 40);
    m.moveTo(c.line, c.col);
    m.backspace();
    EXPECT_EQ(m.text(), c.want);
    MemoText back(m.text(), 40);
    EXPECT_EQ(lines(back), lines(m));
  }
}

}  // namespace
