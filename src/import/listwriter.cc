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
  if (table_) check(table_->appendBlank(), "APPEND");
  else wa_.appendBlank();
}

void Appender::put(int field, const xbase::Value& v) {
  if (field < 0) return;
  if (table_) check(table_->put(field, v), "REPLACE");
  else wa_.put(field, v);
}

void Appender::finish() {
  if (table_) check(table_->flush(), "WRITE");
  if (wa_.table()) wa_.table()->setBatch(false);
  wa_.flush();
}

RecordEncoder::RecordEncoder(const std::vector<xbase::FieldDesc>& fields, const LoadCodes& codes)
    : fields_(fields), bps_(codes.bytesPerSecond) {
  auto index = [&](const char* name) {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == name) return static_cast<int>(i);
    return -1;
  };
  fFname_ = index("FNAME");
  fSize_ = index("SIZE");
  fDate_ = index("DATE");
  fComments_ = index("COMMENTS");
  fDt_ = index("DT");
  fNotes_ = index("NOTES");
  if (fNotes_ >= 0 && fields_[size_t(fNotes_)].type != 'M') fNotes_ = -1;
  commentsWidth_ =
      fComments_ >= 0 ? static_cast<size_t>(fields_[size_t(fComments_)].width) : kLoadCommentsWidth;
  size_t off = 1;
  for (const auto& f : fields_) {
    offsets_.push_back(off);
    off += static_cast<size_t>(f.width);
  }
  template_.assign(off, ' ');
  put(index("BBS"), xbase::Value::chr(codes.bbs), template_.data());
  put(index("CATALOG"), xbase::Value::chr(codes.category), template_.data());
}

void RecordEncoder::put(int field, const xbase::Value& v, char* rec) const {
  if (field < 0) return;
  check(xbase::dbf::encodeField(fields_[size_t(field)], v, rec + offsets_[size_t(field)]),
        "REPLACE");
}

void RecordEncoder::encode(const std::string& fname, const std::string& size, xbase::DayNumber date,
                           const std::string& comments, std::string& out) const {
  const size_t at = out.size();
  out += template_;
  char* rec = out.data() + at;
  xbase::Value v = xbase::Value::chr(fname);
  put(fFname_, v, rec);
  v.setChr(size);
  put(fSize_, v, rec);
  put(fDate_, xbase::Value::date(date), rec);
  v.setChr(comments);
  put(fComments_, v, rec);
  std::string dt = downloadTime(size, bps_);
  if (dt.size() > kDtWidth) dt.resize(kDtWidth);
  v.setChr(dt);
  put(fDt_, v, rec);
}

ListWriter::ListWriter(xbase::WorkArea& list, const LoadCodes& codes)
    : out_(list),
      table_(list.indexCount() == 0 ? list.table() : nullptr),
      enc_(list.structure(), codes),
      fFname_(list.fieldIndex("FNAME")),
      fSize_(list.fieldIndex("SIZE")),
      fDate_(list.fieldIndex("DATE")),
      fComments_(list.fieldIndex("COMMENTS")),
      fDt_(list.fieldIndex("DT")),
      fBbs_(list.fieldIndex("BBS")),
      fCatalog_(list.fieldIndex("CATALOG")),
      fNotes_(list.fieldIndex("NOTES")),
      bps_(codes.bytesPerSecond),
      bbs_(xbase::Value::chr(codes.bbs)),
      category_(xbase::Value::chr(codes.category)) {
  if (fNotes_ >= 0 && list.field(fNotes_).type != 'M') fNotes_ = -1;
}

void ListWriter::write(const CutFields& f) {
  write(f.fname, f.size, stodDate(f.dateText), f.comments, {});
}

void ListWriter::append(std::string_view record, std::string_view notes) {
  check(table_->appendBlank(), "APPEND");
  check(table_->setRecordBytes(record), "REPLACE");
  if (!notes.empty() && fNotes_ >= 0) {
    v_.setChr(notes);
    check(table_->put(fNotes_, v_), "REPLACE");
  }
  ++n_;
}

void ListWriter::write(const RecordBatch& batch) {
  const size_t len = enc_.recordLength();
  size_t next = 0;
  for (uint32_t i = 0; i < batch.count; ++i) {
    std::string_view notes;
    if (next < batch.notes.size() && batch.notes[next].first == i)
      notes = batch.notes[next++].second;
    append(std::string_view(batch.bytes).substr(size_t(i) * len, len), notes);
  }
}

void ListWriter::write(const std::string& fname, const std::string& size, xbase::DayNumber date,
                       const std::string& comments, std::string_view notes) {
  if (table_) {
    // The record's bytes made whole, as REPLACE would have made them.
    rec_.clear();
    enc_.encode(fname, size, date, comments, rec_);
    append(rec_, notes);
    return;
  }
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
