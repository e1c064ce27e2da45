/*
 * Checks the functions an expression can call, on text, numbers, dates, arrays, tables, the screen
 * and files, together with the picture code behind TRANSFORM and field editing. Most tests
 * evaluate source text and compare the displayed result or the error description. Variables,
 * tables and settings live in the fixture and last for a whole test, so a row or a settings change
 * affects the steps after it. Two fixtures extend the base one: the first connects a headless
 * screen and a keyboard to the runtime, the second a temporary directory with real files.
 */
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "expr_fixture.h"

#include "xbase/env.h"
#include "xbase/files.h"
#include "xbase/lib/picture.h"
#include "xbase/screen/headless.h"
#include "xbase/screen/keyboard.h"
#include "xbase/screen/screen.h"

namespace xbase {
namespace {

class Library : public ExprTest {};

TEST_F(Library, SubstringsAndSearch) {
  // Positions count from 1. SUBSTR takes a start of 0 as 1 and a negative start from the end, so
  // -2 on abcdef gives ef. The fourth argument of STRTRAN is the first occurrence to replace and
  // the fifth is how many: 2 and 1 on aaa change just the middle letter, giving aba. STUFF with a
  // position past the end appends.
  check({
      {"SUBSTR(\"abcdef\", 0)", "C:abcdef"},
      {"SUBSTR(\"abcdef\", 0, 2)", "C:ab"},
      {"SUBSTR(\"abcdef\", 3)", "C:cdef"},
      {"SUBSTR(\"abcdef\", -2)", "C:ef"},
      {"SUBSTR(\"abc\", 5)", "C:"},
      {"SUBSTR(\"abc\", 2, 0)", "C:"},
      {"SUBSTR(\"abc\", 2, 10)", "C:bc"},
      {"LEFT(\"abc\", 0)", "C:"},
      {"LEFT(\"abc\", 10)", "C:abc"},
      {"RIGHT(\"abc\", 2)", "C:bc"},
      {"RIGHT(\"abc\", -1)", "C:"},
      {"AT(\"b\", \"abcb\")", "N:2"},
      {"RAT(\"b\", \"abcb\")", "N:4"},
      {"AT(\"\", \"abc\")", "N:0"},
      {"AT(\"x\", \"abc\")", "N:0"},
      {"STRTRAN(\"a.b.c\", \".\", \"-\")", "C:a-b-c"},
      {"STRTRAN(\"abc\", \"b\")", "C:ac"},
      {"STRTRAN(\"aaa\", \"a\", \"b\", 2)", "C:abb"},
      {"STRTRAN(\"aaa\", \"a\", \"b\", 2, 1)", "C:aba"},
      {"STRTRAN(\"abc\", \"\", \"x\")", "C:abc"},
      {"STUFF(\"abcdef\", 2, 3, \"XY\")", "C:aXYef"},
      {"STUFF(\"abc\", 0, 0, \"X\")", "C:Xabc"},
      {"STUFF(\"abc\", 10, 0, \"X\")", "C:abcX"},
      {"STUFF(\"abc\", 2, 99, \"\")", "C:a"},
      {"LEN(\"abc\")", "N:3"},
      {"LEN(\"\")", "N:0"},
      {"LEN({1, 2})", "N:2"},
  });
}

// LTRIM and EMPTY treat space, tab, CR and LF as blank; TRIM, RTRIM and
// ALLTRIM remove spaces only.
TEST_F(Library, BlanksAndTrimming) {
  // The value starts with tab, CR, LF and a space, and ends with a space and a tab. LTRIM removes
  // the four leading characters, while TRIM changes nothing because the last character is a tab,
  // not a space.
  vars.declarePublic("WS") = Value::chr(std::string("\t\r\n x \t"));
  check({
      {"LTRIM(WS)", "C:x \t"},
      {"TRIM(WS)", "C:\t\r\n x \t"},
      {"RTRIM(\"  x  \")", "C:  x"},
      {"TRIM(\"   \")", "C:"},
      {"ALLTRIM(CHR(9) + \" x \")", "C:\t x"},
      {"ALLTRIM(\"  x y  \")", "C:x y"},
      {"EMPTY(CHR(9) + CHR(13) + CHR(10) + \" \")", "L:.T."},
      {"EMPTY(\"\")", "L:.T."},
      {"EMPTY(\" x\")", "L:.F."},
      {"EMPTY(0)", "L:.T."},
      {"EMPTY(0.001)", "L:.F."},
      {"EMPTY(CTOD(\"\"))", "L:.T."},
      {"EMPTY(.F.)", "L:.T."},
      {"EMPTY(CHR(0))", "L:.F."},
  });
}

TEST_F(Library, CaseCharactersAndPadding) {
  // CHR wraps at 256, so 322 gives character 66, B. When the text is too long, PADR keeps its left
  // end and PADL its right end. In SOUNDEX, letters with the same code count once even across an
  // h: the s and c of Ashcraft give a single 2, hence A261. DESCEND of a character is 256 less its
  // code, so 65 becomes 191.
  check({
      {"UPPER(\"aBc1\")", "C:ABC1"},
      {"LOWER(\"aBc1\")", "C:abc1"},
      {"ISALPHA(\"1a\")", "L:.F."},
      {"ISALPHA(\"a1\")", "L:.T."},
      {"ISDIGIT(\"1a\")", "L:.T."},
      {"ISDIGIT(\"\")", "L:.F."},
      {"ISUPPER(\"Ab\")", "L:.T."},
      {"ISLOWER(\"Ab\")", "L:.F."},
      {"ASC(\"A\")", "N:65"},
      {"ASC(\"\")", "N:0"},
      {"ASC(CHR(200))", "N:200"},
      {"CHR(65)", "C:A"},
      {"CHR(322)", "C:B"},
      {"PADR(\"ab\", 4, \"*\")", "C:ab**"},
      {"PADL(\"ab\", 4)", "C:  ab"},
      {"PADC(\"ab\", 5)", "C: ab  "},
      {"PADR(\"abcdef\", 3)", "C:abc"},
      {"PADL(\"abcdef\", 3)", "C:def"},
      {"PADR(\"ab\", 0)", "C:"},
      {"PADL(42, 4)", "C:  42"},
      {"REPLICATE(\"ab\", 3)", "C:ababab"},
      {"REPLICATE(\"ab\", -1)", "C:"},
      {"SPACE(3) + \"|\"", "C:   |"},
      {"SOUNDEX(\"Robert\")", "C:R163"},
      {"SOUNDEX(\"Rupert\")", "C:R163"},
      {"SOUNDEX(\"Tymczak\")", "C:T522"},
      {"SOUNDEX(\"Pfister\")", "C:P236"},
      {"SOUNDEX(\"Ashcraft\")", "C:A261"},
      {"SOUNDEX(\"\")", "C:0000"},
      {"SOUNDEX(\"Lee\")", "C:L000"},
      {"ASC(DESCEND(\"A\"))", "N:191"},
      {"DESCEND(5)", "N:-5"},
  });
}

TEST_F(Library, NumbersFollowTheDisplayRules) {
  // Without a width, STR gives ten places to the whole part and adds the point and decimals: 1.5
  // takes 12 characters. A product carries the decimals of both factors, so 1.5 * 1.5 shows two.
  // Halves round away from zero, and 2.675 must give 2.68 although its binary value lies slightly
  // below the half. A result that rounds to zero loses its minus sign. With a given width, a
  // number that does not fit becomes asterisks: 12.000 needs 6 places, not 5.
  struct Row {
    const char* text;
    const char* str;
  } rows[] = {
      {"STR(5)", "         5"},
      {"STR(-5)", "        -5"},
      {"STR(1.5)", "         1.5"},
      {"STR(10/4)", "         2.50"},
      {"STR(10/5)", "         2"},
      {"STR(3.14159, 6, 2)", "  3.14"},
      {"STR(-1.5, 5)", "   -2"},
      {"STR(2.5, 3)", "  3"},
      {"STR(123456, 3)", "***"},
      {"STR(2.675, 5, 2)", " 2.68"},
      {"STR(0.5, 1)", "1"},
      {"STR(-0.001, 6, 2)", "  0.00"},
      {"STR(1234.5678, 8, 2)", " 1234.57"},
      {"STR(12, 6, 3)", "12.000"},
      {"STR(12, 5, 3)", "*****"},
      {"STR(VAL(\"12.50\"))", "        12.50"},
      {"STR(1.25 * 2)", "         2.50"},
      {"STR(1.5 * 1.5)", "         2.25"},
      // Ten places is the least: a number nothing gave a width gets as many
      // as it needs instead of asterisks.
      {"STR(1234567890123)", "1234567890123"},
      {"STR(-1234567890)", "-1234567890"},
      {"STR(12345678901.5)", "12345678901.5"},
      {"STR(ROUND(9999999999.996, 2))", "10000000000.00"},
      {"TRANSFORM(123456789012, \"\")", "123456789012"},
      {"STR(SIZE)", " 202574"},  // a field keeps its own width
  };
  // The last row reads the field SIZE, so the table must be open before the loop runs.
  openList();
  for (const auto& r : rows) EXPECT_EQ(eval(r.text).str(), r.str) << r.text;
  // The quotient now keeps four decimals: ten places, the point and 4 digits make 15 characters.
  // The setting stays at 4 for the rest of the test.
  rt.sets.decimals = 4;
  EXPECT_EQ(eval("STR(1/3)").str(), "         0.3333");
  // VAL stops at the first character that cannot continue the number, so 1,5 gives 1, and it keeps
  // the decimals as written. INT cuts towards zero, but MOD takes the sign of the divisor: MOD(-1,
  // 3) is 2 and MOD(5, -3) is -1.
  check({
      {"VAL(\"12.50\")", "N:12.50"},
      {"VAL(\"  -3abc\")", "N:-3"},
      {"VAL(\"\")", "N:0"},
      {"VAL(\"1,5\")", "N:1"},
      {"VAL(\"abc\")", "N:0"},
      {"INT(-3.7)", "N:-3"},
      {"INT(3.7)", "N:3"},
      {"ROUND(2.675, 2)", "N:2.68"},
      {"ROUND(-2.5, 0)", "N:-3"},
      {"ROUND(1234.5, -2)", "N:1200"},
      {"ABS(-2)", "N:2"},
      {"MOD(-1, 3)", "N:2"},
      {"MOD(5, -3)", "N:-1"},
      {"MOD(7, 3)", "N:1"},
      {"MAX(1, 2)", "N:2"},
      {"MIN(\"b\", \"a\")", "C:a"},
      {"MAX(CTOD(\"01/01/92\"), CTOD(\"01/02/92\"))", "D:01/02/92"},
  });
  // Very long decimal parts stay finite and display with at most 15 decimals.
  EXPECT_EQ(eval("VAL(\"0.\" + REPLICATE(\"0\", 400) + \"1\")").num(), 0);
  EXPECT_EQ(eval("VAL(\"2.\" + REPLICATE(\"5\", 40))").decimals(), 15);
  // Errors are compared by description: a zero divisor, values of different types in MAX, and text
  // given to STR.
  EXPECT_EQ(errorOf("MOD(1, 0)"), "zero divide");
  EXPECT_EQ(errorOf("MAX(1, \"a\")"), "type mismatch");
  EXPECT_EQ(errorOf("STR(\"a\")"), "type mismatch");
}

TEST_F(Library, DatesReadAndWriteInTheSetFormat) {
  // A two-digit year falls in the 1900s, so 05 is 1905. Text that is no real date, such as
  // 02/30/92, gives the empty date instead of an error. DOW counts from Sunday as 1 and answers 0
  // for an empty date. DATE and TIME can be compared with constants because the fixture's clock
  // does not follow the real time.
  check({
      {"CTOD(\"01/01/92\")", "D:01/01/92"},
      {"YEAR(CTOD(\"01/01/92\"))", "N:1992"},
      {"YEAR(CTOD(\"12/31/05\"))", "N:1905"},
      {"CTOD(\"1/2/92\")", "D:01/02/92"},
      {"YEAR(CTOD(\"01/01/1992\"))", "N:1992"},
      {"EMPTY(CTOD(\"02/30/92\"))", "L:.T."},
      {"EMPTY(CTOD(\"13/01/92\"))", "L:.T."},
      {"EMPTY(CTOD(\"\"))", "L:.T."},
      {"EMPTY(CTOD(\"  /  /  \"))", "L:.T."},
      {"EMPTY(CTOD(\"ab/cd/ef\"))", "L:.T."},
      {"EMPTY(CTOD(\"01/01\"))", "L:.T."},
      {"DTOS(CTOD(\"02/01/93\"))", "C:19930201"},
      {"DTOS(CTOD(\"\"))", "C:        "},
      {"DTOC(CTOD(\"\"))", "C:  /  /  "},
      {"DOW(CTOD(\"09/15/94\"))", "N:5"},
      {"CDOW(CTOD(\"09/15/94\"))", "C:Thursday"},
      {"CMONTH(CTOD(\"09/15/94\"))", "C:September"},
      {"DAY(CTOD(\"09/15/94\"))", "N:15"},
      {"MONTH(CTOD(\"09/15/94\"))", "N:9"},
      {"DOW(CTOD(\"\"))", "N:0"},
      {"CDOW(CTOD(\"\"))", "C:"},
      {"DATE()", "D:09/15/94"},
      {"TIME()", "C:10:30:00"},
  });
  // With century on, the year shows four digits, CTOD still accepts two, and an empty date grows
  // by two blanks.
  rt.sets.century = true;
  EXPECT_EQ(show("CTOD(\"01/01/92\")"), "D:01/01/1992");
  EXPECT_EQ(show("DTOC(CTOD(\"\"))"), "C:  /  /    ");
  rt.sets.century = false;
  rt.sets.dateFormat = dateFormatFor("BRITISH");
  EXPECT_EQ(show("DTOC(CTOD(\"01/02/93\"))"), "C:01/02/93");
  // In BRITISH order 01/02/93 is 1 February. DTOC alone would not prove this, as it writes the
  // same text back under either order; the month number does.
  EXPECT_EQ(show("MONTH(CTOD(\"01/02/93\"))"), "N:2");
  rt.sets.dateFormat = dateFormatFor("ANSI");
  EXPECT_EQ(show("CTOD(\"93.02.01\")"), "D:93.02.01");
  EXPECT_EQ(show("DTOS(CTOD(\"93.02.01\"))"), "C:19930201");
}

TEST_F(Library, ArraysAndTypes) {
  // Elements start out nil; the assignments below leave the array as abc, 2, ab, nil, nil.
  vars.declarePublic("A") = MemVars::makeArray(std::vector<int>{5});
  eval("A[1] := \"abc\"");
  eval("A[2] := 2");
  eval("A[3] := \"ab\"");
  // The rows run in order and change A itself. ADEL shifts the later elements down and leaves nil
  // at the end, giving 2, ab, nil, nil, nil; AINS then opens a nil at the front, so 2 moves to
  // A[2]. The length stays 5 throughout.
  check({
      {"ASCAN(A, \"ab\")", "N:1"},  // "abc" = "ab" with EXACT off
      {"ASCAN(A, 2)", "N:2"},
      {"ASCAN(A, 9)", "N:0"},
      {"ASCAN(A, \"ab\", 2)", "N:3"},
      {"ALEN(A)", "N:5"},
      {"LEN(ADEL(A, 1))", "N:5"},
      {"A[1]", "N:2"},
      {"VALTYPE(A[5])", "C:U"},
      {"VALTYPE(AINS(A, 1))", "C:A"},
      {"VALTYPE(A[1])", "C:U"},
      {"A[2]", "N:2"},
      {"LEN(AFILL(A, 0))", "N:5"},
      {"A[5]", "N:0"},
  });
  // With EXACT on, abc no longer matches ab, so the search goes on to the second element.
  rt.sets.exact = true;
  EXPECT_EQ(show("ASCAN({\"abc\", \"ab\"}, \"ab\")"), "N:2");
  EXPECT_EQ(errorOf("ASCAN(1, 1)"), "type mismatch");
}

TEST_F(Library, TableFunctionsAnswerForTheSelectedArea) {
  // With no table open these functions give neutral answers instead of an error.
  check({{"RECNO()", "N:0"}, {"EOF()", "L:.F."}, {"ALIAS()", "C:"}, {"USED()", "L:.F."}});
  openList();
  // The keys and the order are set directly on the table object of area 1. INDEXKEY(0) means the
  // controlling order, here 2, so it answers DTOS(DATE); a number beyond the two keys gives empty
  // text.
  tables.table(1)->indexKeys = {"UPPER(FNAME)", "DTOS(DATE)"};
  tables.table(1)->order = 2;
  check({
      {"RECNO()", "N:1"},
      {"RECCOUNT()", "N:2"},
      {"LASTREC()", "N:2"},
      {"EOF()", "L:.F."},
      {"DELETED()", "L:.F."},
      {"FOUND()", "L:.F."},
      {"ALIAS()", "C:LIST"},
      {"ALIAS(1)", "C:LIST"},
      {"USED()", "L:.T."},
      {"USED(2)", "L:.F."},
      {"SELECT()", "N:1"},
      {"SELECT(\"LIST\")", "N:1"},
      {"SELECT(\"NONE\")", "N:0"},
      {"FIELDNAME(1)", "C:FNAME"},
      {"FIELD(4)", "C:COMMENTS"},
      {"FIELDNAME(9)", "C:"},
      {"FCOUNT()", "N:5"},
      {"INDEXORD()", "N:2"},
      {"INDEXKEY(0)", "C:DTOS(DATE)"},
      {"INDEXKEY(1)", "C:UPPER(FNAME)"},
      {"INDEXKEY(5)", "C:"},
      {"INDEXEXT()", "C:.NTX"},
      {"DBF()", "C:LIST"},
  });
  // Record 0 puts the area at end of file. RECNO then answers one past the last record, 2 + 1 = 3,
  // and a field reads as blanks.
  tables.go(1, 0);
  check({{"EOF()", "L:.T."}, {"RECNO()", "N:3"}, {"FNAME", "C:            "}});
  // AFIELDS fills as far as each array reaches.
  vars.declarePublic("NAMES") = Value::newArray(3);
  // The table has 5 fields, so one array is too short and the other too long. AFIELDS still
  // returns 5, and elements past the fifth stay nil.
  vars.declarePublic("TYPES") = Value::newArray(9);
  check({{"AFIELDS(NAMES, TYPES)", "N:5"},
         {"NAMES[3]", "C:DATE"},
         {"TYPES[5]", "C:M"},
         {"VALTYPE(TYPES[6])", "C:U"}});
}

// A row of the TRANSFORM table. The value is pasted in as expression source, so text values bring
// their own quotes; the picture is put between double quotes and must not contain one.
struct PicCase {
  const char* value;  // expression
  const char* picture;
  const char* expected;
};

TEST_F(Library, TransformFormatsWithThePictureEngine) {
  // Without @R a literal in the template takes the place of a character: abcdef through XX-XX
  // gives ab-de, and c is lost. With @R the literal is inserted and nothing is lost. @C marks
  // positive numbers with CR and @X negative ones with DB, while zero gets neither. A comma with
  // no digit before it turns blank, as in the row for 34.5.
  PicCase cases[] = {
      {"1234.5", "9,999.99", "1,234.50"},
      {"34.5", "9,999.99", "   34.50"},
      {"-5", "999", " -5"},
      {"12345", "999", "***"},
      {"0", "@Z 999", "   "},
      {"5", "@Z 999", "  5"},
      {"5", "@B 999", "5  "},
      {"-5", "@( 999", " (5)"},
      {"-123", "@( 999", "(123)"},
      {"5", "@C 999", "  5 CR"},
      {"-5", "@X 999", "  5 DB"},
      {"5", "@CX", "         5 CR"},
      {"-5", "@CX", "         5 DB"},
      {"0", "@CX", "         0"},
      {"42", "$$$$", "$$42"},
      {"42", "****", "**42"},
      {"1234.5", "@E 9,999.99", "1.234,50"},
      {"0.5", "9.99", "0.50"},
      {"5", "", "         5"},
      {"\"abc\"", "@!", "ABC"},
      {"\"abcdef\"", "!!X", "ABc"},
      {"\"5551234\"", "@R 999-9999", "555-1234"},
      {"\"abcdef\"", "XX-XX", "ab-de"},
      {"\"ab\"", "XXXX", "ab  "},
      {".T.", "Y", "Y"},
      {".F.", "Y", "N"},
      {".F.", "", "F"},
      {"CTOD(\"02/01/93\")", "", "02/01/93"},
      {"CTOD(\"02/01/93\")", "@E", "01/02/93"},
      // A date's own separators stay in place, with or without @R.
      {"CTOD(\"02/01/93\")", "@R 99/99/99", "02/01/93"},
      {"CTOD(\"02/01/93\")", "99-99-99", "02-01-93"},
  };
  for (const PicCase& c : cases) {
    // The first row becomes TRANSFORM(1234.5, "9,999.99").
    std::string text = std::string("TRANSFORM(") + c.value + ", \"" + c.picture + "\")";
    EXPECT_EQ(eval(text).str(), c.expected) << text;
  }
}

TEST_F(Library, GetEditingRoundTripsThroughThePicture) {
  // Number: the buffer is the template filled; typed digits go to the nine
  // positions; reading back keeps the original shape.
  Value n = Value::num(12.5, 7, 2);
  Picture p = Picture::parse("9999.99");
  // The mask runs parallel to the buffer, and a zero in it marks a position that is shown but
  // cannot be typed over. In 9999.99 that is index 4, the decimal point, counted from 0.
  EditMask m = beginEdit(n, p, rt.sets);
  EXPECT_EQ(m.buffer, "  12.50");
  EXPECT_EQ(m.decimalPos, 4);
  EXPECT_EQ(m.mask[4], '\0');
  // The buffer is changed directly, as typed keys would leave it, and endEdit turns it back into a
  // value.
  m.buffer = " 123.45";
  Value back = endEdit(m, p, n, rt.sets);
  EXPECT_DOUBLE_EQ(back.num(), 123.45);
  EXPECT_EQ(back.width(), 7);
  EXPECT_EQ(back.decimals(), 2);
  m.buffer = "  -3.00";
  EXPECT_DOUBLE_EQ(endEdit(m, p, n, rt.sets).num(), -3);

  // Character with @R: literals are shown but not stored.
  Picture r = Picture::parse("@R 999-9999");
  Value phone = Value::chr("5551234");
  EditMask pm = beginEdit(phone, r, rt.sets);
  EXPECT_EQ(pm.buffer, "555-1234");
  // The dash at index 3 has no template class, so endEdit leaves it out: the 8 characters shown
  // give 7 stored.
  EXPECT_EQ(pm.mask[3], '\0');
  pm.buffer = "555-9876";
  EXPECT_EQ(endEdit(pm, r, phone, rt.sets).str(), "5559876");

  // Character without a template: one X per character; @! upper-cases input.
  Picture up = Picture::parse("@!");
  // The value has 4 characters, trailing blanks included, so the mask has 4 positions. The @!
  // function also applies to an X position, where q is still turned into Q.
  EditMask cm = beginEdit(Value::chr("ab  "), up, rt.sets);
  EXPECT_EQ(cm.mask, "!!!!");
  EXPECT_EQ(up.accept('!', 'q', Type::Char), 'Q');
  EXPECT_EQ(up.accept('X', 'q', Type::Char), 'Q');

  // Template classes accept and refuse.
  Picture plain = Picture::parse("");
  // An out of 0 means the key is refused; otherwise it is the character to store, which may differ
  // in case from the one typed. The type matters too: a minus passes under 9 for a number, but not
  // under N for text.
  struct Acc {
    char t, typed;
    Type type;
    char out;
  } acc[] = {
      {'9', '5', Type::Char, '5'},  {'9', 'a', Type::Char, 0},   {'A', 'a', Type::Char, 'a'},
      {'A', '1', Type::Char, 0},    {'N', '1', Type::Char, '1'}, {'N', '-', Type::Char, 0},
      {'!', 'a', Type::Char, 'A'},  {'Y', 'y', Type::Char, 'Y'}, {'Y', 'x', Type::Char, 0},
      {'L', 't', Type::Logic, 'T'}, {'L', 'x', Type::Logic, 0},  {'9', '-', Type::Num, '-'},
      {'9', 'a', Type::Num, 0},     {'9', '1', Type::Date, '1'}, {'X', '%', Type::Char, '%'},
  };
  for (const Acc& a : acc)
    EXPECT_EQ(plain.accept(a.t, a.typed, a.type), a.out) << a.t << " " << a.typed;

  // Dates: the template follows SET DATE; an invalid date reads back empty.
  Value d = Value::date(dayFromYmd(1993, 2, 1));
  EditMask dm = beginEdit(d, plain, rt.sets);
  EXPECT_EQ(dm.buffer, "02/01/93");
  // The text has the right form but names no calendar day; day number 0 is the empty date.
  dm.buffer = "02/30/93";
  EXPECT_EQ(endEdit(dm, plain, d, rt.sets).day(), 0);
  dm.buffer = "12/25/93";
  EXPECT_EQ(endEdit(dm, plain, d, rt.sets).day(), dayFromYmd(1993, 12, 25));
  // Even with @R the slashes belong to the date, so they appear once and the same day is read
  // back.
  Picture dr = Picture::parse("@R 99/99/99");
  EditMask drm = beginEdit(d, dr, rt.sets);
  EXPECT_EQ(drm.buffer, "02/01/93");
  EXPECT_EQ(endEdit(drm, dr, d, rt.sets).day(), d.day());

  // Functions parsed.
  Picture ks = Picture::parse("@KS20");
  EXPECT_TRUE(ks.fn().clearOnFirstKey);
  EXPECT_EQ(ks.fn().scroll, 20);
  EXPECT_FALSE(ks.hasTemplate());
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// Connects a headless backend, a screen and a keyboard to the runtime, so that screen and key
// functions work without a terminal. The runtime receives the plain addresses of these members.
class ScreenFunctions : public ExprTest {
 protected:
  ScreenFunctions() : backend(clock), screen(&backend), keys(backend, clock, &screen) {
    rt.screen = &screen;
    rt.keys = &keys;
  }
  // Members are initialised in the order declared here, not in the order of the initialiser list.
  // The backend must come first because the screen takes its address, and the keyboard uses both.
  HeadlessBackend backend;
  Screen screen;
  Keyboard keys;
};

TEST_F(ScreenFunctions, CursorColoursImagesAndKeys) {
  eval("SETPOS(3, 7)");
  EXPECT_EQ(eval("ROW()").num(), 3);
  EXPECT_EQ(eval("COL()").num(), 7);
  // Rows and columns count from 0, so the largest values of a screen with 25 rows and 80 columns
  // are 24 and 79.
  EXPECT_EQ(eval("MAXROW()").num(), 24);
  EXPECT_EQ(eval("MAXCOL()").num(), 79);
  std::string before = screen.color();
  // SETCOLOR returns the colour that was in force before the change, so the old one is read first.
  EXPECT_EQ(eval("SETCOLOR(\"W+/B\")").str(), before);
  EXPECT_EQ(eval("SETCOLOR()").str(), screen.color());
  screen.putText(1, 1, "AB", 7);
  vars.declarePublic("IMG") = eval("SAVESCREEN(1, 1, 1, 2)");
  // One row of two cells takes 4 bytes, two for each cell. The cells are then overwritten, so
  // finding AB again proves that the image was put back.
  EXPECT_EQ(vars.find("IMG")->str().size(), 4u);
  screen.putText(1, 1, "xy", 7);
  eval("RESTSCREEN(1, 1, 1, 2, IMG)");
  EXPECT_EQ(screen.rowText(1).substr(1, 2), "AB");
  keys.push({65, 13});
  // NEXTKEY looks without taking the key, so INKEY still returns 65 afterwards. Then 13 is taken,
  // and the last wait finds the queue empty.
  EXPECT_EQ(eval("NEXTKEY()").num(), 65);
  EXPECT_EQ(eval("INKEY()").num(), 65);
  EXPECT_EQ(eval("LASTKEY()").num(), 65);
  EXPECT_EQ(eval("INKEY(1)").num(), 13);
  EXPECT_EQ(eval("INKEY(0.5)").num(), 0);  // the wait runs out on the virtual clock
  EXPECT_EQ(errorOf("SETPOS(\"a\", 1)"), "type mismatch");
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// Gives file functions a real directory with two small files. The process number in its name keeps
// test processes running at the same time apart, and TearDown removes the directory with all its
// content.
class FileFunctions : public ExprTest {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("filefn-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    env = newPosixEnv();
    files = std::make_unique<Files>(env.get());
    rt.files = files.get();
    std::ofstream(dir / "A.TXT") << "hello";
    std::ofstream(dir / "B.TXT") << "xy";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Returns the full path of a name in double quotes, ready to be placed in expression source.
  std::string q(const std::string& name) { return "\"" + (dir / name).string() + "\""; }

  std::filesystem::path dir;
  std::unique_ptr<Env> env;
  // Built on the pointer held by env. Members are destroyed in reverse order, so declaring it
  // after env makes it go first.
  std::unique_ptr<Files> files;
};

TEST_F(FileFunctions, LookButDoNotWrite) {
  // The file on disk is A.TXT; asking for a.txt shows that the lookup ignores case.
  EXPECT_TRUE(eval("FILE(" + q("a.txt") + ")").logic());
  EXPECT_FALSE(eval("FILE(" + q("none.txt") + ")").logic());
  EXPECT_EQ(eval("MEMOREAD(" + q("A.TXT") + ")").str(), "hello");
  vars.declarePublic("NAMES") = Value::newArray(1);
  // The array has room for one name, yet ADIR returns the full count of 2 and does not enlarge the
  // array.
  EXPECT_EQ(eval("ADIR(" + q("*.TXT") + ", NAMES)").num(), 2);
  EXPECT_EQ(vars.find("NAMES")->arr()->size(), 1u);
  EXPECT_TRUE((*vars.find("NAMES")->arr())[0].isChar());
  // Nothing that writes, renames or erases is callable from an expression.
  for (const char* f : {"ERASE", "FERASE", "RENAME", "FCREATE", "FWRITE", "MEMOWRIT", "FOPEN"})
    EXPECT_EQ(reg.find(f), nullptr) << f;
  EXPECT_EQ(errorOf("FERASE(" + q("A.TXT") + ")"), "missing EXTERNAL");
  // A file longer than a text may be is refused before it is read.
  rt.env = env.get();
  // With a limit of 3, the 5 bytes of A.TXT are refused while the 2 bytes of B.TXT still pass.
  ev.limits().maxTextLength = 3;
  EXPECT_EQ(errorOf("MEMOREAD(" + q("A.TXT") + ")"), "string overflow");
  EXPECT_EQ(eval("MEMOREAD(" + q("B.TXT") + ")").str(), "xy");
  EXPECT_TRUE(std::filesystem::exists(dir / "A.TXT"));
}

}  // namespace
}  // namespace xbase
