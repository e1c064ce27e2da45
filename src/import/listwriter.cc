#include "import/listwriter.h"

#include "import/dates.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"

namespace tl {

namespace {

void check(const xbase::Status& s, const char* op) {
  if (!s.isOk()) throw xbase::errorFromStatus(s, op);
}

}  // namespace

Appender::Appender(xbase::WorkArea& wa)
    : wa_(wa), table_(wa.indexCount() == 0 ? wa.table() : nullptr) {
  if (wa.table()) wa.table()->setBatch(true);
}

Appender::~Appender() {
  if (wa_.table()) wa_.table()->setBatch(false);
}

void Appender::appendBlank() {
  if (table_)
    check(table_->appendBlank(), "APPEND");
  else
    wa_.appendBlank();
}

void Appender::put(int field, const xbase::Value& v) {
  if (field < 0) return;
  if (table_)
    check(table_->put(field, v), "REPLACE");
  else
    wa_.put(field, v);
}

void Appender::finish() {
  if (table_) check(table_->flush(), "WRITE");
  if (wa_.table()) wa_.table()->setBatch(false);
  wa_.flush();
}

ListWriter::ListWriter(xbase::WorkArea& list, const LoadCodes& codes)
    : out_(list),
      fFname_(list.fieldIndex("FNAME")), fSize_(list.fieldIndex("SIZE")),
      fDate_(list.fieldIndex("DATE")), fComments_(list.fieldIndex("COMMENTS")),
      fDt_(list.fieldIndex("DT")), fBbs_(list.fieldIndex("BBS")),
      fCatalog_(list.fieldIndex("CATALOG")), fNotes_(list.fieldIndex("NOTES")),
      commentsWidth_(fComments_ >= 0 ? static_cast<size_t>(list.field(fComments_).width)
                                     : kLoadCommentsWidth),
      bps_(codes.bytesPerSecond),
      bbs_(xbase::Value::chr(codes.bbs)), category_(xbase::Value::chr(codes.category)) {
  if (fNotes_ >= 0 && list.field(fNotes_).type != 'M') fNotes_ = -1;
}

void ListWriter::write(const CutFields& f) {
  write(f.fname, f.size, stodDate(f.dateText), f.comments, {});
}

void ListWriter::write(const std::string& fname, const std::string& size, xbase::DayNumber date,
                       const std::string& comments, std::string_view notes) {
  out_.appendBlank();
  v_.setChr(fname);
  out_.put(fFname_, v_);
  v_.setChr(size);
  out_.put(fSize_, v_);
  v_.setDate(date);
  out_.put(fDate_, v_);
  v_.setChr(comments);
  out_.put(fComments_, v_);
  std::string dt = downloadTime(size, bps_);
  if (dt.size() > kDtWidth) dt.resize(kDtWidth);
  v_.setChr(dt);
  out_.put(fDt_, v_);
  out_.put(fBbs_, bbs_);
  out_.put(fCatalog_, category_);
  if (!notes.empty() && fNotes_ >= 0) {
    v_.setChr(notes);
    out_.put(fNotes_, v_);
  }
  ++n_;
}

}  // namespace tl
