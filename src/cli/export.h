// tollery export: the records of a list database as CSV (RFC 4180), JSON
// lines or an SQLite database, in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf/dbf_format.h"

namespace xbase {
class Table;
}

namespace tl::cli {

// Code page 437 table bytes as UTF-8 text: control bytes stay as they are
// (a memo's line ends, a tab), NULs are dropped, the soft return of a
// wrapped memo line (141 before a line feed) is left out.
void appendUtf8From437(std::string& out, std::string_view cp437);

// One exported field: its description and its place in the table.
struct ExportField {
  xbase::FieldDesc desc;
  int index;
};

// The value of a field of the table's current record as text for the
// outputs: characters trimmed and in UTF-8, dates as YYYY-MM-DD (empty
// when blank), numbers trimmed, logicals "T"/"F" ("" when unset), memos
// in UTF-8.
void fieldText(xbase::Table& t, const ExportField& f, std::string& out);

// RFC 4180: the field as it stands, or quoted when it holds a quote, a
// comma, a CR or an LF.
void appendCsv(std::string& out, std::string_view text);
// A JSON string literal of UTF-8 text.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace tl::cli
