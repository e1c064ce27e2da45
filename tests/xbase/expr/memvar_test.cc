/*
 * Checks memory variables and the binary file that stores them. The first tests cover a MemVars
 * object alone: public and private variables, release by pattern, and arrays. The next ones encode
 * records to bytes and decode them again in memory, with exact offsets and damaged input. The last
 * ones save from one variable set and restore into another on disk, where a Runtime leads the save
 * and restore calls to the variables and, if set, to the file interface.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "xbase/env.h"
#include "xbase/lib/format.h"
#include "xbase/memfile.h"
#include "xbase/memvar.h"
#include "xbase/runtime.h"

namespace xbase {
namespace {

TEST(MemVars, PublicStartsFalseAndKeepsAnExistingValue) {
  MemVars v;
  // Three spellings of one name are used to show that case is ignored. The second declaration must
  // leave the assigned 5 in place and not reset it to false.
  Value& p = v.declarePublic("tagged");
  EXPECT_TRUE(p.isLogic());
  EXPECT_FALSE(p.logic());
  v.assign("TAGGED", Value::num(5));
  v.declarePublic("Tagged");
  EXPECT_EQ(v.find("tagged")->num(), 5);
  // Ten significant characters.
  v.assign("UNDEF_ERROR", Value::chr("x"));
  // Both long spellings shorten to UNDEF_ERRO, so they reach the same variable.
  EXPECT_EQ(v.find("UNDEF_ERRO")->str(), "x");
  EXPECT_EQ(v.find("undef_errorXYZ")->str(), "x");
}

TEST(MemVars, PrivatesLiveWithTheirActivation) {
  MemVars v;
  v.declarePublic("X") = Value::num(1);
  {
    // The scope object stands for one activation, and the privates made in it disappear when it is
    // destroyed. X goes from the public 1 to a private 2, which the inner scope changes to 3;
    // releasing that private uncovers the public, still 1.
    PrivateScope outer(v);
    v.declarePrivate("X") = Value::num(2);
    v.assign("TMP", Value::chr("new"));  // undefined: a private of this activation
    {
      PrivateScope inner(v);  // a called routine sees its caller's privates
      EXPECT_EQ(v.find("X")->num(), 2);
      v.assign("X", Value::num(3));  // assigns the visible one
      v.declarePrivate("Y") = Value::num(9);
    }
    EXPECT_EQ(v.find("X")->num(), 3);
    EXPECT_EQ(v.find("Y"), nullptr);
    EXPECT_EQ(v.find("TMP")->str(), "new");
    v.release("X");  // the public shows again
    EXPECT_EQ(v.find("X")->num(), 1);
  }
  EXPECT_EQ(v.find("X")->num(), 1);
  EXPECT_EQ(v.find("TMP"), nullptr);
  // PRIVATE twice in one activation keeps the first binding.
  {
    PrivateScope s(v);
    v.declarePrivate("X") = Value::num(7);
    v.declarePrivate("X");
    EXPECT_EQ(v.find("X")->num(), 7);
  }
  EXPECT_EQ(v.find("X")->num(), 1);
}

TEST(MemVars, ReleaseAllMatchesPatternsInTheCurrentActivation) {
  MemVars v;
  v.declarePublic("C_RATE") = Value::chr("2400");
  {
    PrivateScope s(v);
    v.declarePrivate("C_TMP") = Value::num(1);
    v.declarePrivate("OTHER") = Value::num(2);
    v.releaseAll("C_*");
    EXPECT_EQ(v.find("C_TMP"), nullptr);
    EXPECT_NE(v.find("OTHER"), nullptr);
    EXPECT_EQ(v.find("C_RATE")->str(), "2400");  // a public is not this activation's
    v.releaseAll("*", true);                     // EXCEPT *: nothing
    EXPECT_NE(v.find("OTHER"), nullptr);
  }
  // The private scope has ended, so the public itself is now within reach. The pattern ignores
  // case, and ? stands for exactly one character, which is why it does not match empty text below.
  v.releaseAll("c_r?te");
  EXPECT_EQ(v.find("C_RATE"), nullptr);
  EXPECT_TRUE(likeMatch("C_*", "C_EXT"));
  EXPECT_TRUE(likeMatch("*", ""));
  EXPECT_TRUE(likeMatch("A*B*C", "AXXBYYC"));
  EXPECT_FALSE(likeMatch("A*B", "AXXBC"));
  EXPECT_FALSE(likeMatch("?", ""));
}

TEST(MemVars, ArraysAreClampedAndNest) {
  // The size is held between 1 and 4096: 0 and -5 become 1, 5000 becomes 4096, and an empty list
  // of dimensions also gives one element.
  struct Row {
    std::vector<int> dims;
    size_t outer;
  } rows[] = {
      {{0}, 1}, {{-5}, 1}, {{10}, 10}, {{5000}, 4096}, {{}, 1},
  };
  for (const Row& r : rows) EXPECT_EQ(MemVars::makeArray(r.dims).arr()->size(), r.outer);
  MemVars v;
  // Two dimensions make an array of arrays: 3 outer elements, each holding 2, with nil in the
  // innermost places. Index 2 below is the last outer element.
  Value& a = v.declareArray("TL_ACNDX", std::vector<int>{3, 2}, true);
  ASSERT_TRUE(a.isArray());
  ASSERT_EQ(a.arr()->size(), 3u);
  EXPECT_TRUE((*a.arr())[2].isArray());
  EXPECT_EQ((*a.arr())[2].arr()->size(), 2u);
  EXPECT_TRUE((*(*a.arr())[2].arr())[1].isNil());
}

// The settings file layout, byte for byte.
TEST(MemFile, EncodesTheRecordLayout) {
  // Six records go in, but the array and the nil value are left out, so four are written and read
  // back.
  std::vector<MemRecord> recs = {
      {"C_RATE", Value::chr("9600")},
      {"C_SHADATT", Value::num(7)},
      {"C_XPLODE", Value::logic(true)},
      {"C_DAY", Value::date(2448623)},
      {"TL_ACNDX", Value::newArray(3)},  // arrays are never saved
      {"C_NIL", Value()},
  };
  std::string b = encodeMemFile(recs);
  // Each record has a 32-byte header followed by its data: 4 characters and a zero for the text, 8
  // bytes for a number or a date, 1 for a logic value. With the end mark that makes 37 + 40 + 33 +
  // 40 + 1 = 151 bytes.
  ASSERT_EQ(b.size(), (32 + 5) + (32 + 8) + (32 + 1) + (32 + 8) + 1u);
  auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  EXPECT_EQ(b.substr(0, 11), std::string("C_RATE\0\0\0\0\0", 11));
  // Byte 11 holds the type as a letter with 128 added: C is 67, so 195. N, L and D give 206, 204
  // and 196 in the records below.
  EXPECT_EQ(u(11), 195);
  // For text, bytes 16 and 17 are the low and high parts of the length, which includes the closing
  // zero. For a number the same two bytes hold width and decimals.
  EXPECT_EQ(u(16), 5);
  EXPECT_EQ(u(17), 0);
  EXPECT_EQ(b.substr(32, 5), std::string("9600\0", 5));
  // Start of the second record: 32 header bytes and 5 of text. The later offsets build on it, 77
  // for the logic value and 110 for the date.
  size_t n = 37;
  EXPECT_EQ(u(n + 11), 206);
  EXPECT_EQ(u(n + 16), 10);                                                // display width
  EXPECT_EQ(u(n + 17), 0);                                                 // decimals
  EXPECT_EQ(b.substr(n + 32, 8), std::string("\0\0\0\0\0\0\x1c\x40", 8));  // 7.0
  size_t l = n + 40;
  EXPECT_EQ(u(l + 11), 204);
  EXPECT_EQ(u(l + 16), 1);
  EXPECT_EQ(u(l + 32), 1);
  size_t d = l + 33;
  EXPECT_EQ(u(d + 11), 196);
  EXPECT_EQ(u(d + 16), 1);
  EXPECT_EQ(u(b.size() - 1), 26);

  std::vector<MemRecord> back = decodeMemFile(b);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0].value.str(), "9600");
  EXPECT_EQ(back[1].value.num(), 7);
  // The number was created without a width, so the 10 comes from the file.
  EXPECT_EQ(back[1].value.width(), 10);
  EXPECT_TRUE(back[2].value.logic());
  EXPECT_EQ(back[3].value.day(), 2448623);
  EXPECT_EQ(back[3].name, "C_DAY");
}

// A number that carries no display shape is saved with the one STR gives it,
// so it reads back showing the same digits (not asterisks, not rounded).
TEST(MemFile, NumbersWithoutAShapeKeepTheirDisplay) {
  Sets sets;
  // None of these values has a width of its own; the -1 leaves it open while the decimals are
  // given. The third needs 13 characters, more than the usual ten places and decimals of a small
  // number would suggest, so the saved width must grow to fit.
  for (Value v : {Value::num(123456789012.0), Value::num(-2.5), Value::num(1234567890.25, -1, 2)}) {
    std::vector<MemRecord> back = decodeMemFile(encodeMemFile({{"N", v}}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(strOf(back[0].value, sets), strOf(v, sets)) << v.num();
  }
  // Decimals beyond what a number can show are read as 15.
  std::string b = encodeMemFile({{"N", Value::num(1.5, 10, 1)}});
  // The record starts at byte 0, so this overwrites its decimals byte with 200.
  b[17] = static_cast<char>(200);
  EXPECT_EQ(decodeMemFile(b)[0].value.decimals(), 15);
}

TEST(MemFile, DamagedFilesGiveACleanError) {
  // Record A takes bytes 0 to 33, a header and two bytes of text. Record B takes 34 to 73, and the
  // end mark is byte 74.
  std::string good = encodeMemFile({{"A", Value::chr("x")}, {"B", Value::num(2)}});
  // Reading stops at a header shorter than 32 bytes: trailing bytes are fine.
  EXPECT_EQ(decodeMemFile(good + "garbage").size(), 2u);
  EXPECT_EQ(decodeMemFile(good.substr(0, good.size() - 1)).size(), 2u);  // no final 26
  EXPECT_EQ(decodeMemFile("").size(), 0u);
  // The end mark ends the records even when 32 or more bytes follow it.
  EXPECT_EQ(decodeMemFile(good + std::string(64, '\x1a')).size(), 2u);
  EXPECT_EQ(decodeMemFile(good + std::string(40, 'Z')).size(), 2u);
  // Each row spoils one thing in the bytes above. Setting byte 17 to 10 turns the text length 2
  // into 10 * 256 + 2 = 2562, far past the end. A zero length leaves no room for the closing zero,
  // and eleven letters leave the name without one. The last row keeps 4 of the 8 bytes of the
  // number.
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"unknown type",
       [&] {
         std::string s = good;
         s[11] = static_cast<char>(0xC1);
         return s;
       }()},
      {"text past the end",
       [&] {
         std::string s = good;
         s[17] = 10;
         return s;
       }()},
      {"zero text length",
       [&] {
         std::string s = good;
         s[16] = 0;
         return s;
       }()},
      {"empty name",
       [&] {
         std::string s = good;
         s[0] = 0;
         return s;
       }()},
      {"name without its zero",
       [&] {
         std::string s = good;
         for (int i = 0; i < 11; ++i) s[i] = 'N';
         return s;
       }()},
      {"number cut short", good.substr(0, 34 + 32 + 4)},
  };
  for (const Row& r : rows) {
    try {
      decodeMemFile(r.bytes);
      // Reached when decoding did not throw, so damaged input that is accepted fails the test.
      ADD_FAILURE() << r.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.description, "corrupted memory file") << r.what;
    }
  }
}

// Gives each test its own directory, named after the process and the test, so that files left by
// one cannot be seen by another. The runtime points at the vars member; a test that wants the file
// interface sets rt.env itself.
class MemFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("memfile-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    rt.vars = &vars;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const char* n) { return (dir / n).string(); }

  std::filesystem::path dir;
  Runtime rt;
  MemVars vars;
};

TEST_F(MemFileOnDisk, SaveAllLikeAndRestoreAdditive) {
  vars.declarePublic("C_RATE") = Value::chr("9600");
  vars.declarePublic("C_EXT") = Value::chr(" ZIP .ZIP ");
  vars.declarePublic("C_SHADPOS") = Value::num(1);
  vars.declarePublic("C_ARR") = Value::newArray(2);
  vars.declarePublic("DBFNAME") = Value::chr("FILES");
  // The pattern picks C_RATE, C_EXT and C_SHADPOS. C_ARR matches too but is an array and is not
  // written, and DBFNAME does not match.
  saveMemFile(rt, path("COLORS.MEM"), "C_*");

  MemVars other;
  Runtime rt2;
  rt2.vars = &other;
  other.declarePublic("KEEP") = Value::num(1);
  other.declarePublic("C_RATE") = Value::chr("1200");
  // The last argument is ADDITIVE: KEEP survives, while C_RATE, present on both sides, takes the
  // saved value 9600.
  restoreMemFile(rt2, path("COLORS.MEM"), true);
  EXPECT_EQ(other.find("C_RATE")->str(), "9600");
  EXPECT_EQ(other.find("C_EXT")->str(), " ZIP .ZIP ");
  EXPECT_EQ(other.find("C_SHADPOS")->num(), 1);
  EXPECT_EQ(other.find("C_ARR"), nullptr);
  EXPECT_EQ(other.find("DBFNAME"), nullptr);
  EXPECT_EQ(other.find("KEEP")->num(), 1);
  // Without ADDITIVE the other variables go.
  restoreMemFile(rt2, path("COLORS.MEM"), false);
  EXPECT_EQ(other.find("KEEP"), nullptr);
  EXPECT_EQ(other.find("C_RATE")->str(), "9600");

  // A damaged file: what came before the damage is restored, then the error.
  std::string bytes;
  {
    std::ifstream f(path("COLORS.MEM"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::vector<MemRecord> recs = decodeMemFile(bytes);
  ASSERT_EQ(recs.size(), 3u);
  // Skips the first record: its header, its text and the closing zero. This holds because the
  // first record is text; a number would take 8 bytes. Byte 11 of the second record, its type, is
  // then spoiled.
  size_t second = 32 + recs[0].value.str().size() + 1;
  bytes[second + 11] = 'Q';
  {
    std::ofstream f(path("BAD.MEM"), std::ios::binary);
    f << bytes;
  }
  MemVars third;
  Runtime rt3;
  rt3.vars = &third;
  try {
    restoreMemFile(rt3, path("BAD.MEM"), true);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.description, "corrupted memory file");
  }
  EXPECT_NE(third.find(recs[0].name), nullptr);
  EXPECT_EQ(third.find(recs[1].name), nullptr);

  try {
    restoreMemFile(rt3, path("NOSUCH.MEM"), true);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // A missing file is reported as an open error with DOS code 2, file not found, and not as a
    // corrupted file.
    EXPECT_EQ(e.cls, ErrorClass::Open);
    EXPECT_EQ(e.dosCode, 2);
  }
  EXPECT_THROW(saveMemFile(rt, path("no/such/dir/X.MEM")), Error);
}

// Through the run time's file interface, names match without regard to case
// and a rewrite replaces the file whole.
TEST_F(MemFileOnDisk, ThroughTheFileInterface) {
  std::unique_ptr<Env> env = newPosixEnv();
  rt.env = env.get();
  vars.declarePublic("C_RATE") = Value::chr("9600");
  saveMemFile(rt, path("COLORS.MEM"), "C_*");
  vars.assign("C_RATE", Value::chr("2400"));
  saveMemFile(rt, path("colors.mem"), "C_*");  // replaces COLORS.MEM
  size_t files = 0;
  // Counts directory entries; the cast to void keeps the unused loop variable from causing a
  // warning. A count of 1 shows that the second save did not create colors.mem beside COLORS.MEM.
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++files;
  EXPECT_EQ(files, 1u);
  MemVars other;
  Runtime rt2;
  rt2.vars = &other;
  rt2.env = env.get();
  // A third spelling of the name must find the same file and bring back 2400, the value of the
  // second save.
  restoreMemFile(rt2, path("Colors.Mem"), true);
  EXPECT_EQ(other.find("C_RATE")->str(), "2400");
  try {
    restoreMemFile(rt2, path("NONE.MEM"), true);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.description, "open error");
    EXPECT_EQ(e.dosCode, 2);
  }
}

}  // namespace
}  // namespace xbase
