// Writing list records in a bulk load: one cut listing line (and the text
// of its continuation lines) becomes one record of a list database, by the
// same rules for the menu's load and the command line's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/listing.h"
#include "xbase/dbf/dbf_format.h"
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

// Where a load's records go: the list table (ListWriter), or a batch made
// ahead on another thread.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Width of the list's COMMENTS field (what cutLine cuts to).
  virtual size_t commentsWidth() const = 0;
  // One record of a line cut by the menu's rules.
  virtual void write(const CutFields& f) = 0;
  // One record: `size` blank or digits right-aligned, `date` 0 for none;
  // `notes` goes to NOTES when not empty.
  virtual void write(const std::string& fname, const std::string& size, xbase::DayNumber date,
                     const std::string& comments, std::string_view notes) = 0;
};

// The bytes of list records as the table stores them (deletion flag and
// fields; NOTES left blank), made without the table, so that copies can
// make them on several threads. The fields are filled as a REPLACE of each
// would fill them: FNAME, SIZE, DATE, COMMENTS, the download time DT at the
// load's modem speed, BBS and CATALOG.
class RecordEncoder {
 public:
  RecordEncoder(const std::vector<xbase::FieldDesc>& fields, const LoadCodes& codes);
  size_t recordLength() const { return template_.size(); }
  size_t commentsWidth() const { return commentsWidth_; }
  int notesField() const { return fNotes_; }
  // Appends one record's bytes to `out`. A value a field cannot hold (a
  // text in a numeric field of a table made by hand) throws as REPLACE does.
  void encode(const std::string& fname, const std::string& size, xbase::DayNumber date,
              const std::string& comments, std::string& out) const;

 private:
  void put(int field, const xbase::Value& v, char* rec) const;
  std::vector<xbase::FieldDesc> fields_;
  std::vector<size_t> offsets_;
  int fFname_, fSize_, fDate_, fComments_, fDt_, fNotes_;
  size_t commentsWidth_;
  long bps_;
  std::string template_;  // a blank record with BBS and CATALOG filled in
};

// Records encoded ahead, one after the other, with the NOTES texts of those
// that have one.
struct RecordBatch {
  std::string bytes;
  std::vector<std::pair<uint32_t, std::string>> notes;  // record in the batch, text
  uint32_t count = 0;
  void clear() {
    bytes.clear();
    notes.clear();
    count = 0;
  }
};

// Fills list records from cut lines into the list table. A table without
// open indexes takes each record's bytes whole; otherwise the work area
// keeps its indexes current field by field.
class ListWriter : public RecordSink {
 public:
  ListWriter(xbase::WorkArea& list, const LoadCodes& codes);
  size_t commentsWidth() const override { return enc_.commentsWidth(); }
  void write(const CutFields& f) override;
  void write(const std::string& fname, const std::string& size, xbase::DayNumber date,
             const std::string& comments, std::string_view notes) override;
  // Whether records made ahead (batches) can be written: the table is
  // written directly.
  bool takesBatches() const { return table_ != nullptr; }
  const RecordEncoder& encoder() const { return enc_; }
  // Appends the records of a batch (takesBatches() only).
  void write(const RecordBatch& batch);
  void finish() { out_.finish(); }
  uint64_t written() const { return n_; }

 private:
  void append(std::string_view record, std::string_view notes);
  Appender out_;
  xbase::Table* table_;
  RecordEncoder enc_;
  int fFname_, fSize_, fDate_, fComments_, fDt_, fBbs_, fCatalog_, fNotes_;
  long bps_;
  xbase::Value bbs_, category_, v_;
  std::string rec_;
  uint64_t n_ = 0;
};

}  // namespace tl
