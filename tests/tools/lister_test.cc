#include "tools/lister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/blddbf.h"
#include "lists/command_fixture.h"
#include "lists/layouts.h"
#include "tools/locate.h"
#include "tools/query.h"
#include "ui/text.h"
#include "xbase/expr/evaluator.h"
#include "xbase/output/output.h"
#include "xbase/runtime/host.h"
#include "xbase/screen/headless.h"

namespace tl {
namespace {

using tltest::CommandFixture;
using xbase::Value;

class StringSink : public ReportSink {
 public:
  void write(std::string_view b) override { bytes.append(b); }
  std::string bytes;
};

// LIST.DBF: NAME C 8, QTY N 6.2, WHEN D, OK L, NOTES M; record i (from 1)
// holds "F<i>", i * 1.5, 1993-01-<i>, odd records true.
void makeTable(CommandFixture& f, int records) {
  // The tools' functions for expression texts, as the shell registers them.
  registerLocateFunctions(*f.rt().functions);
  registerQueryFunctions(*f.rt().functions);
  f.areas().select(1);
  ASSERT_TRUE(bldDbf(f.areas(), "LIST.DBF",
                     std::string_view("NAME,C,8:QTY,N,6,2:WHEN,D,8:OK,L,1:NOTES,M")));
  xbase::WorkArea& wa = f.areas().current();
  for (int i = 1; i <= records; ++i) {
    wa.appendBlank();
    wa.put("NAME", Value::chr("F" + std::to_string(i)));
    wa.put("QTY", Value::num((i % 600) * 1.5));
    wa.put("WHEN", Value::date(xbase::dayFromYmd(1993, 1, 1 + (i - 1) % 28)));
    wa.put("OK", Value::logic(i % 2 == 1));
  }
  wa.flush();
  wa.goTop();
}

ListColumn col(const std::string& name, const std::string& heading, char type, int width) {
  return ListColumn{name, heading, type, width};
}

std::string report(CommandFixture& f, const std::vector<ListColumn>& cols, ReportSettings s,
                   RecordSelection sel = {}, long* printed = nullptr,
                   std::function<bool()> stop = {}) {
  StringSink sink;
  if (s.dateText.empty()) s.dateText = "December 20, 2026";
  long n = writeReport(f.rt(), f.areas().current(), cols, s, sel, sink, stop);
  if (printed) *printed = n;
  return sink.bytes;
}

TEST(ReportDate, MonthNameDayAndYear) {
  EXPECT_EQ(reportDate(2026, 12, 20), "December 20, 2026");
  EXPECT_EQ(reportDate(1993, 1, 5), "January 5, 1993");
  EXPECT_EQ(reportDate(2000, 9, 30), "September 30, 2000");
}

TEST(Report, PageHeaderColumnsAndRecordLines) {
  CommandFixture f;
  makeTable(f, 3);
  ReportSettings s;
  s.charsLine = 39;
  s.maxRecords = 3;
  const std::vector<ListColumn> cols = {col("NAME", "NAME", 'C', 8), col("QTY", "QUANTITY", 'N', 8),
                                        col("WHEN", "WHEN", 'D', 8), col("OK", "OK", 'L', 2),
                                        col("NOTES", "NOTES", 'M', 10)};
  const std::string expected =
      "\r\n\r\n"
      "December 20, 2026             Page #  1\r\n"
      "---------------------------------------\r\n"
      "NAME     QUANTITY WHEN     OK \r\n"
      "---------------------------------------\r\n"
      "F1           1.50 01/01/93 .T \r\n"
      "F2           3.00 01/02/93 .F \r\n"
      "F3           4.50 01/03/93 .T \r\n";
  // NOTES (10) does not fit after 30 columns of 39; OK is two wide (its
  // heading), so ".T." is cut to ".T".
  EXPECT_EQ(report(f, cols, s), expected);
}

TEST(Report, ColumnsThatDoNotFitAreLeftOutAndANarrowerOneMayStillFit) {
  CommandFixture f;
  makeTable(f, 1);
  ReportSettings s;
  s.charsLine = 20;
  s.spaceBetw = 2;
  s.maxRecords = 1;
  const std::vector<ListColumn> cols = {col("NAME", "NAME", 'C', 8), col("WHEN", "WHEN", 'D', 11),
                                        col("OK", "OK", 'L', 3)};
  const std::string r = report(f, cols, s);
  EXPECT_NE(r.find("\r\nNAME      OK   \r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nF1        .T.  \r\n"), std::string::npos) << r;
}

TEST(Report, RecordLimitPagesAndFormFeeds) {
  struct Case {
    const char* what;
    int records, linesPage;
    long most;
    bool printer;
    long printed;
    int pages;
  };
  const std::vector<Case> cases = {
      {"a maximum of 10 prints 10", 30, 60, 10, false, 10, 1},
      {"the maximum past the end prints all", 30, 60, 100, false, 30, 1},
      {"60 lines per page hold 56 records", 113, 60, 113, false, 113, 3},
      {"on the printer pages are parted by form feeds", 113, 60, 113, true, 113, 3},
      {"a page of 5 lines holds one record", 3, 5, 3, false, 3, 3},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    makeTable(f, c.records);
    ReportSettings s;
    s.maxRecords = c.most;
    s.linesPage = c.linesPage;
    s.printer = c.printer;
    long printed = 0;
    const std::string r = report(f, {col("NAME", "NAME", 'C', 8)}, s, {}, &printed);
    EXPECT_EQ(printed, c.printed) << c.what;
    int pages = 0, feeds = 0, records = 0;
    for (size_t p = r.find("Page #"); p != std::string::npos; p = r.find("Page #", p + 1)) ++pages;
    for (char ch : r) feeds += ch == '\f';
    for (size_t p = r.find("\r\nF"); p != std::string::npos; p = r.find("\r\nF", p + 1)) ++records;
    EXPECT_EQ(pages, c.pages) << c.what;
    EXPECT_EQ(records, c.printed) << c.what;
    // The printer gets a form feed before every page but the first and one
    // at the end; a file gets two empty lines above every page.
    EXPECT_EQ(feeds, c.printer ? c.pages : 0) << c.what;
    EXPECT_EQ(r.rfind(c.printer ? "December" : "\r\n\r\nDecember", 0), 0u) << c.what;
    if (c.linesPage == 60 && c.records == 113) {
      EXPECT_NE(r.find(c.printer ? "F56      \r\n\fDecember" : "F56      \r\n\r\n\r\nDecember"),
                std::string::npos)
          << c.what;
    }
  }
}

TEST(Report, PageNumbersPastThreeDigitsStayNumbers) {
  CommandFixture f;
  makeTable(f, 1000);
  ReportSettings s;
  s.maxRecords = 1000;
  s.linesPage = 5;
  const std::string r = report(f, {col("NAME", "NAME", 'C', 8)}, s);
  EXPECT_NE(r.find("Page #999\r\n"), std::string::npos);
  EXPECT_NE(r.find("Page #1000\r\n"), std::string::npos);
}

TEST(Report, QueryAndTaggedSelections) {
  CommandFixture f;
  makeTable(f, 6);
  ReportSettings s;
  s.maxRecords = 6;
  RecordSelection q;
  q.kind = RecordSelection::Query;
  q.query = "(QTY > 4)";
  const std::string byQuery = report(f, {col("NAME", "NAME", 'C', 8)}, s, q);
  EXPECT_EQ(byQuery.find("F2 "), std::string::npos);
  EXPECT_NE(byQuery.find("\r\nF3 "), std::string::npos);
  EXPECT_NE(byQuery.find("\r\nF6 "), std::string::npos);
  RecordSelection t;
  t.kind = RecordSelection::Tagged;
  t.tags = {5, 2};
  long printed = 0;
  const std::string byTag = report(f, {col("NAME", "NAME", 'C', 8)}, s, t, &printed);
  EXPECT_EQ(printed, 2);
  EXPECT_LT(byTag.find("\r\nF2 "), byTag.find("\r\nF5 "));  // in the table's order
}

TEST(Report, StopEndsAfterTheCurrentRecord) {
  CommandFixture f;
  makeTable(f, 20);
  ReportSettings s;
  s.maxRecords = 20;
  long printed = 0;
  report(f, {col("NAME", "NAME", 'C', 8)}, s, {}, &printed, [] { return true; });
  EXPECT_EQ(printed, 1);
}

TEST(ReportName, ProgramFilesAndPathsAreRefused) {
  CommandFixture f;
  makeTable(f, 1);
  f.areas().current().indexOn(
      "NAME", [] { return Value::chr(""); }, "LISTNAME.NTX");
  struct Case {
    const char* name;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"REPORT.TXT", false},
      {"LIST.TXT", false},
      {"LIST.DBF", true},
      {"list.dbt", true},
      {"LISTNAME.NTX", true},
      {"COLORS.MEM", true},
      {"BCODE.TLF", true},
      {"FILETYPE.NDF", true},
      {"PLIST.DBF", true},
      {"../X.TXT", true},
      {"A/B.TXT", true},
      {"C:X.TXT", true},
      {"SUB\\X.TXT", true},
      {"..TXT", true},
      // Another database of the folder, not open: a report would replace
      // its table and leave its memo file behind. A name of that kind that
      // no file has yet is free.
      {"OTHER.DBF", true},
      {"other.dbt", true},
      {"OTHER.NTX", true},
      {"NEW.DBF", false},
  };
  f.areas().create("OTHER.DBF", {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}});
  f.write("OTHER.NTX", std::string(1024, '\0'));
  for (const Case& c : cases)
    EXPECT_EQ(refusedReportName(f.rt(), c.name).has_value(), c.refused) << c.name;
}

// --- the list builder, driven by keys --------------------------------------

// Runs LISTER until the keys run out; the screen as it was then.
std::string screenWhenKeysRunOut(CommandFixture& f, const std::string& keys) {
  f.feed(keys);
  try {
    lister(f.rt());
  } catch (const xbase::ScriptExhausted& e) {
    return e.what();
  }
  ADD_FAILURE() << "LISTER ended before the keys ran out: " << keys;
  return {};
}

// The keys from LISTER's menu: pick NAME and QTY, then output to a text
// file of all records with a line of 40, and the name typed.
std::string pickNameQty() { return "P{Enter}{Down}{Enter}{Esc}"; }
std::string toTextFile(const std::string& name) {
  return "OT"
         "A"
         "40{Enter}{Enter}{Enter}"
         "Y" +
         name + "{Enter}";
}

TEST(Lister, TextFileReportWithPickedColumns) {
  CommandFixture f;
  makeTable(f, 3);
  f.write("OLD.TXT", "old contents");
  f.feed(pickNameQty() + toTextFile("old.txt") + "Q");
  lister(f.rt());
  const std::string r = f.read("OLD.TXT");
  EXPECT_NE(r.find("Page #  1\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nNAME        QTY \r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nF3         4.50 \r\n"), std::string::npos) << r;
  EXPECT_EQ(r.find("old contents"), std::string::npos);
  // Nothing but the report is left beside it.
  EXPECT_EQ(f.files(), (std::vector<std::string>{"LIST.DBF", "LIST.DBT", "OLD.TXT"}));
}

TEST(Lister, TaggedRecordsOnly) {
  CommandFixture f;
  makeTable(f, 4);
  // In the tagging grid: tag record 1, pass over 2, tag 3, leave with Esc.
  f.feed(pickNameQty() + "OTT {Down} {Esc}40{Enter}{Enter}{Enter}YTAGGED{Enter}{Enter}Q");
  lister(f.rt());
  const std::string r = f.read("TAGGED.TXT");
  EXPECT_NE(r.find("\r\nF1 "), std::string::npos) << r;
  EXPECT_EQ(r.find("\r\nF2 "), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nF3 "), std::string::npos) << r;
  EXPECT_EQ(r.find("\r\nF4 "), std::string::npos) << r;
}

TEST(Lister, QueryMatchesUseTheQueryInForce) {
  CommandFixture f;
  makeTable(f, 4);
  ensureColourScheme(f.rt());  // the start-up's settings, QUERY_EXP among them
  f.setVar("QUERY_EXP", Value::chr("(QTY > 4)"));
  const std::string shown = screenWhenKeysRunOut(f, "");
  EXPECT_NE(shown.find("[Query Active]"), std::string::npos) << shown;
  // Not modified: the report holds the records 3 and 4; LISTER returns the query.
  f.feed(pickNameQty() + "OTQN40{Enter}{Enter}{Enter}YQUERY{Enter}{Enter}Q");
  EXPECT_EQ(lister(f.rt()), "(QTY > 4)");
  const std::string r = f.read("QUERY.TXT");
  EXPECT_EQ(r.find("\r\nF2 "), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nF3 "), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nF4 "), std::string::npos) << r;
}

TEST(Lister, QueryMatchesWithoutAQueryOpenTheBuilder) {
  CommandFixture f;
  makeTable(f, 2);
  const std::string shown = screenWhenKeysRunOut(f, pickNameQty() + "OTQ");
  EXPECT_NE(shown.find("[Online Query Builder]"), std::string::npos) << shown;
  // Left without a query: the report takes all records.
  f.feed(pickNameQty() + "OTQ{Esc}40{Enter}{Enter}{Enter}YALLQ{Enter}{Enter}Q");
  lister(f.rt());
  const std::string r = f.read("ALLQ.TXT");
  EXPECT_NE(r.find("\r\nF1 "), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nF2 "), std::string::npos) << r;
}

TEST(Lister, EscAtRecordSelectionGivesUpTheOutput) {
  CommandFixture f;
  makeTable(f, 2);
  const std::string shown = screenWhenKeysRunOut(f, pickNameQty() + "OT{Esc}");
  EXPECT_NE(shown.find("Pick fields to list"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Maximum line length to print:"), std::string::npos) << shown;
}

TEST(Lister, NameWithoutExtensionGetsTxt) {
  CommandFixture f;
  makeTable(f, 2);
  const std::string shown = screenWhenKeysRunOut(f, pickNameQty() + toTextFile("rep"));
  EXPECT_NE(shown.find("File will be sent to disk as REP.TXT"), std::string::npos) << shown;
  f.feed(pickNameQty() + toTextFile("rep") + "{Enter}Q");
  lister(f.rt());
  EXPECT_TRUE(f.has("REP.TXT"));
}

TEST(Lister, RefusedNameLeavesTheFileAlone) {
  CommandFixture f;
  makeTable(f, 2);
  const std::string before = f.read("LIST.DBF");
  const std::string shown = screenWhenKeysRunOut(f, pickNameQty() + toTextFile("LIST.DBF"));
  EXPECT_NE(shown.find("That File Is In Use By Tollery...Try Another Name!"), std::string::npos)
      << shown;
  EXPECT_EQ(f.read("LIST.DBF"), before);
}

TEST(Lister, OutputAndSaveDoNothingWhileTheListIsEmpty) {
  CommandFixture f;
  makeTable(f, 2);
  // Output and Save are passed over; Quit leaves.
  f.feed("OSQ");
  EXPECT_EQ(lister(f.rt()), "");
  EXPECT_FALSE(f.has("PLIST.DBF"));
}

// Row r of a screen text.
std::string rowOf(const std::string& screen, int r) {
  size_t p = screen.find(":\n");  // the screen follows the first line of the message
  p = p == std::string::npos ? 0 : p + 2;
  for (int i = 0; i < r && p != std::string::npos; ++i) p = screen.find('\n', p) + 1;
  return screen.substr(p, screen.find('\n', p) - p);
}

TEST(Lister, HeadingLongerThanTheFieldWidensTheColumn) {
  CommandFixture f;
  makeTable(f, 1);
  // OK is one wide; its heading "OK" makes it two: NAME 9 + OK 3 = 12.
  const std::string shown =
      screenWhenKeysRunOut(f, "P{Down}{Down}{Down}{Enter}{Up}{Up}{Up}{Enter}{Esc}");
  EXPECT_NE(shown.find("[ # of columns needed: 12]──"), std::string::npos) << shown;
  EXPECT_NE(rowOf(shown, 19).find("OK,NAME,"), std::string::npos) << shown;
}

TEST(Lister, ScreenOutputShowsTheReportAndErasesIt) {
  CommandFixture f;
  makeTable(f, 3);
  const std::string shown = screenWhenKeysRunOut(f, pickNameQty() + "OSA{Enter}{Enter}{Enter}Y");
  EXPECT_NE(shown.find("[_ELVIS_.DED]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("F3         4.50"), std::string::npos) << shown;
  // Leaving the viewer and the builder erases it, also when LISTER is left
  // by an error (here the keys running out).
  EXPECT_FALSE(f.has("_ELVIS_.DED"));
  // (The pause keeps Esc from being typed ahead, which would stop the report.)
  f.feed(pickNameQty() + "OSA{Enter}{Enter}{Enter}Y{Pause 1}{Esc}Q");
  lister(f.rt());
  EXPECT_FALSE(f.has("_ELVIS_.DED"));
}

TEST(Lister, EscStopsTheReportAndKeepsWhatWasWritten) {
  CommandFixture f;
  makeTable(f, 600);
  f.write("OUT.TXT", "old");
  f.feed(pickNameQty() + toTextFile("OUT.TXT") + "{Esc}Q");
  lister(f.rt());
  const std::string r = f.read("OUT.TXT");
  EXPECT_NE(r.find("\r\nF1 "), std::string::npos) << r;
  EXPECT_EQ(r.find("\r\nF2 "), std::string::npos) << r;
  EXPECT_EQ(f.files(), (std::vector<std::string>{"LIST.DBF", "LIST.DBT", "OUT.TXT"}));
}

TEST(Lister, PrinterGetsTheReportWithFormFeeds) {
  xbase::TestPrinter printer;  // outlives the run time
  CommandFixture f;
  makeTable(f, 2);
  f.rt().out->setSpooler(&printer);
  f.feed(pickNameQty() + "OPA40{Enter}{Enter}{Enter}{Enter}YQ");
  lister(f.rt());
  ASSERT_EQ(printer.jobs().size(), 1u);
  EXPECT_EQ(printer.jobs()[0].first, 0);
  const std::string& job = printer.jobs()[0].second;
  EXPECT_EQ(job.rfind("December", 0) == 0 || job.find("Page #  1") < 60, true) << job;
  EXPECT_NE(job.find("\r\nF2         3.00 \r\n\f"), std::string::npos) << job;
  EXPECT_EQ(job.find("\r\n\r\n"), std::string::npos) << job;
}

TEST(Lister, SaveRestoreAndRefusals) {
  CommandFixture f;
  makeTable(f, 1);
  // Save NAME,QTY, as "TWO".
  f.feed(pickNameQty() + "Stwo{Enter}Q");
  lister(f.rt());
  ASSERT_TRUE(f.has("PLIST.DBF"));
  {
    f.areas().select(2);
    f.areas().use("PLIST.DBF");
    xbase::WorkArea& wa = f.areas().current();
    ASSERT_EQ(wa.lastrec(), 1u);
    EXPECT_EQ(trimRight(wa.get("DESC").str()), "TWO");
    EXPECT_EQ(trimRight(wa.get("LIST").str()), "NAME,QTY,");
    // A list naming a field LIST.DBF lacks.
    wa.appendBlank();
    wa.put("DESC", Value::chr("BAD"));
    wa.put("LIST", Value::chr("NAME,SIZE,"));
    wa.flush();
    f.areas().closeCurrent();
    f.areas().select(1);
  }
  // Restore "TWO": the list reads NAME,QTY.
  std::string shown = screenWhenKeysRunOut(f, "R{Enter}");
  EXPECT_NE(rowOf(shown, 19).find("NAME,QTY,"), std::string::npos) << shown;
  // Pick OK, then restore "BAD": refused, and the list stays OK alone.
  const std::string pickOkRestoreBad = "P{Down}{Down}{Down}{Enter}{Esc}R{Down}{Enter}";
  shown = screenWhenKeysRunOut(f, pickOkRestoreBad);
  EXPECT_NE(shown.find("Invalid list for current datafile"), std::string::npos) << shown;
  shown = screenWhenKeysRunOut(f, pickOkRestoreBad + "{Enter}");
  EXPECT_NE(shown.find("Try again ?"), std::string::npos) << shown;
  shown = screenWhenKeysRunOut(f, pickOkRestoreBad + "{Enter}N");
  EXPECT_NE(rowOf(shown, 19).find("OK,"), std::string::npos) << shown;
  EXPECT_EQ(rowOf(shown, 19).find("NAME,"), std::string::npos) << shown;
}

TEST(Lister, ListTooLongToStoreIsRefused) {
  CommandFixture f;
  registerLocateFunctions(*f.rt().functions);
  // 21 fields named FIELDNNNN: "FIELD0001," ... is 210 characters.
  std::string fields, keys = "P";
  for (int i = 1; i <= 21; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FIELD%04d", i);
    fields += std::string(i > 1 ? ":" : "") + name + ",C,1";
    keys += i > 1 ? "{Down}{Enter}" : "{Enter}";
  }
  f.areas().select(1);
  ASSERT_TRUE(bldDbf(f.areas(), "WIDE.DBF", std::string_view(fields)));
  const std::string shown = screenWhenKeysRunOut(f, keys + "{Esc}S");
  EXPECT_NE(shown.find("This list is too long to be stored (210 of 200 characters)"),
            std::string::npos)
      << shown;
  EXPECT_FALSE(f.has("PLIST.DBF"));
}

TEST(Lister, DeleteStoredDefinitions) {
  CommandFixture f;
  makeTable(f, 1);
  const std::string none = screenWhenKeysRunOut(f, "D");
  EXPECT_NE(none.find("No PLIST.DBF found."), std::string::npos) << none;
  // Two stored lists; the first is tagged, deleted and packed away.
  f.feed(pickNameQty() + "SONE{Enter}" + "STWO{Enter}Q");
  lister(f.rt());
  f.feed("D {Esc}YYQ");
  lister(f.rt());
  f.areas().select(2);
  f.areas().use("PLIST.DBF");
  ASSERT_EQ(f.areas().current().lastrec(), 1u);
  EXPECT_EQ(trimRight(f.areas().current().get("DESC").str()), "TWO");
  f.areas().closeCurrent();
}

TEST(Lister, CalledFromAnExpression) {
  CommandFixture f;
  makeTable(f, 1);
  registerListerFunctions(*f.rt().functions);
  f.feed("Q");
  EXPECT_EQ(f.rt().eval->eval("LISTER()").str(), "");
}

}  // namespace
}  // namespace tl
