#include "tools/viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <string>
#include <vector>

#include "lists/command_fixture.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"

namespace tl {
namespace {

using tltest::CommandFixture;

// The lines of a file as the viewer reads them forward from the start, and
// the line starts it finds stepping back from the end.
struct Walk {
  std::vector<std::string> lines;
  std::vector<uint64_t> starts, backStarts;
  bool tooLong = false;
};

Walk walk(CommandFixture& f, const std::string& bytes) {
  f.write("T.TXT", bytes);
  auto file = f.rt().env->open("T.TXT", xbase::OpenMode::Read);
  EXPECT_TRUE(file.isOk());
  TextLines t(file.take());
  Walk w;
  for (uint64_t pos = 0; pos < t.end();) {
    auto line = t.lineAt(pos);
    if (line.tooLong) {
      w.tooLong = true;
      return w;
    }
    w.lines.push_back(line.bytes);
    w.starts.push_back(pos);
    pos = line.next;
  }
  for (uint64_t pos = t.end(); pos > 0;) {
    auto before = t.lineBefore(pos);
    if (!before) {
      w.tooLong = true;
      return w;
    }
    w.backStarts.insert(w.backStarts.begin(), *before);
    pos = *before;
  }
  return w;
}

TEST(TextLines, LineEndsOfEveryKindReadTheSameForwardAndBack) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
      {"LF only", "one\ntwo\nthree\n", {"one", "two", "three"}},
      {"CR only keeps every first character", "one\rtwo\rthree\r", {"one", "two", "three"}},
      {"no line end at the end", "one\r\ntwo", {"one", "two"}},
      {"mixed, with empty lines", "a\n\rb\r\r\nc\n\nd", {"a", "", "b", "", "c", "", "d"}},
      {"empty file", "", {}},
      {"a single line end", "\r\n", {""}},
      {"Ctrl-Z padding is not text", "one\r\ntwo\r\n\x1A\x1A\x1A", {"one", "two"}},
      {"Ctrl-Z inside a line stays",
       "a\x1A"
       "b\r\n",
       {"a\x1A"
        "b"}},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    Walk w = walk(f, c.bytes);
    EXPECT_FALSE(w.tooLong) << c.what;
    EXPECT_EQ(w.lines, c.lines) << c.what;
    EXPECT_EQ(w.backStarts, w.starts) << c.what;
  }
}

TEST(TextLines, OnlyALineBeyondTheReachIsNotText) {
  struct Case {
    const char* what;
    std::string bytes;
    bool tooLong;
  };
  const std::vector<Case> cases = {
      {"2,000 characters in lines ended by LF",
       std::string(1000, 'x') + "\n" + std::string(999, 'y') + "\n", false},
      {"a line of exactly the reach", std::string(TextLines::kReach, 'x') + "\r\n", false},
      {"a last line of the reach without line end", "a\n" + std::string(TextLines::kReach, 'x'),
       false},
      {"one byte past the reach", std::string(TextLines::kReach + 1, 'x') + "\r\n", true},
      {"no line end at all", std::string(3 * TextLines::kReach, 'z'), true},
      {"a long line at the end, reached going back",
       "a\n" + std::string(2 * TextLines::kReach, 'x') + "\n", true},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    EXPECT_EQ(walk(f, c.bytes).tooLong, c.tooLong) << c.what;
  }
}

TEST(ViewerText, TabsUtf8AndCodePage437) {
  struct Case {
    const char* what;
    std::string bytes, shown;
  };
  const std::vector<Case> cases = {
      {"tab to the next multiple of 8", "ab\tc\t\td", "ab      c               d"},
      {"tab at a stop moves a whole stop", "12345678\tx", "12345678        x"},
      {"valid UTF-8 is decoded", "caf\xC3\xA9 \xE2\x94\x80", "caf\x82 \xC4"},
      {"a UTF-8 character code page 437 lacks",
       "\xE2\x82\xAC"
       "5",
       "?5"},
      {"not UTF-8: code page 437 bytes", "caf\x82 \xC4\xC4", "caf\x82 \xC4\xC4"},
      {"a zero byte shows as a blank", std::string("a\0b", 3), "a b"},
      {"control bytes keep their glyphs", "\x01\x1B", "\x01\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(viewerText(c.bytes), c.shown) << c.what;
}

// Lines "Line 1" ... "Line n", each ended by CR LF.
std::string numbered(int n, const std::string& end = "\r\n") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "Line " + std::to_string(i) + end;
  return s;
}

// Shows T.TXT in FILEREAD(3, 3, 21, 77) and presses the keys; the screen is
// read while the viewer waits for the next key.
void view(CommandFixture& f, const std::string& keys, const std::string& name = "T.TXT") {
  f.feed(keys);
  EXPECT_THROW(fileRead(f.rt(), 3, 3, 21, 77, name), xbase::ScriptExhausted);
}

// The text rows 4 to 18 of the window, columns 4 to 76, trailing blanks cut.
std::vector<std::string> shown(CommandFixture& f) {
  std::vector<std::string> rows;
  for (int r = 4; r <= 18; ++r) {
    std::string t = f.row(r);
    // Columns 4..76 as UTF-8: the frame is one character of three bytes.
    std::string inner;
    int col = 0;
    for (size_t i = 0; i < t.size();) {
      size_t len = (t[i] & 0x80) == 0      ? 1
                   : (t[i] & 0xE0) == 0xC0 ? 2
                   : (t[i] & 0xF0) == 0xE0 ? 3
                                           : 4;
      if (col >= 4 && col <= 76) inner += t.substr(i, len);
      i += len;
      ++col;
    }
    while (!inner.empty() && inner.back() == ' ') inner.pop_back();
    rows.push_back(inner);
  }
  return rows;
}

std::vector<std::string> lines(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("Line " + std::to_string(i));
  while (v.size() < 15) v.push_back("");
  return v;
}

TEST(FileRead, WindowFrameTitleAndHelpLine) {
  CommandFixture f;
  f.write("T.TXT", numbered(3));
  view(f, "", "t.txt");
  EXPECT_EQ(f.row(3).substr(0, 9 + 7), "   ┌─[T.TXT]");
  EXPECT_EQ(
      f.row(19), "   ├" + [] {
        std::string s;
        for (int i = 0; i < 73; ++i) s += "─";
        return s;
      }() + "┤");
  EXPECT_NE(f.row(20).find("│ [↑↓→← PGUP PGDN HOME END] [ESC to quit]"), std::string::npos)
      << f.row(20);
  EXPECT_EQ(shown(f), lines(1, 3));
}

TEST(FileRead, EveryKeyMovesAsItShould) {
  struct Case {
    const char* keys;
    int first, last;  // the lines shown
  };
  // 40 lines in a window of 15.
  const std::vector<Case> cases = {
      {"", 1, 15},
      {"{Down}", 2, 16},
      {"{Up}", 1, 15},
      {"{PgDn}", 16, 30},
      {"{PgDn}{PgDn}", 26, 40},
      {"{PgDn}{PgDn}{PgDn}{Down}", 26, 40},
      {"{PgDn}{Up}{Up}", 14, 28},
      {"{End}", 26, 40},
      {"{End}{PgUp}", 11, 25},
      {"{End}{PgUp}{PgUp}{PgUp}", 1, 15},
      {"{End}{Home}", 1, 15},
      {"{Down}{Down}{PgUp}", 1, 15},
      {"x{F10}", 1, 15},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
      CommandFixture f;
      f.write("T.TXT", numbered(40, end));
      view(f, c.keys);
      EXPECT_EQ(shown(f), lines(c.first, c.last)) << c.keys << " with line ends " << int(end[0]);
    }
  }
}

TEST(FileRead, ShortAndEmptyFilesStayPut) {
  for (const char* keys : {"{Down}", "{PgDn}", "{End}", "{Up}", "{PgUp}", "{Home}", "{End}{Up}"}) {
    CommandFixture f;
    f.write("T.TXT", numbered(3));
    view(f, keys);
    EXPECT_EQ(shown(f), lines(1, 3)) << keys;
    CommandFixture e;
    e.write("T.TXT", "");
    view(e, keys);
    EXPECT_EQ(shown(e), lines(1, 0)) << keys;
  }
}

TEST(FileRead, SidewaysInStepsOfFive) {
  // 80 characters: with its 10 blanks the line allows Right while it is at
  // least LINEOFFSET + 73 long: at offsets 1, 6, 11 and 16.
  std::string text;
  for (int i = 0; i < 8; ++i) text += std::to_string(i) + ".........";
  struct Case {
    const char* keys;
    std::string first;
  };
  const std::vector<Case> cases = {
      {"{Right}", text.substr(5)},
      {"{Right}{Right}{Right}{Right}", text.substr(20)},
      {"{Right}{Right}{Right}{Right}{Right}", text.substr(20)},
      {"{Right}{Left}", text},
      {"{Left}", text.substr(0, 73)},
  };
  for (const Case& c : cases) {
    CommandFixture g;
    g.write("T.TXT", text + "\r\nshort\r\n");
    view(g, c.keys);
    EXPECT_EQ(shown(g)[0], c.first.substr(0, 73)) << c.keys;
  }
}

TEST(FileRead, NotTextGivesTheNoticeAndCloses) {
  CommandFixture f;
  f.write("T.TXT", std::string(10000, 'x'));
  view(f, "");
  const std::string screen = f.rt().screen->text();
  EXPECT_NE(screen.find("---- Unable to read this file ----"), std::string::npos) << screen;
  EXPECT_NE(screen.find("---- (It does not appear to   ----"), std::string::npos) << screen;
  EXPECT_NE(screen.find("----   be a TEXT file)        ----"), std::string::npos) << screen;
  // After the notice the window is gone.
  CommandFixture g;
  g.write("T.TXT", std::string(10000, 'x'));
  g.feed("{Enter}");
  EXPECT_TRUE(fileRead(g.rt(), 3, 3, 21, 77, "T.TXT"));
  EXPECT_EQ(g.row(3), "");
}

TEST(FileRead, BinaryJunkShowsOrIsRefused) {
  // Bytes of every value, in a fixed pseudo-random order, with and without
  // line ends among them.
  uint32_t x = 12345;
  std::string junk;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    junk += static_cast<char>(x >> 24);
  }
  std::string noEnds = junk;
  for (char& c : noEnds)
    if (c == '\r' || c == '\n') c = 'x';
  for (const std::string& bytes : {junk, noEnds}) {
    CommandFixture f;
    f.write("T.TXT", bytes);
    view(f, "");
    const std::string screen = f.rt().screen->text();
    const bool shown = screen.find("[T.TXT]") != std::string::npos;
    const bool refused = screen.find("Unable to read this file") != std::string::npos;
    EXPECT_TRUE(shown || refused) << screen;
    // Every move ends in the window or in the notice (the sanitizer build
    // watches the reads).
    f.feed("{PgDn}{End}{PgUp}{Up}{Right}{Home}{Down}{End}{Up}");
    try {
      fileRead(f.rt(), 3, 3, 21, 77, "T.TXT");
    } catch (const xbase::ScriptExhausted&) {
    }
  }
}

TEST(FileRead, EscLeavesTheScreenAsItWas) {
  CommandFixture f;
  f.write("T.TXT", numbered(40));
  const std::string before = f.rt().screen->text();
  f.feed("{PgDn}{Esc}");
  EXPECT_TRUE(fileRead(f.rt(), 3, 3, 21, 77, "T.TXT"));
  EXPECT_EQ(f.rt().screen->text(), before);
}

TEST(FileRead, NamesThatAreNotRegularFiles) {
  CommandFixture f;
  ASSERT_EQ(mkfifo(f.path("PIPE.TXT").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(f.path("DIR.TXT").c_str(), 0700), 0);
  EXPECT_FALSE(fileRead(f.rt(), 3, 3, 21, 77, "MISSING.TXT"));
  EXPECT_FALSE(fileRead(f.rt(), 3, 3, 21, 77, "DIR.TXT"));
  view(f, "", "PIPE.TXT");
  EXPECT_NE(f.rt().screen->text().find("Error opening file : PIPE.TXT"), std::string::npos)
      << f.rt().screen->text();
}

TEST(FileRead, NamePromptAndPickList) {
  CommandFixture f;
  f.write("B.TXT", "bee\r\n");
  f.write("A.TXT", "ay\r\n");
  f.write("C.DOC", "sea\r\n");
  ASSERT_EQ(mkfifo(f.path("P.TXT").c_str(), 0600), 0);
  // Esc at the prompt.
  f.feed("{Esc}");
  EXPECT_FALSE(fileRead(f.rt()));
  // A typed name.
  f.feed("b.txt{Enter}");
  EXPECT_THROW(fileRead(f.rt(), 3, 3, 21, 77), xbase::ScriptExhausted);
  EXPECT_NE(f.row(3).find("[B.TXT       ]"), std::string::npos) << f.row(3);
  EXPECT_EQ(shown(f)[0], "bee");
  // The prompt itself.
  CommandFixture g;
  g.feed("");
  EXPECT_THROW(fileRead(g.rt(), 3, 3, 21, 77), xbase::ScriptExhausted);
  EXPECT_NE(g.rt().screen->text().find(
                "File to list (ENTER or *Wildcards for picklist - ESC to exit)"),
            std::string::npos)
      << g.rt().screen->text();
  // An empty answer offers the regular files, sorted; the second is B.TXT.
  CommandFixture h;
  h.write("B.TXT", "bee\r\n");
  h.write("A.TXT", "ay\r\n");
  h.write("C.DOC", "sea\r\n");
  ASSERT_EQ(mkfifo(h.path("P.TXT").c_str(), 0600), 0);
  h.feed("{Enter}");
  EXPECT_THROW(fileRead(h.rt(), 3, 3, 21, 77), xbase::ScriptExhausted);
  const std::string list = h.rt().screen->text();
  EXPECT_NE(list.find("A.TXT"), std::string::npos) << list;
  EXPECT_NE(list.find("C.DOC"), std::string::npos) << list;
  EXPECT_EQ(list.find("P.TXT"), std::string::npos) << list;
  CommandFixture k;
  k.write("B.TXT", "bee\r\n");
  k.write("A.TXT", "ay\r\n");
  k.feed("*.txt{Enter}{Down}{Enter}");
  EXPECT_THROW(fileRead(k.rt(), 3, 3, 21, 77), xbase::ScriptExhausted);
  EXPECT_EQ(shown(k)[0], "bee");
  // Esc in the pick list.
  CommandFixture m;
  m.write("A.TXT", "ay\r\n");
  m.feed("{Enter}{Esc}");
  EXPECT_FALSE(fileRead(m.rt(), 3, 3, 21, 77));
}

TEST(FileRead, FileThatGrowsOrShrinksWhileShown) {
  // Every look goes to the file as it is now.
  CommandFixture g;
  g.write("T.TXT", numbered(40));
  auto file = g.rt().env->open("T.TXT", xbase::OpenMode::Read);
  ASSERT_TRUE(file.isOk());
  TextLines t(file.take());
  EXPECT_EQ(t.lineAt(0).bytes, "Line 1");
  g.write("T.TXT", numbered(2));  // truncated and rewritten in place
  EXPECT_EQ(t.end(), numbered(2).size());
  EXPECT_EQ(t.lineBefore(1000), 8u);  // past the end: the last line
  g.write("T.TXT", numbered(50));
  EXPECT_EQ(t.end(), numbered(50).size());
}

TEST(FileRead, WindowFollowsAFileChangedWhileShown) {
  // F2 grows the file to 40 lines and F3 cuts it to 2 while the window is
  // up (SET KEY handlers run inside the viewer's key wait).
  struct Case {
    const char* keys;
    int first, last;
  };
  const std::vector<Case> cases = {
      {"{F2}{End}", 26, 40},
      {"{F2}{PgDn}", 1, 15},  // the window fills its empty rows first
      {"{F2}{End}{F3}{Home}", 1, 2},
      {"{F2}{End}{F3}{Up}{Up}", 1, 2},
      {"{F2}{End}{F3}{PgUp}", 1, 2},
      {"{F2}{End}{F3}{End}{Down}", 1, 2},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    f.write("T.TXT", numbered(3));
    f.rt().keys->setKey(-1, [&](int, const xbase::WaitPlace&) { f.write("T.TXT", numbered(40)); });
    f.rt().keys->setKey(-2, [&](int, const xbase::WaitPlace&) { f.write("T.TXT", numbered(2)); });
    view(f, c.keys);
    EXPECT_EQ(shown(f), lines(c.first, c.last)) << c.keys;
  }
}

TEST(FileRead, OffsetsPastFourGigabytes) {
  CommandFixture f;
  // A sparse file: twenty lines, a hole up to 5 GB, then ten lines.
  const uint64_t hole = 5ull << 30;
  {
    int fd = ::open(f.path("BIG.TXT").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string head = numbered(20);
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const std::string tail = "\r\n" + numbered(10);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(hole)),
              static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  view(f, "{End}", "BIG.TXT");
  // The line of zero bytes before them is out of reach: the window starts
  // at the first line after it.
  auto rows = shown(f);
  EXPECT_EQ(rows[0], "Line 1");
  EXPECT_EQ(rows[9], "Line 10");
  // Up onto that line: it is not text.
  view(f, "{End}{Up}", "BIG.TXT");
  EXPECT_NE(f.rt().screen->text().find("Unable to read this file"), std::string::npos)
      << f.rt().screen->text();
}

}  // namespace
}  // namespace tl
