// Writing list records in a bulk load: one cut listing line (and the text
// of its continuation lines) becomes one record of a list database, by the
// same rules for the menu's load and the command line's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "import/listing.h"
#include "xbase/value.h"

namespace xbase {
class Table;
class WorkArea;
}  // namespace xbase

namespace tl {

// What every record of one load carries besides the cut line.
struct LoadCodes {
  std::string bbs;       // C_BBS without trailing blanks
  std::string category;  // C_CAT
  long bytesPerSecond = 0;
};

// Appends records to a table in a bulk load. A table without open indexes
// is written at the storage level, which writes each record once and the
// header at the end; otherwise the work area keeps its indexes current.
class Appender {
 public:
  explicit Appender(xbase::WorkArea& wa);
  ~Appender();
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;
  void appendBlank();
  void put(int field, const xbase::Value& v);
  // Writes the last record and the header.
  void finish();

 private:
  xbase::WorkArea& wa_;
  xbase::Table* table_;
};

// Fills list records from cut lines: FNAME, SIZE, DATE, COMMENTS, the
// download time DT at the load's modem speed, BBS, CATALOG and NOTES.
class ListWriter {
 public:
  ListWriter(xbase::WorkArea& list, const LoadCodes& codes);
  // Width of the list's COMMENTS field (what cutLine cuts to).
  size_t commentsWidth() const { return commentsWidth_; }
  // Appends one record of a line cut by the menu's rules.
  void write(const CutFields& f);
  // Appends one record: `size` blank or digits right-aligned, `date` 0 for
  // none; `notes` goes to NOTES when not empty.
  void write(const std::string& fname, const std::string& size, xbase::DayNumber date,
             const std::string& comments, std::string_view notes);
  void finish() { out_.finish(); }
  uint64_t written() const { return n_; }

 private:
  Appender out_;
  int fFname_, fSize_, fDate_, fComments_, fDt_, fBbs_, fCatalog_, fNotes_;
  size_t commentsWidth_;
  long bps_;
  xbase::Value bbs_, category_, v_;
  uint64_t n_ = 0;
};

}  // namespace tl
