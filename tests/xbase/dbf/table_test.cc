/*
 * Exercises table files from two sides: through a work area, as a program would use it, and as raw
 * bytes read back from the test environment. A test usually creates a table, opens it with `use`,
 * then moves and writes through `wa()`, the selected area. Writes may stay in memory until a flush
 * or close, so byte checks come after one of these, and several tests close and reopen to prove
 * that values came from the file. Number formatting and date decoding are also tested directly,
 * without a table.
 */
#include <cstring>

#include "dbf_test_util.h"
#include "xbase/dbf/memo_format.h"

namespace xbase::testing {
namespace {

// Each byte goes through uint8_t first, because a plain char above 127 could be negative and its
// sign bits would spill into the higher bytes. The caller must make sure that four bytes exist at
// `at`.
uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

TEST_F(DbfTest, CreatedTableHasTheDocumentedLayout) {
  areas.create("sales", listLayout());
  // The name is taken as spelled, with the default extension.
  ASSERT_TRUE(env.hasFile("/sales.DBF"));
  ASSERT_TRUE(env.hasFile("/sales.DBT"));
  std::string b = env.fileBytes("/sales.DBF");
  EXPECT_EQ(uint8_t(b[0]), 0x83);
  // Bytes 1 to 3 are the year less 1900, the month and the day, so these checks need the fixture's
  // date to be 15 March 2024.
  EXPECT_EQ(uint8_t(b[1]), 124);  // 2024
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 15);
  EXPECT_EQ(le32(b, 4), 0u);
  // The header is 32 bytes, then 32 for each of the eight fields, then one terminator: 289 in all.
  EXPECT_EQ(le16(b, 8), 32 + 32 * 8 + 1);
  // The leading 1 is the deletion mark that precedes the fields in each record; with the eight
  // widths the record is 112 bytes.
  EXPECT_EQ(le16(b, 10), 1 + 12 + 7 + 8 + 52 + 5 + 2 + 15 + 10);
  EXPECT_EQ(std::string(b.data() + 32, 5), "FNAME");
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[32 + 16], 12);
  // Descriptor 7, the last, starts at 32 + 224 = 256, and its type letter is 11 bytes in.
  EXPECT_EQ(b[32 + 32 * 7 + 11], 'M');
  EXPECT_EQ(b[32 + 32 * 8], 0x0D);
  EXPECT_EQ(b.back(), 0x1A);
  EXPECT_EQ(b.size(), size_t(32 + 32 * 8 + 1 + 1));
  std::string m = env.fileBytes("/sales.DBT");
  EXPECT_EQ(m.size(), 512u);
  // The memo file's first 512-byte block is its header, which opens with the number of the next
  // free block. With no memos stored that is block 1.
  EXPECT_EQ(le32(m, 0), 1u);
}

TEST_F(DbfTest, ValuesRoundTripAndAreFittedToTheField) {
  areas.create("T", {{"NAME", 'C', 5, 0},
                     {"AMOUNT", 'N', 8, 2},
                     {"WHEN", 'D', 8, 0},
                     {"OK", 'L', 1, 0},
                     {"INFO", 'M', 10, 0}});
  areas.use("t");
  WorkArea& w = wa();
  EXPECT_EQ(w.alias(), "T");
  w.appendBlank();
  w.put("NAME", Value::chr("ABCDEFGH"));
  w.put("AMOUNT", Value::num(-12.345));
  w.put("WHEN", Value::date(dayFromYmd(1994, 7, 31)));
  w.put("OK", Value::logic(true));
  w.put("INFO", Value::memo("first line\r\nsecond line"));
  // Closing and reopening makes the checks below read from the file. The reference `w` stays
  // usable because the table is opened again in the same area.
  areas.closeAll();
  areas.use("T");
  EXPECT_EQ(w.lastrec(), 1u);
  EXPECT_EQ(w.get("NAME").str(), "ABCDE");
  Value amount = w.get("AMOUNT");
  EXPECT_DOUBLE_EQ(amount.num(), -12.35);
  EXPECT_EQ(amount.width(), 8);
  EXPECT_EQ(amount.decimals(), 2);
  // Rounded to two decimals the number takes six characters, so two blanks pad it on the left to
  // the width of 8.
  EXPECT_EQ(w.table()->raw(1), "  -12.35");
  EXPECT_EQ(w.table()->raw(2), "19940731");
  EXPECT_EQ(w.get("WHEN").day(), dayFromYmd(1994, 7, 31));
  EXPECT_TRUE(w.get("OK").logic());
  EXPECT_EQ(w.get("INFO").str(), "first line\r\nsecond line");
  EXPECT_TRUE(w.get("INFO").isMemo());

  // A number too wide for its field is an error and leaves the field alone.
  try {
    // With its two decimals this would be "123456.00", nine characters for a field of eight.
    w.put("AMOUNT", Value::num(123456.0));
    FAIL() << "no overflow error";
  } catch (const Error& e) {
    EXPECT_EQ(e.cls, ErrorClass::Db);
    EXPECT_EQ(e.description, "field numeric overflow");
  }
  EXPECT_DOUBLE_EQ(w.get("AMOUNT").num(), -12.35);
  EXPECT_THROW(w.put("NAME", Value::num(1)), Error);
  EXPECT_THROW(w.get("NOSUCH"), Error);
  // Field positions count from 0. An unknown name gives -1 here, while `get` throws for it.
  EXPECT_EQ(w.fieldIndex("amount"), 1);
  EXPECT_EQ(w.fieldIndex("nosuch"), -1);
}

TEST(NumberFormat, NumbersAreFittedToTheFieldAndRoundedAsShown) {
  struct Case {
    double v;
    int w, d;
    const char* out;
  };
  // 2.675 is held in binary as slightly less, so rounding the exact value would give 2.67; the
  // expected 2.68 follows the decimal digits as shown. A result that rounds to zero loses its
  // minus sign. The width is judged after rounding: 99.995 becomes "100.00", which fits 6 but not
  // 5. A null `out` marks a number that must be refused.
  const Case cases[] = {{2.675, 6, 2, "  2.68"},  {-2.675, 6, 2, " -2.68"}, {0.5, 3, 0, "  1"},
                        {-0.001, 6, 2, "  0.00"}, {123, 3, 0, "123"},       {1e3, 3, 0, nullptr},
                        {99.995, 6, 2, "100.00"}, {99.995, 5, 2, nullptr},  {-12, 3, 0, "-12"}};
  for (const Case& c : cases) {
    std::string s;
    bool ok = dbf::formatNumber(c.v, c.w, c.d, &s);
    EXPECT_EQ(ok, c.out != nullptr) << c.v;
    if (c.out) {
      EXPECT_EQ(s, c.out) << c.v;
    }
  }
}

// A date field's bytes give the day the calendar gives for the same
// year, month and day, and the empty date for every byte form that is not
// a valid date (blanks, other characters, month 0 or 13, 30 February).
TEST(DateField, StoredBytesGiveTheCalendarsDayOrTheEmptyDate) {
  // Months 0 and 13 and days 0 and 32 are included on purpose: `dayFromYmd` must then give the
  // empty date too, so one comparison covers valid and invalid dates alike.
  for (int y : {0,    1,    4,    99,   100,  400,  1600, 1791, 1792, 1800, 1899,
                1900, 1988, 1992, 2000, 2023, 2024, 2100, 2303, 2304, 9999})
    for (int m = 0; m <= 13; ++m)
      for (int d = 0; d <= 32; ++d) {
        char b[16];
        std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
        EXPECT_EQ(dbf::decodeDate(b), dayFromYmd(y, m, d)) << b;
      }
  for (const char* b :
       {"        ", "1992 101", "19920A01", "1992*101", "1992/1/1", "+1992101", "1992-1-1",
        "00000000", "19920230", "19000229", "\x00\x00\x00\x00\x00\x00\x00\x00", "9999123\xff"})
    EXPECT_EQ(dbf::decodeDate(b), 0) << b;
  // 2000 divides by 400 and so has a 29 February; 1900, in the list above, does not.
  EXPECT_EQ(dbf::decodeDate("20000229"), dayFromYmd(2000, 2, 29));
  EXPECT_EQ(dbf::decodeDate("99991231"), dayFromYmd(9999, 12, 31));
}

TEST_F(DbfTest, LogicalAndNumericStoredFormsAreReadLikeOtherWriters) {
  areas.create("T", {{"OK", 'L', 1, 0}, {"N", 'N', 5, 0}});
  areas.use("T");
  struct Case {
    const char* raw;
    bool logic;
    double num;
  };
  // The first character is the L field and the rest is N. Either case of T or Y is true, and "?"
  // or a blank is false. N was declared without decimals, yet a stored "12.5" keeps its fraction,
  // and an exponent is understood.
  const Case cases[] = {{"T   7", true, 7},     {"y  -3", true, -3},  {"N    ", false, 0},
                        {"?12.5", false, 12.5}, {"      ", false, 0}, {"f 1e2", false, 100}};
  for (const Case& c : cases) {
    wa().appendBlank();
    // The blank in front is the deletion mark of a live record. Padding to 7 bytes (1 + 1 + 5)
    // leaves some numbers with a blank after them, as in "   7 ", which must still read as 7.
    std::string rec = std::string(" ") + c.raw;
    rec.resize(7, ' ');
    wa().table()->setRecordBytes(rec);
  }
  wa().goTop();
  for (const Case& c : cases) {
    EXPECT_EQ(wa().get("OK").logic(), c.logic) << c.raw;
    EXPECT_DOUBLE_EQ(wa().get("N").num(), c.num) << c.raw;
    wa().skip(1);
  }
}

TEST_F(DbfTest, HeaderCountStaysRightAfterEveryAppend) {
  areas.create("T", {{"A", 'C', 3, 0}});
  areas.use("T");
  for (int i = 1; i <= 3; ++i) {
    wa().appendBlank();
    wa().put(0, Value::chr("x"));
    wa().goTop();
    // Before the area is flushed, the header counts only what is in the file.
    std::string b = env.fileBytes("/T.DBF");
    // Ties the size to whatever count the header holds, so it passes whether or not the new record
    // has been written yet. A record is 4 bytes: the mark and three characters.
    EXPECT_EQ(b.size(), size_t(32 + 32 + 1) + 4 * le32(b, 4) + 1);
    wa().flush();  // the end of a command
    b = env.fileBytes("/T.DBF");
    EXPECT_EQ(le32(b, 4), uint32_t(i));
    EXPECT_EQ(b.size(), size_t(32 + 32 + 1 + 4 * i + 1));
    EXPECT_EQ(b.back(), 0x1A);
  }
  // A long run of appends reaches the file without a flush, whole records
  // only: the file then ends at a 2 MB multiple, and after the records the
  // header counts come the end-of-file mark and less than one record (the
  // first bytes of the one still in memory).
  for (int i = 0; i < 600000; ++i) wa().appendBlank();
  std::string b = env.fileBytes("/T.DBF");
  EXPECT_GT(le32(b, 4), 3u);
  const size_t counted = size_t(32 + 32 + 1) + 4 * le32(b, 4);
  EXPECT_EQ(b.size() % (2 << 20), 0u);
  // Must stop the test on failure, since the next line reads the byte at `counted`.
  ASSERT_LT(counted, b.size());
  EXPECT_EQ(b[counted], 0x1A);
  EXPECT_LE(b.size() - counted, 4u);
  areas.closeAll();
  b = env.fileBytes("/T.DBF");
  EXPECT_EQ(le32(b, 4), 600003u);
  EXPECT_EQ(b.size(), size_t(32 + 32 + 1 + 4 * 600003 + 1));
  EXPECT_EQ(b.back(), 0x1A);
}

TEST_F(DbfTest, NavigationAndThePhantomRecord) {
  areas.create("T", listLayout());
  areas.use("T");
  WorkArea& w = wa();
  // An empty table is at both ends at once, and its record number is one past the last record,
  // here 0 + 1.
  EXPECT_TRUE(w.eof());
  EXPECT_TRUE(w.bof());
  EXPECT_EQ(w.recno(), 1u);
  addNames({"A", "B", "C"});
  w.goTop();
  EXPECT_EQ(w.recno(), 1u);
  EXPECT_FALSE(w.bof());
  // Moving back from the first record sets `bof` but stays on record 1, unlike moving forward from
  // the last, which steps onto record 4 of 3.
  w.skip(-1);
  EXPECT_TRUE(w.bof());
  EXPECT_EQ(w.recno(), 1u);
  w.goBottom();
  EXPECT_EQ(w.recno(), 3u);
  w.skip(1);
  EXPECT_TRUE(w.eof());
  EXPECT_EQ(w.recno(), 4u);
  // The phantom record past the end has blank values.
  EXPECT_EQ(w.get("FNAME").str(), std::string(12, ' '));
  EXPECT_EQ(w.get("DATE").day(), 0);
  EXPECT_EQ(w.get("NOTES").str(), "");
  w.put("FNAME", Value::chr("IGNORED"));  // REPLACE at the end changes nothing
  EXPECT_EQ(w.lastrec(), 3u);
  w.skip(-1);
  EXPECT_EQ(w.recno(), 3u);
  w.go(2);
  EXPECT_EQ(trimmed(w.get("FNAME").str()), "B");
  w.go(99);
  EXPECT_TRUE(w.eof());
  w.skip(5);
  EXPECT_TRUE(w.eof());
  w.goTop();
  w.skip(2);
  EXPECT_EQ(w.recno(), 3u);
  w.skip(-5);
  EXPECT_TRUE(w.bof());
  EXPECT_EQ(w.recno(), 1u);
}

TEST_F(DbfTest, DeletedRecordsAreVisibleUnlessSetDeletedIsOn) {
  areas.create("T", listLayout());
  areas.use("T");
  addNames({"A", "B", "C", "D"});
  wa().go(1);
  wa().deleteRecord();
  wa().go(3);
  wa().deleteRecord();
  EXPECT_TRUE(wa().deleted());
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C", "D"}));
  // Takes effect at once on the open table, with no reopening.
  sets.deleted = true;
  EXPECT_EQ(order(), (std::vector<std::string>{"B", "D"}));
  EXPECT_EQ(orderBackward(), (std::vector<std::string>{"D", "B"}));
  wa().goTop();
  EXPECT_EQ(wa().recno(), 2u);
  // Going to a record by number reaches it even while it is hidden, which is what lets `recall`
  // bring it back.
  wa().go(3);
  wa().recall();
  EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "D"}));
  // Everything hidden: GO TOP lands at the end.
  for (uint32_t r = 1; r <= 4; ++r) {
    wa().go(r);
    wa().deleteRecord();
  }
  wa().goTop();
  EXPECT_TRUE(wa().eof());
}

TEST_F(DbfTest, PackDropsMarkedRecordsAndKeepsMemosReadable) {
  areas.create("T", listLayout());
  areas.use("T");
  for (int i = 1; i <= 6; ++i) {
    wa().appendBlank();
    wa().put("FNAME", Value::chr("F" + std::to_string(i)));
    // The texts differ in length, 306 to 1806 bytes, so the longer ones span several 512-byte
    // blocks and a mixed-up block number would show.
    wa().put("NOTES", Value::memo("note " + std::to_string(i) + std::string(size_t(i) * 300, 'x')));
    if (i % 2 == 0) wa().deleteRecord();
  }
  wa().pack();
  EXPECT_EQ(wa().lastrec(), 3u);
  EXPECT_EQ(wa().recno(), 1u);
  std::vector<std::string> names;
  for (wa().goTop(); !wa().eof(); wa().skip(1)) {
    names.push_back(trimmed(wa().get("FNAME").str()));
    // The digit in the name gives the number the record had before packing. F5 is now record 3 but
    // must still have the memo written for 5.
    int i = names.back()[1] - '0';
    EXPECT_EQ(wa().get("NOTES").str(),
              "note " + std::to_string(i) + std::string(size_t(i) * 300, 'x'));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"F1", "F3", "F5"}));
  std::string b = env.fileBytes("/T.DBF");
  EXPECT_EQ(le32(b, 4), 3u);
  EXPECT_EQ(b.size(), size_t(le16(b, 8)) + 3 * le16(b, 10) + 1);
  // No scratch file is left behind.
  auto files = env.list("/");
  for (const auto& e : *files) EXPECT_EQ(e.name.find("~TL"), std::string::npos) << e.name;
}

TEST_F(DbfTest, ZapEmptiesTableAndMemoFile) {
  areas.create("T", listLayout());
  areas.use("T");
  addNames({"A", "B"});
  wa().put("NOTES", Value::memo(std::string(2000, 'm')));
  wa().zap();
  EXPECT_EQ(wa().lastrec(), 0u);
  EXPECT_TRUE(wa().eof());
  EXPECT_EQ(env.fileBytes("/T.DBT").size(), 512u);
  wa().appendBlank();
  wa().put("NOTES", Value::memo("again"));
  // Reopening checks that the table and the emptied memo file agree on where the new memo lies.
  areas.closeAll();
  areas.use("T");
  EXPECT_EQ(wa().get("NOTES").str(), "again");
}

TEST_F(DbfTest, ChangedMemoGoesToFreshBlocks) {
  areas.create("T", listLayout());
  areas.use("T");
  wa().appendBlank();
  wa().put("NOTES", Value::memo("one"));
  wa().flush();
  // Field 7 is NOTES, whose ten stored bytes hold the number of the memo's first block.
  uint32_t first = dbf::memoBlockOf(wa().table()->raw(7));
  wa().put("NOTES", Value::memo("two"));
  wa().flush();
  uint32_t second = dbf::memoBlockOf(wa().table()->raw(7));
  // Block 0 is the header, so the first memo gets 1. The changed text goes to 2 instead of
  // overwriting 1, and the next free block becomes 3.
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  std::string m = env.fileBytes("/T.DBT");
  EXPECT_EQ(le32(m, 0), 3u);
  // Block 2 starts at 2 * 512 = 1024. Two 0x1A bytes end the text.
  EXPECT_EQ(m.substr(1024, 5), std::string("two\x1A\x1A"));
  wa().put("NOTES", Value::memo(""));
  // An empty memo is stored as blanks, with no block number.
  EXPECT_EQ(wa().table()->raw(7), std::string(10, ' '));
}

TEST_F(DbfTest, WorkAreasSelectAliasAndClose) {
  areas.create("ONE", {{"A", 'C', 1, 0}});
  areas.create("TWO", {{"B", 'C', 1, 0}});
  areas.use("one");
  // Zero asks for the first free area; ONE occupies area 1, so area 2 is chosen.
  areas.select(0);
  EXPECT_EQ(areas.selected(), 2);
  areas.use("two", "second");
  EXPECT_TRUE(areas.select("ONE"));
  EXPECT_EQ(areas.selected(), 1);
  // A failed lookup by alias returns false and leaves the selection as it was, while an area
  // number out of range throws.
  EXPECT_FALSE(areas.select("nothing"));
  EXPECT_EQ(areas.selected(), 1);
  EXPECT_TRUE(areas.select("Second"));
  EXPECT_EQ(wa().alias(), "SECOND");
  areas.select(9);
  EXPECT_FALSE(wa().used());
  EXPECT_THROW(wa().goTop(), Error);
  EXPECT_THROW(areas.select(256), Error);
  // The same alias cannot be open twice.
  EXPECT_THROW(areas.use("TWO", "one"), Error);
  EXPECT_FALSE(wa().used());
  areas.closeAll();
  EXPECT_EQ(areas.selected(), 1);
  EXPECT_FALSE(areas.area(1).used());
  EXPECT_FALSE(areas.area(2).used());
  EXPECT_EQ(areas.freeArea(), 1);
}

TEST_F(DbfTest, OpenErrorsCarryTheDosCodeAndLeaveTheAreaClosed) {
  struct Case {
    std::string name;
    int code;
    std::string operand;
  };
  areas.create("M", listLayout());
  // Leaves a table that has a memo field but no memo file, for the last case below.
  env.remove("/M.DBT");
  env.putFile("/RO.DBF", "");
  // Code 2 is DOS's "file not found" and 3 its "path not found", which applies when the directory
  // itself is missing.
  const Case cases[] = {
      {"MISSING", 2, "MISSING.DBF"},
      {"NODIR/X", 3, "NODIR/X.DBF"},
      {"M", 2, "M.DBT"},  // the memo file is what is missing
  };
  for (const Case& c : cases) {
    try {
      areas.use(c.name);
      FAIL() << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(e.cls, ErrorClass::Open) << c.name;
      EXPECT_EQ(e.dosCode, c.code) << c.name;
      EXPECT_EQ(e.operation, "USE");
      ASSERT_EQ(e.operands.size(), 1u);
      EXPECT_NE(e.operands[0].str().find(c.operand), std::string::npos) << e.operands[0].str();
    }
    EXPECT_FALSE(wa().used());
  }
}

TEST_F(DbfTest, NamesMatchWithoutRegardToCase) {
  areas.create("TEMP", {{"LINE", 'C', 10, 0}});
  areas.use("temp");
  EXPECT_TRUE(wa().used());
  EXPECT_EQ(wa().fileName(), "TEMP.DBF");
  areas.closeAll();
  // A name with its own extension keeps it (the auxiliary tables).
  areas.create("bcode.tlf", {{"BBS", 'C', 25, 0}, {"BBSCODE", 'C', 2, 0}});
  EXPECT_TRUE(env.hasFile("/bcode.tlf"));
  areas.use("BCODE.TLF");
  EXPECT_EQ(wa().alias(), "BCODE");
}

TEST_F(DbfTest, CreateRejectsBadFieldLists) {
  // In order: no fields, a name starting with a digit, an eleven-character name, an unknown type,
  // a zero width, a number field too wide, and two names that differ only in case.
  const std::vector<std::vector<FieldDesc>> bad = {
      {},
      {{"1ST", 'C', 5, 0}},
      {{"TOOLONGNAME", 'C', 5, 0}},
      {{"A", 'Q', 5, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'N', 25, 0}},
      {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}},
  };
  for (const auto& f : bad) {
    EXPECT_THROW(areas.create("BAD", f), Error);
    // A refused list must leave no partly made file.
    EXPECT_FALSE(env.hasFile("/BAD.DBF"));
  }
  // A blank name is an open error, not a file called ".DBF".
  EXPECT_THROW(areas.create("  ", {{"A", 'C', 1, 0}}), Error);
  EXPECT_FALSE(env.hasFile("/.DBF"));
  // Widths fixed by type whatever was asked.
  areas.create("OK", {{"l", 'l', 7, 3}, {"D", 'D', 0, 0}, {"M", 'M', 4, 0}, {"N", 'N', 8, 2}});
  areas.use("OK");
  EXPECT_EQ(wa().field(0).name, "L");
  EXPECT_EQ(wa().field(0).width, 1);
  EXPECT_EQ(wa().field(1).width, 8);
  EXPECT_EQ(wa().field(2).width, 10);
  EXPECT_EQ(wa().field(3).decimals, 2);
  EXPECT_EQ(wa().recSize(), 1 + 1 + 8 + 10 + 8);
}

TEST_F(DbfTest, WideCharacterFieldUsesTheDecimalsByteForTheHighWidth) {
  areas.create("W", {{"BIG", 'C', 300, 0}});
  std::string b = env.fileBytes("/W.DBF");
  // 300 is 1 * 256 + 44, so the width byte holds 44 and the decimals byte 1.
  EXPECT_EQ(uint8_t(b[32 + 16]), 300 % 256);
  EXPECT_EQ(uint8_t(b[32 + 17]), 1);
  areas.use("W");
  EXPECT_EQ(wa().field(0).width, 300);
  wa().appendBlank();
  wa().put(0, Value::chr(std::string(310, 'z')));
  EXPECT_EQ(wa().get(0).str(), std::string(300, 'z'));
}

}  // namespace
}  // namespace xbase::testing
