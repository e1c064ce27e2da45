#include "xbase/screen/keys.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "xbase/screen/decoder.h"

namespace key = xbase::key;

TEST(KeyText, ParsesNamesTextAndUtf8) {
  EXPECT_EQ(key::parse("{F10}{Down}{Enter}ab{Esc}"), (std::vector<int>{-9, 24, 13, 'a', 'b', 27}));
  EXPECT_EQ(key::parse("{enter}{PGDN}{shift-tab}{Ctrl-y}{alt-e}{#300}{{}"),
            (std::vector<int>{13, 3, 271, 25, 274, 300, '{', '}'}));
  EXPECT_EQ(key::parse("é½"), (std::vector<int>{130, 171}));
  EXPECT_EQ(key::parse("{F1}{F2}{Ctrl-Home}{Ctrl-End}{Ctrl-PgUp}{Ctrl-PgDn}"),
            (std::vector<int>{28, -1, 29, 23, 31, 30}));
  EXPECT_THROW(key::parse("{Bogus}"), std::invalid_argument);
  EXPECT_THROW(key::parse("{Enter"), std::invalid_argument);
  EXPECT_THROW(key::parse("€"), std::invalid_argument);
}

TEST(KeyText, FormatRoundTripsEveryCode) {
  std::vector<int> all;
  for (int c = -9; c <= 310; ++c) all.push_back(c);
  EXPECT_EQ(key::parse(key::format(all)), all);
  EXPECT_EQ(key::format({-9, 24, 13, 'x', '{', 27}), "{F10}{Down}{Enter}x{{{Esc}");
  EXPECT_EQ(key::name(key::alt('q')), "{Alt-Q}");
  EXPECT_EQ(key::name(10), "{Ctrl-J}");
}

TEST(KeyCodes, AltLettersAndFunctionKeys) {
  EXPECT_EQ(key::alt('A'), 286);
  EXPECT_EQ(key::alt('z'), 300);
  EXPECT_EQ(key::alt('1'), 0);
  EXPECT_EQ(key::altLetter(274), 'E');
  EXPECT_EQ(key::altLetter(13), 0);
  EXPECT_EQ(key::function(1), 28);
  EXPECT_EQ(key::function(10), -9);
  EXPECT_EQ(key::ctrl('c'), 3);
}

namespace {

std::vector<int> decode(std::string_view bytes, bool thenWait = true) {
  xbase::KeyDecoder d;
  d.feed(bytes);
  if (thenWait) d.timeout();
  std::vector<int> out;
  while (d.hasKey()) out.push_back(d.next());
  return out;
}

}  // namespace

TEST(KeyDecoder, DecodesTerminalSequences) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {5, 24, 4, 19}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {5, 24, 4, 19}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {1, 6, 1, 6, 1, 6, 1, 6}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {22, 7, 18, 3}},
      {"\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[1;5D\x1b[1;5C", {29, 23, 31, 30, 26, 2}},
      {"\x1b[7^\x1b[8^\x1b[5^\x1b[6^\x1bOd\x1bOc", {29, 23, 31, 30, 26, 2}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {28, -1, -2, -3}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {28, -1, -2, -3, -4}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {-5, -6, -7, -8, -9}},
      {"\x1b[[A\x1b[[E", {28, -4}},
      {"\x1b[Z\t", {271, 9}},
      {"\x1b[1;2A\x1b[2$", {5, 22}},  // Shift held: the plain key
      {"\r\x7f\x08", {13, 8, 8}},
      {"\x01\x03\x17\x1a", {1, 3, 23, 26}},  // Ctrl-letters, Ctrl-C is just 3
      {"\x1b"
       "e\x1bQ\x1bz",
       {274, 272, 300}},                                  // Alt-letters
      {"\xc3\xa9\xe2\x96\x93\xc2\xbd", {130, 178, 171}},  // UTF-8 to code page 437
      {"\x1bOM", {13}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;
}

TEST(KeyDecoder, DropsUnknownAndBrokenInput) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[1;3A"
       "a",
       {'a'}},  // Alt-Up has no code
      {"\x1b[1;2P"
       "b",
       {'b'}},  // Shift-F1 has no code
      {"\x1b[<0;10;5M"
       "c",
       {'c'}},  // mouse report
      {"\x1b[?1;2c"
       "d",
       {'d'}},  // device attributes reply
      {"\x1b[I\x1b[O"
       "e",
       {'e'}},  // focus in/out
      {"\x1b[99~"
       "f",
       {'f'}},
      {"\x1b"
       "1g",
       {'g'}},  // Alt-digit
      {"\xe2\x82\xac"
       "h",
       {'h'}},  // euro sign: nothing in code page 437
      {"\x80\xbf"
       "i",
       {'i'}},  // stray continuation bytes
      {"\xc3"
       "j",
       {'j'}},  // cut-off UTF-8
      {"\x1b[12;"
       "\x1bk",
       {key::alt('k')}},  // a sequence broken by a new Esc
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;
  // An endless parameter string does not grow without bound and is dropped.
  std::string longSeq = "\x1b[" + std::string(5000, '1') + "~x";
  EXPECT_EQ(decode(longSeq), (std::vector<int>{'x'}));
}

TEST(KeyDecoder, LoneEscComesOnlyAfterTheWait) {
  xbase::KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.hasKey());
  EXPECT_TRUE(d.partial());
  d.feed("[");  // more came in time: a sequence, not Esc
  d.feed("B");
  EXPECT_EQ(d.next(), 24);
  d.feed("\x1b\x1b");  // Esc Esc: the first stood alone
  EXPECT_EQ(d.next(), 27);
  d.timeout();
  EXPECT_EQ(d.next(), 27);
  EXPECT_FALSE(d.partial());
  d.feed("\x1b[");  // an incomplete sequence at the wait's end is dropped
  d.timeout();
  EXPECT_FALSE(d.hasKey());
  // Split across reads: still one key.
  d.feed("\x1b[1");
  d.feed(";5");
  d.feed("H");
  EXPECT_EQ(d.next(), 29);
  d.feed("\xe2\x94");
  d.feed("\x80");
  EXPECT_EQ(d.next(), 196);
}
