// List printing (LISTER): the user picks fields of the current table as the
// columns of a report, which goes to the printer, a text file or the screen
// (through the file viewer), for all records, those matching the query in
// force or the tagged ones. Column choices are stored under a description
// in PLIST.DBF and restored from there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/term.h"
#include "xbase/value.h"

namespace xbase {
class WorkArea;
class Registry;
}  // namespace xbase

namespace tl {

// One column of a list: the field, its heading, type letter and width (the
// larger of the field's width and the heading's length).
struct ListColumn {
  std::string name, heading;
  char type = 'C';
  int width = 0;
};

// The settings of one report.
struct ReportSettings {
  int charsLine = 78;    // CHARS_LINE: the longest line
  int spaceBetw = 1;     // SPACE_BETW: blanks after each column
  long maxRecords = 0;   // NBRTOPRNT
  int linesPage = 60;    // LINES_PAGE: header lines included
  bool printer = false;  // form feeds between pages and at the end
  std::string dateText;  // the date of the page header ("December 20, 2026")
};

// Which records a report takes (QTYPE): all, those for which the query text
// is true, or those whose record number is among the tags.
struct RecordSelection {
  enum Kind { All = 1, Query = 2, Tagged = 3 } kind = All;
  std::string query;
  std::vector<uint32_t> tags;
};

// Where the report's bytes go.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// The date text of the page header: the month's name, a blank, the day
// without a leading blank, ", " and the four-digit year.
std::string reportDate(int year, int month, int day);

// The text of a column in a heading or record line: numeric columns
// right-aligned (left-trimmed, then padded on the left), the others padded
// or cut to the column's width.
std::string columnText(const ListColumn& c, std::string_view text);

// SFLI_PRINT: writes the report of the current table's selected records from
// the top, in the table's order. Lines end with CR LF; every page begins
// with two empty lines (a form feed on the printer, except on the first
// page) and the four header lines. `stop` is asked after the first record
// and every 256 records after it; true ends the report there. Returns the
// number of records written.
long writeReport(Runtime& rt, xbase::WorkArea& wa, const std::vector<ListColumn>& columns,
                 const ReportSettings& s, const RecordSelection& sel, ReportSink& out,
                 const std::function<bool()>& stop);

// LISTER(): the list builder on the table of the selected work area, all of
// its fields offered. Returns the query expression in force afterwards.
std::string lister(Runtime& rt);

// Menu item 18, Print Lists.
void printLists(Runtime& rt);

// Registers LISTER() for expression texts (the view port's Other Menu).
void registerListerFunctions(xbase::Registry& r);

// A typed name of a report file that must not be used: a path, a drive or
// "..", or one of the program's own files (the tables in use with their memo
// and index files, the settings file, the auxiliary tables, the stored
// lists). The message to show, or nullopt when the name may be used.
std::optional<std::string> refusedReportName(Runtime& rt, const std::string& name);

}  // namespace tl
