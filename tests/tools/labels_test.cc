/*
 * Checks labels at three levels: the label file's bytes, the text printed for a set of records,
 * and the tool driven by typed keys. The print tests build a label definition, run it over a small
 * table and compare the collected output byte for byte, or reduced to its layout where only the
 * arrangement matters. The tool tests feed a key script and then look at the saved label file, the
 * printed output or the last screen. Files stay in a fixture between runs of the tool, so a later
 * run can open what an earlier one saved.
 */
#include "tools/labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools_fixture.h"
#include "xbase/expr/evaluator.h"
#include "xbase/output/output.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using tltest::Row;
using xbase::Value;

// Collects the printed bytes in memory, in the order written, so that padding, line ends and form
// feeds can be compared exactly.
class StringSink : public LabelSink {
 public:
  void write(std::string_view b) override { bytes.append(b); }
  std::string bytes;
};

// Pads to the 60 characters a content line takes in the label file. The text must not be longer
// than 60: the unsigned subtraction would wrap round and the string constructor would throw.
std::string line60(const std::string& s) { return s + std::string(60 - s.size(), ' '); }

// The trailing arguments are spaces between labels, left margin and lines between labels, in that
// order. Content lines not given keep the default of LabelDef. At most 16 may be given, as the
// file has room for 960 / 60 lines.
LabelDef def(int height, int width, int across, std::vector<std::string> lines, int spaces = 0,
             int margin = 0, int between = 0) {
  LabelDef d;
  d.height = height, d.width = width, d.across = across, d.spacesBetween = spaces;
  d.margin = margin, d.linesBetween = between;
  for (size_t i = 0; i < lines.size(); ++i) d.lines[i] = line60(lines[i]);
  return d;
}

// Prints from the current work area, so the table must be made first. With the default run and
// choice, every record gets one label on continuous stock.
std::string run(CommandFixture& f, const LabelDef& d, LabelRun r = {}, RecordChoice c = {}) {
  StringSink s;
  printLabels(f.rt(), f.areas().current(), d, c, r, s);
  return s.bytes;
}

// The rows differ where the tests need it: BOB has no date, so a date line comes out empty for
// that record, and the quantities 1, 22 and 333 separate the records in a query.
std::vector<Row> threeRows() {
  return {{"ANN", 1, "01/02/1993", true}, {"BOB", 22, "", false}, {"CY", 333, "12/31/1999", true}};
}

TEST(LabelFile, NewFileBytes) {
  const std::string b = encodeLabelFile(LabelDef());
  ASSERT_EQ(b.size(), 1034u);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1033], 2);
  EXPECT_EQ(b.substr(1, 60), std::string(60, ' '));
  // Six two-byte numbers, low byte first: height 5, width 35 (0x23), left margin 0, lines between
  // 1, spaces between 0, across 1. The length 12 is passed because the literal holds zero bytes,
  // at which a plain C string would end.
  EXPECT_EQ(b.substr(61, 12), std::string("\x05\0\x23\0\0\0\x01\0\0\0\x01\0", 12));
  EXPECT_EQ(b.substr(73, 960), std::string(960, ' '));
  // Line k at offset 13 + 60 k (k from 1).
  LabelDef d;
  // Index 2 is the third line, hence 60 * 3 in the offset: 13 + 180 = 193.
  d.lines[2] = line60("NAME");
  EXPECT_EQ(encodeLabelFile(d).substr(13 + 60 * 3, 4), "NAME");
  auto back = decodeLabelFile(encodeLabelFile(d));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);
}

TEST(LabelFile, DamagedFilesAreRefusedWithTheReason) {
  const std::string good = encodeLabelFile(LabelDef());
  // Changes one byte of an otherwise valid file, so the reason reported can only come from that
  // byte.
  const auto with = [&](size_t off, char c) {
    std::string b = good;
    b[off] = c;
    return b;
  };
  // The numeric cases lie just outside a limit. Offset 62 is the high byte of the height: setting
  // it to 1 over the default 5 gives 5 + 256 = 261, which shows that both bytes are read.
  struct Case {
    std::string bytes, reason;
  } cases[] = {
      {good.substr(0, 1033), "a label file holds 1034 bytes, this one 1033"},
      {"", "a label file holds 1034 bytes, this one 0"},
      {good + " ", "a label file holds 1034 bytes, this one 1035"},
      {with(0, 3), "its first or last byte is not 2"},
      {with(1033, 0), "its first or last byte is not 2"},
      {with(61, 17), "its label height 17 is outside 1-16"},
      {with(61, 0), "its label height 0 is outside 1-16"},
      {with(62, 1), "its label height 261 is outside 1-16"},
      {with(63, 61), "its label width 61 is outside 1-60"},
      {with(63, 0), "its label width 0 is outside 1-60"},
      {with(65, 100), "its left margin 100 is outside 0-99"},
      {with(67, 10), "its lines between labels 10 is outside 0-9"},
      {with(69, 10), "its spaces between labels 10 is outside 0-9"},
      {with(71, 0), "its labels across 0 is outside 1-9"},
      {with(71, 10), "its labels across 10 is outside 1-9"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(decodeLabelFile(c.bytes, &why)) << c.reason;
    // The text is compared as well, since a file refused for the wrong reason would still pass the
    // check above.
    EXPECT_EQ(why, c.reason);
  }
}

TEST(LabelText, TrimmedWithRunsOfBlanksReduced) {
  EXPECT_EQ(sflb21("  SMITH    JOHN  "), "SMITH JOHN");
  EXPECT_EQ(sflb21("   "), "");
  EXPECT_EQ(sflb21("A B"), "A B");
}

TEST(LabelPrint, TestPattern) {
  // Each line is 1 blank of margin, then three blocks of 4 X with 2 blanks between them. Height 2
  // gives two such lines, and the one line between labels follows as an empty line.
  EXPECT_EQ(testPattern(def(2, 4, 3, {}, 2, 1, 1)),
            " XXXX  XXXX  XXXX\r\n XXXX  XXXX  XXXX\r\n\r\n");
}

TEST(LabelPrint, CheshireThreeAcrossWithTwoBlanksBetween) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  LabelDef d = def(1, 1, 1, {"NAME"});
  // Replaces the 1 by 1 size given above but keeps the content line. The expected text shows the
  // result: three labels of 32 characters, five lines high, with one line between rows.
  setCheshire(d);
  const std::string pad(29, ' ');
  const std::string blank(32, ' ');
  const std::string first = "ANN" + pad + "  BOB" + pad + "  CY" + std::string(30, ' ') + "\r\n";
  const std::string empty = blank + "  " + blank + "  " + blank + "\r\n";
  EXPECT_EQ(run(f, d), first + empty + empty + empty + empty + "\r\n");
}

TEST(LabelPrint, EmptyLinesMoveUpAndValuesAreConverted) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  // QTY and WHEN as numbers and dates; an empty date gives way.
  const LabelDef d = def(4, 12, 1, {"NAME", "WHEN", "", "QTY"});
  const std::string out = run(f, d);
  const auto l = [](const std::string& s) { return s + std::string(12 - s.size(), ' ') + "\r\n"; };
  EXPECT_EQ(out, l("ANN") + l("01/02/93") + l("1") + l("") +  //
                     l("BOB") + l("22") + l("") + l("") +     //
                     l("CY") + l("12/31/99") + l("333") + l(""));
  // A logical line prints YES or NO; a memo line is refused by the check.
  EXPECT_EQ(run(f, def(1, 3, 3, {"FLAG"})), "YESNO YES\r\n");
  EXPECT_EQ(checkContentLine(f.rt(), "NOTES"), LineCheck::Memo);
  EXPECT_EQ(checkContentLine(f.rt(), "NAME+"), LineCheck::Invalid);
  EXPECT_EQ(checkContentLine(f.rt(), "NOSUCH"), LineCheck::Invalid);
  // A blank line is acceptable, as most lines of a label are left unused.
  EXPECT_EQ(checkContentLine(f.rt(), "  "), LineCheck::Ok);
  EXPECT_EQ(checkContentLine(f.rt(), "NAME+' '+str(QTY)"), LineCheck::Ok);
}

// The labels of a run as one letter per label (the record's NAME), rows
// separated by '/', sheets by '|'.
std::string shape(const std::string& out) {
  // Blanks and carriage returns are dropped, so unused places in a row vanish and an empty line,
  // such as a top margin, shows as a lone '/'.
  std::string s;
  for (char c : out) {
    if (c == '\f') s += '|';
    else if (c == '\n') s += '/';
    else if (c != ' ' && c != '\r') s += c;
  }
  return s;
}

TEST(LabelPrint, CopiesMaximumAndSheets) {
  CommandFixture f;
  std::vector<Row> rows;
  for (char c = 'A'; c <= 'L'; ++c) rows.push_back({std::string(1, c)});
  tltest::makeTable(f, "LIST.DBF", rows);
  const LabelDef d = def(1, 2, 3, {"NAME"});
  // The run's values are, in order: maximum (0 for no limit), copies, sheets or continuous, labels
  // per sheet, top margin, pause, eject. The maximum counts labels, not records: {5, 2} stops
  // after the first copy of C.
  struct Case {
    const char* what;
    LabelRun run;
    std::string shape;
  } cases[] = {
      {"all", {}, "ABC/DEF/GHI/JKL/"},
      {"maximum 7 gives rows of 3, 3 and 1", {7}, "ABC/DEF/G/"},
      {"two copies each", {5, 2}, "AAB/BC/"},
      // Ten per sheet: the row of labels 10-12 is split, 10 on the first sheet.
      {"sheets of 10 with eject", {0, 1, true, 10, 0, false, true}, "ABC/DEF/GHI/J/|KL/|"},
      {"sheets without eject", {0, 1, true, 10, 0, false, false}, "ABC/DEF/GHI/J/KL/"},
      {"sheets of 0 never fill", {0, 1, true, 0, 0, false, true}, "ABC/DEF/GHI/JKL/|"},
      {"top margin of 2 on each sheet", {0, 1, true, 6, 2, false, true}, "//ABC/DEF/|//GHI/JKL/|"},
      {"two copies, maximum larger than the records",
       {30, 2, true, 8, 0, false, true},
       "AAB/BCC/DD/|EEF/FGG/HH/|IIJ/JKK/LL/|"},
  };
  // A sheet that is exactly full at the end gets one form feed, not a second for an empty sheet:
  // 12 labels at 6 per sheet end in a single '|'.
  for (const Case& c : cases) EXPECT_EQ(shape(run(f, d, c.run)), c.shape) << c.what;
  // Three records, two copies each, three across: 1 1 2 / 2 3 3.
  CommandFixture g;
  tltest::makeTable(g, "LIST.DBF", threeRows());
  EXPECT_EQ(shape(run(g, def(1, 3, 3, {"NAME"}), {0, 2})), "ANNANNBOB/BOBCYCY/");
}

TEST(LabelPrint, PauseBetweenSheetsMayEndTheRun) {
  CommandFixture f;
  std::vector<Row> rows;
  for (char c = 'A'; c <= 'E'; ++c) rows.push_back({std::string(1, c)});
  tltest::makeTable(f, "LIST.DBF", rows);
  StringSink s;
  LabelRun r{0, 1, true, 2, 0, true, true};
  int asked = 0;
  // The callback agrees after the first sheet and declines after the second. Four of the five
  // labels are printed and E is left out, yet the second sheet is still ejected.
  const long n = printLabels(f.rt(), f.areas().current(), def(1, 1, 1, {"NAME"}), {}, r, s,
                             [&] { return ++asked < 2; });
  EXPECT_EQ(n, 4);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(shape(s.bytes), "A/B/|C/D/|");
}

TEST(LabelPrint, OnlyTaggedOrQueriedRecords) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  const LabelDef d = def(1, 3, 3, {"NAME"});
  // The array holds record numbers, here 3 before 1. The labels still come out as ANN, CY, because
  // the table's order decides and not the order of tagging.
  Value tags = Value::newArray(100);
  (*tags.arr())[0] = Value::num(3);
  (*tags.arr())[1] = Value::num(1);
  EXPECT_EQ(shape(run(f, d, {}, tagSelection(tags))), "ANNCY/");
  EXPECT_EQ(shape(run(f, d, {}, queryMatches(f.rt(), "QTY > 5"))), "BOBCY/");
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// CLABEL over LIST.DBF (NAME, QTY, WHEN, FLAG, NOTES); the screen when the
// keys ran out, or "" when the tool ended first.
std::string clabelScreen(CommandFixture& f, const std::string& keys) {
  f.feed(keys);
  // The exception's text carries the screen. A script that should finish must therefore end the
  // tool itself and give "", while one that inspects a message stops short on purpose.
  try {
    cLabel(f.rt());
  } catch (const xbase::ScriptExhausted& e) {
    return e.what();
  }
  return {};
}

TEST(LabelTool, NewFileHoldsTheDefaultsAndDimensionsAreSaved) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  EXPECT_EQ(clabelScreen(f, "NADDR{Enter}Q"), "");
  EXPECT_EQ(f.read("ADDR.LBL"), encodeLabelFile(LabelDef()));
  // Cheshire, then Quit and save.
  EXPECT_EQ(clabelScreen(f, "O{Enter}DCQYQ"), "");
  LabelDef cheshire;
  setCheshire(cheshire);
  // Comparing the whole file also shows that the content lines were left blank.
  EXPECT_EQ(f.read("ADDR.LBL"), encodeLabelFile(cheshire));
}

TEST(LabelTool, ErasingTheFileInUseLeavesNoFileInUse) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  // After the erase is confirmed, D asks for the dimensions with no file in use, which brings up
  // the advice checked below.
  const std::string shown = clabelScreen(f, "NADDR{Enter}E{Enter}YD");
  EXPECT_FALSE(f.has("ADDR.LBL"));
  EXPECT_NE(shown.find("Label file in use  : []"), std::string::npos) << shown;
  EXPECT_NE(shown.find("You need to either -"), std::string::npos) << shown;
  EXPECT_NE(shown.find("-create a new label file"), std::string::npos) << shown;
}

TEST(LabelTool, FieldPickerTypesTheComposedLine) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  // F2: NAME, then QTY; F10 ends the picker; the line is typed in; Ctrl-W
  // ends the editor, saved.
  EXPECT_EQ(clabelScreen(f, "NADDR{Enter}C{F2}{Enter}{Down}{Enter}{F10}{Ctrl-W}YQ"), "");
  const auto d = decodeLabelFile(f.read("ADDR.LBL"));
  ASSERT_TRUE(d);
  // The picker joins fields with a blank between them and wraps the numeric QTY in str(), since a
  // number can't be added to text.
  EXPECT_EQ(d->lines[0], line60("NAME+\" \"+str(QTY)"));
  EXPECT_EQ(d->lines[1], line60(""));
}

TEST(LabelTool, PickerRefusesMemoAndShowsTheSample) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  std::string shown = clabelScreen(f, "NADDR{Enter}C{F2}{Enter}{Down}{Enter}");
  EXPECT_NE(shown.find("[CONTENTS:NAME+\" \"+str(QTY)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[SAMPLE  :ANN 1 "), std::string::npos) << shown;
  CommandFixture g;
  tltest::makeTable(g, "LIST.DBF", threeRows());
  // Four steps down from NAME reach NOTES, the fifth field.
  shown = clabelScreen(g, "NADDR{Enter}C{F2}{Down}{Down}{Down}{Down}{Enter}");
  EXPECT_NE(shown.find("Field is type MEMO, can't include in label"), std::string::npos) << shown;
}

TEST(LabelTool, ContentLineChecks) {
  struct Case {
    std::string typed, message;
  } cases[] = {{"NAME+", "Not a valid expression"},
               {"NOTES", "Field is type MEMO, can't include in label"}};
  for (const Case& c : cases) {
    CommandFixture f;
    tltest::makeTable(f, "LIST.DBF", threeRows());
    const std::string shown = clabelScreen(f, "NADDR{Enter}C" + c.typed + "{Enter}");
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
  }
}

TEST(LabelTool, DimensionsAreAtLeastOne) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  // Height 0 stays on the input; 3 is taken.
  EXPECT_EQ(clabelScreen(f, "NADDR{Enter}DE0{Enter}3{Enter}{Ctrl-W}QYQ"), "");
  const auto d = decodeLabelFile(f.read("ADDR.LBL"));
  ASSERT_TRUE(d);
  // Had 0 been accepted, the 3 would have gone to the next input and the height would not be 3.
  EXPECT_EQ(d->height, 3);
}

TEST(LabelTool, DamagedOrForeignFilesAreNotOpened) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  std::string bad = encodeLabelFile(LabelDef());
  // The low byte of the height, one above the limit of 16; the rest of the file stays valid.
  bad[61] = 17;
  f.write("BAD.LBL", bad);
  std::string shown = clabelScreen(f, "O{Enter}");
  EXPECT_NE(shown.find("BAD.LBL is not a usable label file:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("its label height 17 is outside 1-16"), std::string::npos) << shown;
  LabelDef other;
  // This file is well formed, but LIST.DBF has no field LASTNAME, so the refusal comes from the
  // match with the database and not from decoding.
  other.lines[0] = line60("LASTNAME");
  f.write("BAD.LBL", encodeLabelFile(other));
  shown = clabelScreen(f, "O{Enter}");
  EXPECT_NE(shown.find("That label file doesn't match this Database"), std::string::npos) << shown;
  EXPECT_EQ(clabelScreen(f, "O{Enter}{Enter}Q"), "");
  // The second Enter dismisses the message. D then finds no file in use, so a refused file was not
  // kept as the current one.
  shown = clabelScreen(f, "O{Enter}{Enter}D");
  EXPECT_NE(shown.find("You need to either -"), std::string::npos) << shown;
}

TEST(LabelTool, LabelRunGoesToThePrinter) {
  // Declared before the fixture so that it is destroyed after it: the run time's output holds a
  // pointer to it.
  xbase::TestPrinter printer;
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  f.rt().out->setSpooler(&printer);
  // One line NAME, 3 across of 4 wide; all records, 2 each, continuous.
  const std::string keys =
      "NADDR{Enter}CNAME{Ctrl-W}YDE{Enter}4{Enter}{Enter}{Enter}{Enter}3QY"
      "G{Enter}2{Enter}{Enter}{Enter}Q";
  EXPECT_EQ(clabelScreen(f, keys), "");
  ASSERT_EQ(printer.jobs().size(), 1u);
  const auto l = [](const std::string& a, const std::string& b, const std::string& c) {
    return a + std::string(4 - a.size(), ' ') + b + std::string(4 - b.size(), ' ') + c +
           std::string(4 - c.size(), ' ') + "\r\n";
  };
  const std::string blank = l("", "", "");
  // Three records twice make six labels, so BOB's copies fall in two rows. The height keeps its
  // default of 5: one line of names, four blank ones, then the line between labels.
  EXPECT_EQ(printer.jobs()[0].second, l("ANN", "ANN", "BOB") + blank + blank + blank + blank +
                                          "\r\n" + l("BOB", "CY", "CY") + blank + blank + blank +
                                          blank + "\r\n");
}

TEST(LabelTool, TestPatternAndLabelsToAPrinterThatIsAFile) {
  CommandFixture f;
  tltest::makeTable(f, "LIST.DBF", threeRows());
  ensureColourScheme(f.rt());
  // The output goes to a file in the fixture's folder, where the test can read it back.
  f.setVar("_TOOLPRN", Value::chr("LABELS.TXT"));
  // Line 1 NAME; the test pattern; all records once, continuous.
  EXPECT_EQ(clabelScreen(f, "NADDR{Enter}CNAME{Ctrl-W}YPG{Enter}{Enter}{Enter}{Enter}Q"), "");
  f.rt().out->setPrinter("");
  const std::string x = std::string(35, 'X') + "\r\n";
  const auto label = [](const std::string& name) {
    const std::string blank = std::string(35, ' ') + "\r\n";
    return name + std::string(35 - name.size(), ' ') + "\r\n" + blank + blank + blank + blank +
           "\r\n";
  };
  // The pattern and the labels that follow are in the same file, in the order printed. Each takes
  // the default five lines of 35 characters and one empty line.
  EXPECT_EQ(f.read("LABELS.TXT"),
            x + x + x + x + x + "\r\n" + label("ANN") + label("BOB") + label("CY"));
}

}  // namespace
}  // namespace tl
