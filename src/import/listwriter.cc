/*
 * Writes program records into a list table: field by field through the work area or, when the list
 * has no index, as ready-made record bytes put straight into the table. RecordEncoder builds those
 * bytes and ListWriter appends them, singly or as a RecordBatch. IndexFeed and MemoWriter can move
 * key building and memo writing to threads of their own, fed through bounded queues, and keep a
 * failure there for the loading thread. Their finish calls must run to learn of it, since the
 * destructors only stop the threads.
 */
#include "import/listwriter.h"

#include <new>

#include "import/dates.h"
#include "xbase/dbf/index_format.h"
#include "xbase/dbf/memo_format.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"

namespace tl {

namespace {

void check(const xbase::Status& s, const char* op) {
  if (!s.isOk()) throw xbase::errorFromStatus(s, op);
}

}  // namespace

// The table is held directly only when the work area has no index; otherwise appends and field
// writes go through the work area. Batch mode is set in both cases and lasts until finish or the
// destructor.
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

// Looks the fields up once by name and encodes BBS and CATALOG, the same in every record, into a
// template that encode copies. A field missing from the structure gets -1, which put skips.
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
  // Only a memo field can hold a block number, so a NOTES field of another type counts as missing.
  if (fNotes_ >= 0 && fields_[size_t(fNotes_)].type != 'M') fNotes_ = -1;
  commentsWidth_ =
      fComments_ >= 0 ? static_cast<size_t>(fields_[size_t(fComments_)].width) : kLoadCommentsWidth;
  // Offsets start at 1 because byte 0 of a DBF record is the deletion mark, blank for a live
  // record. Widths 12, 7 and 8 give offsets 1, 13 and 20 and a record of 28 bytes.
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

// Adds one record after what out already holds, so a batch can grow in a single string.
void RecordEncoder::encode(const std::string& fname, const std::string& size, xbase::DayNumber date,
                           const std::string& comments, std::string& out) const {
  const size_t at = out.size();
  out += template_;
  // Taken only after the template is added, since growing the string may move its bytes.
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

IndexFeed::IndexFeed(xbase::Env* env, std::string path, const xbase::FieldDesc& key,
                     size_t keyOffset, size_t memoryLimit)
    : env_(env),
      path_(std::move(path)),
      offset_(keyOffset),
      width_(size_t(key.width)),
      // The key's size as INDEX ON takes it from the field's value.
      keySize_(xbase::ntx::keySizeFor(xbase::Value::chr(std::string(width_, ' ')))),
      builder_(std::make_unique<xbase::Index::Builder>(env_, path_, keySize_, memoryLimit)) {
  // Room for as many keys as the memory allowed holds (the builder caps it),
  // so the gathered keys never stand in memory twice while growing.
  builder_->reserve(size_t(1) << 40);
  chunk_.reserve(kChunkBytes + width_);
  thread_ = std::thread([this] { run(); });
}

IndexFeed::~IndexFeed() { stop(); }

bool IndexFeed::feeds(const xbase::FieldDesc& field) { return field.type == 'C'; }

void IndexFeed::send() {
  // Keys wait for the thread up to 32 MB: enough for the load to go on
  // while the thread sorts a run of the memory allowed (a few tenths of a
  // second); past that the load waits rather than gather keys without bound.
  constexpr size_t kQueued = (size_t(32) << 20) / kChunkBytes;
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return queue_.size() < kQueued; });
  queue_.push_back(std::move(chunk_));
  chunk_ = std::string();
  chunk_.reserve(kChunkBytes + width_);
  cv_.notify_all();
}

// Takes chunks in the order sent and numbers their keys upward from next_, so keys must arrive in
// record order with none left out. The lock is held only to take a chunk, which lets the load
// queue more during a sort. Closing ends the loop once the queue is empty.
void IndexFeed::run() {
  for (;;) {
    std::string keys;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      keys = std::move(queue_.front());
      queue_.pop_front();
      // Wakes a send that waits for room. This goes on after a failure too, or the load would hang
      // on a full queue.
      cv_.notify_all();
    }
    // After a failure the keys are only taken off the queue.
    if (!status_.isOk() || error_) continue;
    try {
      for (size_t at = 0; at + width_ <= keys.size() && status_.isOk(); at += width_)
        status_ = builder_->add(std::string_view(keys).substr(at, width_), next_++);
    } catch (...) {
      // An exception that left the thread would end the program, so it is kept for finish to throw
      // again in the caller's thread.
      error_ = std::current_exception();
    }
  }
}

void IndexFeed::stop() {
  // A second call finds the thread already joined, so the destructor may follow finish.
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    closing_ = true;
    cv_.notify_all();
  }
  thread_.join();
}

void IndexFeed::finish(const std::string& keyText) {
  // The partly filled last chunk must go before the thread is closed. After the join, status_,
  // error_ and the builder are read without the lock.
  if (!chunk_.empty()) send();
  stop();
  try {
    if (error_) std::rethrow_exception(error_);
    check(status_, "INDEX");
    auto built = builder_->finish(xbase::ntx::makeHeader(keyText, keySize_, 0, false));
    check(built.status(), "INDEX");
  } catch (const std::bad_alloc&) {
    throw xbase::Error(xbase::ErrorClass::Db, "not enough memory", "INDEX");
  }
}

MemoWriter::MemoWriter(std::unique_ptr<xbase::File> file) : file_(std::move(file)) {
  // Without the thread, write does its work at once in the calling thread.
  if (file_->writesBesideOthers()) thread_ = std::thread([this] { run(); });
}

MemoWriter::~MemoWriter() { stop(true); }

void MemoWriter::write(uint64_t at, std::string bytes) {
  if (!thread_.joinable()) {
    if (status_.isOk()) status_ = file_->write(at, bytes.data(), bytes.size());
    check(status_, "REPLACE");
    bytes.clear();
    if (spare_.size() < 4) spare_.push_back(std::move(bytes));
    return;
  }
  // At most 32 MB wait for the thread.
  constexpr size_t kQueuedBytes = size_t(32) << 20;
  std::unique_lock<std::mutex> lock(m_);
  // The count includes the piece being written, and the test comes before this piece is added, so
  // a large piece still gets in when less than the bound is waiting. A failure also ends the wait,
  // and the check below throws it.
  cv_.wait(lock, [&] { return queued_ < kQueuedBytes || !status_.isOk(); });
  check(status_, "REPLACE");
  queued_ += bytes.size();
  queue_.emplace_back(at, std::move(bytes));
  cv_.notify_all();
}

void MemoWriter::run() {
  for (;;) {
    std::pair<uint64_t, std::string> piece;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
    }
    // Written without the lock, so that write and takeSpare need not wait for the disk.
    const xbase::Status st = file_->write(piece.first, piece.second.data(), piece.second.size());
    std::lock_guard<std::mutex> lock(m_);
    queued_ -= piece.second.size();
    // Its room serves a later batch (a few are kept).
    if (spare_.size() < 4) {
      piece.second.clear();
      spare_.push_back(std::move(piece.second));
    }
    // The first failure is the one kept. Emptying the queue and its count leaves nothing more for
    // the thread to write.
    if (!st.isOk() && status_.isOk()) {
      status_ = st;
      // Nothing after a failed piece is written.
      queue_.clear();
      queued_ = 0;
    }
    cv_.notify_all();
  }
}

// With drop, pieces still queued are discarded, as happens when the writer is destroyed without
// finish; otherwise they are written before the thread ends, unless one fails. A piece already
// being written is completed either way.
void MemoWriter::stop(bool drop) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (drop) {
      queue_.clear();
      queued_ = 0;
    }
    closing_ = true;
    cv_.notify_all();
  }
  thread_.join();
}

std::string MemoWriter::takeSpare() {
  std::lock_guard<std::mutex> lock(m_);
  if (spare_.empty()) return std::string();
  std::string s = std::move(spare_.back());
  spare_.pop_back();
  return s;
}

xbase::Status MemoWriter::finish() {
  stop(false);
  return status_;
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

// Opens the memo file a second time, at the first batch with notes. A failed attempt is
// remembered, so later batches go straight to the table's own memo append. Needs table_ to be set.
MemoWriter* ListWriter::memoWriter() {
  if (memoWriter_ || noMemoWriter_) return memoWriter_.get();
  xbase::Env* env = table_->env();
  const std::string path = table_->memoFilePath();
  auto f = env && !path.empty() ? env->open(path, xbase::OpenMode::ReadWrite)
                                : xbase::Result<std::unique_ptr<xbase::File>>(
                                      xbase::Status::invalid("memo file not open"));
  if (!f.isOk()) {
    noMemoWriter_ = true;
    return nullptr;
  }
  memoWriter_ = std::make_unique<MemoWriter>(f.take());
  return memoWriter_.get();
}

void ListWriter::finish() {
  // The memos first: the table's header and the memo file's then count
  // only what is written.
  if (memoWriter_) check(memoWriter_->finish(), "REPLACE");
  out_.finish();
  if (table_) table_->startWriteback();
}

void ListWriter::write(const CutFields& f) {
  write(f.fname, f.size, stodDate(f.dateText), f.comments, {});
}

void ListWriter::append(std::string_view record, std::string_view notes) {
  check(table_->appendBlank(), "APPEND");
  check(table_->setRecordBytes(record), "REPLACE");
  // The memo comes after the record's bytes, which would otherwise overwrite the block number in
  // NOTES.
  if (!notes.empty() && fNotes_ >= 0) {
    v_.setChr(notes);
    check(table_->put(fNotes_, v_), "REPLACE");
  }
  if (feed_) feed_->add(record);
  ++n_;
}

// The text belongs to the last record counted, so count must already include it. Blocks are
// numbered from the batch's start: after a memo of 2 blocks the next is noted as block 2, and if
// the batch lands at block 100, write stores 102 in its record.
void RecordBatch::addNotes(std::string_view text) {
  notes.emplace_back(count - 1, uint32_t(memos.size() / xbase::dbt::kBlockSize));
  memos += xbase::dbt::encodeMemo(text);
}

// Puts encoded records straight into the table, so the list must have no index.
void ListWriter::write(RecordBatch& batch) {
  const size_t len = enc_.recordLength();
  if (batch.count == 0) return;
  const size_t bytes = batch.bytes.size() + batch.memos.size();
  if (!batch.notes.empty()) {
    // The memos go first, to the blocks after the last; then every record
    // with one gets its block number, as a memo field write gives it.
    uint32_t first = 0;
    if (MemoWriter* w = memoWriter()) {
      check(table_->reserveMemoBlocks(uint32_t(batch.memos.size() / xbase::dbt::kBlockSize),
                                      &first),
            "REPLACE");
      w->write(uint64_t(first) * xbase::dbt::kBlockSize, std::move(batch.memos));
      // The memos were moved away; a spare string gives the batch room again without a new
      // allocation.
      batch.memos = w->takeSpare();
    } else {
      check(table_->appendMemoBlocks(batch.memos, &first), "REPLACE");
    }
    const size_t at = enc_.notesOffset();
    for (const auto& [record, block] : batch.notes)
      xbase::dbf::encodeMemoBlock(first + block, batch.bytes.data() + size_t(record) * len + at);
  }
  check(table_->appendRecords(std::string_view(batch.bytes).substr(0, size_t(batch.count) * len)),
        "APPEND");
  // Keys are fed in the order the records were appended, which the numbering in IndexFeed relies
  // on.
  if (feed_) feed_->addAll(batch.bytes, len, batch.count);
  n_ += batch.count;
  // The disk starts on what was written while the load goes on, rather
  // than all of it at the sync that ends the load.
  writtenSinceWriteback_ += bytes;
  if (writtenSinceWriteback_ >= kWritebackBytes) {
    table_->startWriteback();
    writtenSinceWriteback_ = 0;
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
  // The list has an index, so the record goes in through the work area, one field at a time.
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
