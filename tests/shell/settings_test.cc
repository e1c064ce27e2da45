// The settings: colour scheme defaults, INITSUP, the COLORS.MEM layout,
// SETSCRSTS, SETCURSOR and SETEXACT.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/app_state.h"
#include "shell/shell.h"
#include "support/session.h"
#include "xbase/memvar.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/screen.h"

namespace {

using xbase::Value;

// Options for a session with the shell installed, on a colour or monochrome display and in the
// given directory.
tltest::SessionOptions program(bool colour, std::string dir) {
  tltest::SessionOptions o(tl::installShell, {}, std::move(dir));
  o.colour = colour;
  return o;
}

// One program session per object, with shortcuts to its variables and files. Tests that need a
// fresh start build a new one, since INITSUP does its work only once per session.
struct Fixture {
  explicit Fixture(bool colour = true, std::string dir = {})
      : session(program(colour, std::move(dir))) {}
  xbase::Runtime& rt() { return session.rt(); }
  // Null when there is no such variable. The pointer refers to the stored variable, so don't use
  // it after that variable is released.
  const Value* var(const char* name) { return rt().vars->find(name); }
  // A missing variable or one of another type gives a marker text, so a comparison fails with a
  // readable message instead of dereferencing null.
  std::string text(const char* name) {
    const Value* v = var(name);
    return v && v->isChar() ? v->str() : std::string("<not text>");
  }
  std::string file(const std::string& name) { return session.read(name); }
  void writeFile(const std::string& name, const std::string& bytes) { session.write(name, bytes); }
  // Must stay declared before host and app: members are initialized in declaration order and both
  // take their value from the session.
  tltest::Session session;
  xbase::Host* host = &session.host();
  tl::AppState& app = session.app;
};

// One record of a memory-variable file, read by the documented layout
// (only the bytes that carry information).
struct MemRec {
  std::string name;
  char type;
  int typeByte;  // as stored, with the high bit
  // For a character value these are the low and high byte of its length; for a logical one the
  // file holds 1 and 0.
  int b16, b17;
  std::string value;  // raw value bytes
};

// Walks the records one after another: a 32-byte header, then the value, whose length depends on
// the type. The flag is set only if exactly one byte, 26, is left after the last record.
std::vector<MemRec> parseMem(const std::string& bytes, bool* endsWith26) {
  std::vector<MemRec> out;
  size_t p = 0;
  while (bytes.size() - p >= 32) {
    MemRec r;
    r.name = std::string(bytes.c_str() + p);  // zero-ended within 11 bytes
    r.typeByte = static_cast<unsigned char>(bytes[p + 11]);
    // Dropping the high bit gives back the letter: 195 - 128 = 67, which is 'C'.
    r.type = static_cast<char>(r.typeByte & 0x7F);
    r.b16 = static_cast<unsigned char>(bytes[p + 16]);
    r.b17 = static_cast<unsigned char>(bytes[p + 17]);
    // Character lengths include the closing zero byte, so "9600" has 5 + 256 * 0 = 5 bytes. A
    // logical takes one byte, anything else the 8 bytes of a double.
    size_t len = r.type == 'C' ? r.b16 + 256 * r.b17 : r.type == 'L' ? 1 : 8;
    r.value = bytes.substr(p + 32, len);
    p += 32 + len;
    out.push_back(r);
  }
  *endsWith26 = bytes.size() - p == 1 && bytes[p] == 26;
  return out;
}

// Needs at least 8 bytes in b. Copying them avoids reading a double through a pointer that may not
// be aligned for it.
double leDouble(const std::string& b) {
  double d;
  std::memcpy(&d, b.data(), 8);  // the machine is little-endian, as the file
  return d;
}

TEST(InitSup, ColourAndMonochromeDefaults) {
  struct Case {
    bool colour;
    const char* normCol;
    const char* normMenu;
    const char* popCol;
    const char* popMenu;
    int shadAtt;
  } cases[] = {
      {true, "W/B,GR+/R,,,W/N", "W/B,N/R,,,W/N", "N/BG,N/W,,,BG+/N", "N/BG,W+/N,,,BG+/N", 7},
      {false, "w/n,n/w,,,+w/n", "w/n,n/w,,,n/w", "n/w,+w/n,,,w/n", "n/w,w/n", 8},
  };
  // A new session for each case, because a second INITSUP in the same one would return without
  // setting the other scheme.
  for (const Case& c : cases) {
    Fixture f(c.colour);
    tl::initSup(f.rt());
    SCOPED_TRACE(c.colour ? "colour" : "mono");
    EXPECT_EQ(f.text("C_NORMCOL"), c.normCol);
    EXPECT_EQ(f.text("C_NORMMENU"), c.normMenu);
    EXPECT_EQ(f.text("C_POPCOL"), c.popCol);
    EXPECT_EQ(f.text("C_POPMENU"), c.popMenu);
    EXPECT_EQ(f.text("C_FRAME"), "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ");
    EXPECT_EQ(f.var("C_SHADATT")->num(), c.shadAtt);
    EXPECT_EQ(f.var("C_SHADPOS")->num(), 1);
    EXPECT_TRUE(f.var("C_XPLODE")->logic());
    EXPECT_EQ(f.text("_TOOLFUNC"), "PROFESSIONAL VERSION 2.0");
    EXPECT_EQ(f.text("_TOOLPRN"), "LPT1");
    EXPECT_EQ(f.text("QUERY_EXP"), "");
  }
}

TEST(InitSup, TlIsColorOverridesTheTerminalAndLaterCallsReturnAtOnce) {
  Fixture f(/*colour=*/true);
  // Has to exist before INITSUP runs, which is when the choice of scheme is made.
  f.rt().vars->declarePublic("_TLISCOLOR") = Value::logic(false);
  tl::initSup(f.rt());
  EXPECT_EQ(f.text("C_NORMCOL"), "w/n,n/w,,,+w/n");

  // A second call changes nothing, not even what the program set since.
  f.rt().vars->assign("C_NORMCOL", Value::chr("R/W"));
  f.rt().vars->assign("QUERY_EXP", Value::chr("(.t.)"));
  // Both variables now differ from their defaults, so a call that set them again would show.
  tl::initSup(f.rt());
  EXPECT_EQ(f.text("C_NORMCOL"), "R/W");
  EXPECT_EQ(f.text("QUERY_EXP"), "(.t.)");

  // The opposite direction: a monochrome display with the variable true gets the colour scheme.
  Fixture g(/*colour=*/false);
  g.rt().vars->declarePublic("_TLISCOLOR") = Value::logic(true);
  tl::initSup(g.rt());
  EXPECT_EQ(g.text("C_NORMCOL"), "W/B,GR+/R,,,W/N");
}

TEST(Settings, FileLayoutOfEverySetting) {
  Fixture f;
  tl::initSup(f.rt());
  // A newly declared public variable holds logical false, which is what C_CAT is saved as.
  for (const char* n : {"C_BBS", "C_CAT", "C_EXT", "C_RATE"}) f.rt().vars->declarePublic(n);
  f.rt().vars->assign("C_RATE", Value::chr("9600"));
  f.rt().vars->assign("C_EXT", Value::chr(" ZIP ZIP.ZIP "));
  // An empty text is still written as its zero byte, so its record has a value of length 1.
  f.rt().vars->assign("C_BBS", Value::chr(""));
  // C_CAT stays logical false; arrays and other names are never saved.
  f.rt().vars->declarePublic("NOT_SAVED") = Value::chr("x");
  f.rt().vars->declareArray("C_ARR", std::vector<int>{3}, true);
  tl::saveSettings(f.rt());

  bool ends26 = false;
  auto recs = parseMem(f.file("COLORS.MEM"), &ends26);
  EXPECT_TRUE(ends26);
  std::map<std::string, MemRec> byName;
  for (auto& r : recs) byName[r.name] = r;
  // Eight C_ settings from INITSUP (four colours, C_FRAME, C_SHADATT, C_SHADPOS, C_XPLODE) and the
  // four declared above. The names that INITSUP sets without that prefix, such as QUERY_EXP, are
  // not among them.
  ASSERT_EQ(byName.size(), 12u);
  EXPECT_EQ(byName.count("NOT_SAVED"), 0u);
  EXPECT_EQ(byName.count("C_ARR"), 0u);

  const MemRec& rate = byName["C_RATE"];
  EXPECT_EQ(rate.type, 'C');
  EXPECT_EQ(rate.b16, 5);  // "9600" and its zero byte
  EXPECT_EQ(rate.b17, 0);
  // The length is given because a plain C string would end before the zero byte that is being
  // checked.
  EXPECT_EQ(rate.value, std::string("9600\0", 5));
  EXPECT_EQ(byName["C_BBS"].value, std::string("\0", 1));
  EXPECT_EQ(byName["C_FRAME"].value, std::string("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 \0", 10));

  const MemRec& cat = byName["C_CAT"];
  EXPECT_EQ(cat.type, 'L');
  EXPECT_EQ(cat.b16, 1);
  EXPECT_EQ(cat.b17, 0);
  EXPECT_EQ(cat.value, std::string("\0", 1));
  EXPECT_EQ(byName["C_XPLODE"].value, "\x01");

  const MemRec& att = byName["C_SHADATT"];
  EXPECT_EQ(att.type, 'N');
  // Numbers are stored as doubles, and a small whole number like 7 is exact, so plain equality is
  // enough.
  EXPECT_EQ(leDouble(att.value), 7.0);

  // The type letters carry the high bit.
  EXPECT_EQ(rate.typeByte, 195);
  // Letter plus 128: 'C' is 67 and gives 195, 'L' is 76 and gives 204, 'N' is 78 and gives 206.
  EXPECT_EQ(cat.typeByte, 204);
  EXPECT_EQ(att.typeByte, 206);

  // Read back: every setting comes back with its value and type.
  std::map<std::string, Value> before;
  // Copies the values, not the pointers, since the next line releases the variables.
  for (const auto& [name, r] : byName) before[name] = *f.var(name.c_str());
  for (const auto& [name, r] : byName) f.rt().vars->release(name);
  // Makes sure the variables are really gone; otherwise the comparison below could pass without
  // the file having been read.
  ASSERT_EQ(f.var("C_RATE"), nullptr);
  ASSERT_TRUE(tl::loadSettings(f.rt()));
  for (const auto& [name, v] : before) {
    const Value* back = f.var(name.c_str());
    ASSERT_NE(back, nullptr) << name;
    EXPECT_EQ(back->type(), v.type()) << name;
    // Each value is read only through the getter for its own type; the type check above does not
    // stop the test when it fails.
    if (v.isChar()) {
      EXPECT_EQ(back->str(), v.str()) << name;
    }
    if (v.isNum()) {
      EXPECT_EQ(back->num(), v.num()) << name;
    }
    if (v.isLogic()) {
      EXPECT_EQ(back->logic(), v.logic()) << name;
    }
  }
}

TEST(Settings, ColourDisplayReloadsTheFileMonochromeReplacesItsColours) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "mono");
    Fixture f(colour);
    // A hand-edited file: another C_NORMCOL, no C_FRAME or C_SHADPOS,
    // C_SHADATT of the wrong type.
    f.rt().vars->declarePublic("C_NORMCOL") = Value::chr("GR/N,W/R,,,W/N");
    f.rt().vars->declarePublic("C_SHADATT") = Value::chr("7");
    f.rt().vars->declarePublic("C_RATE") = Value::chr("14400");
    // Saved before INITSUP has run, so that its first call finds a COLORS.MEM in the directory.
    tl::saveSettings(f.rt());
    // With these two gone, what they hold later comes from the file or the defaults. C_RATE stays
    // but with another value, and so shows whether the file was loaded over it.
    f.rt().vars->release("C_NORMCOL");
    f.rt().vars->release("C_SHADATT");
    f.rt().vars->assign("C_RATE", Value::chr("1200"));

    tl::initSup(f.rt());
    // INITSUP has no default for C_RATE: 14400 means the file's value arrived, 1200 that the
    // variable was left alone.
    EXPECT_EQ(f.text("C_RATE"), colour ? "14400" : "1200");
    EXPECT_EQ(f.text("C_NORMCOL"), colour ? "GR/N,W/R,,,W/N" : "w/n,n/w,,,+w/n");
    // The file holds the text "7", so a number here shows that the wrong type was replaced by the
    // scheme's default, 7 or 8.
    EXPECT_EQ(f.var("C_SHADATT")->num(), colour ? 7 : 8);
    EXPECT_EQ(f.var("C_SHADPOS")->num(), 1);
    EXPECT_EQ(f.text("C_FRAME"), tl::kDefaultFrameString);
  }
}

TEST(Settings, DamagedFileLoadsWhatItHoldsAndNeverCrashes) {
  Fixture f;
  tl::initSup(f.rt());
  f.rt().vars->declarePublic("C_RATE") = Value::chr("9600");
  tl::saveSettings(f.rt());
  std::string bytes = f.file("COLORS.MEM");
  // The cuts leave an empty file, part of the first header, a little more than one 32-byte header,
  // half the file, and everything but the closing 26.
  for (size_t cut : {size_t(0), size_t(5), size_t(40), bytes.size() / 2, bytes.size() - 1}) {
    f.writeFile("COLORS.MEM", bytes.substr(0, cut));
    EXPECT_NO_THROW(tl::loadSettings(f.rt())) << "cut at " << cut;
  }
  std::string junk = bytes;
  // Offset 11 is the type byte of the first record. Later steps of 45 fall wherever they happen
  // to, in headers or in values.
  for (size_t i = 11; i < junk.size(); i += 45) junk[i] = '\x7F';
  f.writeFile("COLORS.MEM", junk);
  // Only the absence of an exception is checked, not which settings survive.
  EXPECT_NO_THROW(tl::loadSettings(f.rt()));
}

// The state string starts with the row and column as raw bytes, then 'T' or 'F' for the cursor.
// Passing it back restores position, cursor and colour.
TEST(ScreenState, SetScrStsRoundTrip) {
  Fixture f;
  xbase::Screen& s = *f.rt().screen;
  s.setPos(7, 12);
  s.setCursor(xbase::CursorShape::Normal);
  s.setColor("W+/B,N/W");
  // Taken from the screen instead of repeating the literal, so the comparison doesn't depend on
  // how the screen spells a colour.
  std::string before = s.color();

  std::string st = tl::setScrSts(f.rt());
  // Stops the test here if the string is too short for the three index reads that follow.
  ASSERT_GE(st.size(), 3u);
  EXPECT_EQ(st[0], 7);
  EXPECT_EQ(st[1], 12);
  EXPECT_EQ(st[2], 'T');
  EXPECT_EQ(s.row(), 7);  // no argument changes nothing
  EXPECT_EQ(s.color(), before);

  // Position, cursor and colour all change, so each restored value is distinguishable from one
  // left untouched.
  s.setPos(0, 0);
  s.setCursor(xbase::CursorShape::None);
  s.setColor("R/G");
  std::string mid = tl::setScrSts(f.rt(), Value::chr(st));
  // The call returns the state from before it applied its argument, when the cursor was off.
  EXPECT_EQ(mid[2], 'F');
  EXPECT_EQ(s.row(), 7);
  EXPECT_EQ(s.col(), 12);
  EXPECT_TRUE(s.cursorOn());
  EXPECT_EQ(s.color(), before);
}

TEST(ScreenState, SetCursorAndSetExact) {
  Fixture f;
  f.rt().screen->setCursor(xbase::CursorShape::Normal);
  // Returns the previous state, on, while switching the cursor off; the call without an argument
  // only reports.
  EXPECT_TRUE(tl::setCursor(f.rt(), false));
  EXPECT_FALSE(tl::setCursor(f.rt()));
  EXPECT_FALSE(f.rt().screen->cursorOn());

  // ON and OFF as text or a logical value change the setting. Other texts, the empty one, a number
  // and an empty Value leave it as it was.
  struct Case {
    Value arg;
    bool before, after;
  } cases[] = {
      {Value::chr("on"), false, true},
      {Value::chr("ON"), false, true},
      {Value::chr("OFF"), true, false},
      {Value::chr("X"), true, true},
      {Value::chr("X"), false, false},
      {Value::chr(""), true, true},
      {Value::logic(true), false, true},
      {Value::num(1), false, false},
      {Value(), true, true},
  };
  for (const Case& c : cases) {
    // Written directly, so no case depends on what the one before it left.
    f.rt().sets.exact = c.before;
    EXPECT_EQ(tl::setExact(f.rt(), c.arg), c.before);
    EXPECT_EQ(f.rt().sets.exact, c.after) << c.arg.str();
  }
}

// A non-empty first argument rules colour out whatever the terminal; null and empty count as not
// set. A missing terminal name or "dumb" means no colour as well.
TEST(Terminal, ColourDetection) {
  EXPECT_TRUE(tl::terminalHasColour(nullptr, "xterm-256color"));
  EXPECT_TRUE(tl::terminalHasColour("", "xterm"));
  EXPECT_FALSE(tl::terminalHasColour("1", "xterm-256color"));
  EXPECT_FALSE(tl::terminalHasColour(nullptr, "dumb"));
  EXPECT_FALSE(tl::terminalHasColour(nullptr, nullptr));
}

}  // namespace
