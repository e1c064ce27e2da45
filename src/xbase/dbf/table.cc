#include "xbase/dbf/table.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "xbase/dbf/memo.h"

namespace xbase {

namespace {
// Bytes read from the mapped view of a file that another program cut short.
constexpr const char* kCutShortWhileOpen = "the file was cut short while it was open";
}  // namespace

namespace {

constexpr size_t kWindowBytes = 256 * 1024;
constexpr size_t kRunBytesMost = 256 * 1024;  // longest run of records changed in place
constexpr size_t kRunGapBytes = 4 * 1024;     // unchanged bytes a run grows over

DayNumber systemToday() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return dayFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string memoPathFor(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? path.substr(0, dot)
                         : path;
  std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                        ? path.substr(dot)
                        : "";
  bool lower = !ext.empty() && std::all_of(ext.begin() + 1, ext.end(), [](char c) {
    return !(c >= 'A' && c <= 'Z');
  }) && std::any_of(ext.begin() + 1, ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return base + (lower ? ".dbt" : ".DBT");
}

bool hasMemoField(const std::vector<FieldDesc>& f) {
  return std::any_of(f.begin(), f.end(), [](const FieldDesc& d) { return d.type == 'M'; });
}

}  // namespace

Table::~Table() { (void)close(); }

void Table::layOut() {
  pos_.clear();
  uint32_t off = 1;
  for (const FieldDesc& fd : hdr_.fields) {
    FieldPos p;
    p.offset = off;
    p.width = uint32_t(fd.width);
    p.type = fd.type;
    p.decimals = int8_t(std::clamp(fd.decimals, 0, 127));
    pos_.push_back(p);
    off += uint32_t(fd.width);
  }
}

std::string Table::memoPath() const { return memoPath_.empty() ? memoPathFor(path_) : memoPath_; }
std::string Table::memoPathOf(const std::string& tablePath) { return memoPathFor(tablePath); }

int Table::fieldIndex(std::string_view name) const {
  std::string n(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  for (size_t i = 0; i < hdr_.fields.size(); ++i)
    if (iequals(hdr_.fields[i].name, n)) return int(i);
  return -1;
}

DayNumber Table::lastUpdate() const {
  int y = hdr_.year;
  // Two-digit years written by old programs count from 1900 as the format says.
  return dayFromYmd(y, hdr_.month, hdr_.day);
}

Status Table::validateFields(const std::vector<FieldDesc>& fields) {
  if (fields.empty()) return Status::invalid("table without fields");
  if (fields.size() > size_t(dbf::kMaxFields)) return Status::invalid("too many fields");
  uint32_t total = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDesc& f = fields[i];
    if (!dbf::validFieldName(f.name)) return Status::invalid("invalid field name: " + f.name);
    for (size_t j = 0; j < i; ++j)
      if (iequals(fields[j].name, f.name))
        return Status::invalid("duplicate field name: " + f.name);
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > dbf::kMaxCharWidth)
          return Status::invalid("invalid field width: " + f.name);
        break;
      case 'N':
        if (f.width < 1 || f.width > 20 || f.decimals < 0 ||
            (f.decimals > 0 && f.decimals > f.width - 2))
          return Status::invalid("invalid field width: " + f.name);
        break;
      case 'D':
        if (f.width != 8) return Status::invalid("invalid field width: " + f.name);
        break;
      case 'L':
        if (f.width != 1) return Status::invalid("invalid field width: " + f.name);
        break;
      case 'M':
        if (f.width != dbf::kMemoWidth) return Status::invalid("invalid field width: " + f.name);
        break;
      default: return Status::invalid("invalid field type: " + f.name);
    }
    total += uint32_t(f.width);
  }
  if (total > 65535) return Status::invalid("record too long");
  return Status::ok();
}

Status Table::openMemo(bool create) {
  std::string mp = memoPath();
  if (create && !memoPath_.empty()) {
    // New texts go to the end of an existing memo file.
    auto m = Memo::open(env_, memoPath_, false);
    if (!m.isOk()) return m.status();
    memo_ = m.take();
    return Status::ok();
  }
  if (create) {
    auto m = Memo::create(env_, mp);
    if (!m.isOk()) return m.status();
    memo_ = m.take();
    return Status::ok();
  }
  mp = env_->resolve(mp);
  auto m = Memo::open(env_, mp, readOnly_);
  if (!m.isOk()) return m.status();
  memo_ = m.take();
  return Status::ok();
}

Result<std::unique_ptr<Table>> Table::open(Env* env, const std::string& path, bool readOnly) {
  auto f = env->open(path, readOnly ? OpenMode::Read : OpenMode::ReadWrite);
  if (!f.isOk()) return f.status();
  std::unique_ptr<Table> t(new Table());
  t->env_ = env;
  t->path_ = path;
  t->readOnly_ = readOnly;
  t->file_ = f.take();
  auto size = t->file_->size();
  if (!size.isOk()) return size.status();
  char first[dbf::kHeaderFixed];
  size_t got = 0;
  XB_RETURN_IF_ERROR(t->file_->read(0, first, sizeof first, &got));
  auto hlen = dbf::headerLengthOf(std::string_view(first, got), path);
  if (!hlen.isOk()) return hlen.status();
  if (*hlen > *size) return Status::corruption(path, 8, "header length beyond the end of the file");
  std::string head(*hlen, '\0');
  XB_RETURN_IF_ERROR(t->file_->readExact(0, head.data(), head.size()));
  XB_RETURN_IF_ERROR(dbf::decodeHeader(head, *size, path, &t->hdr_));
  t->layOut();
  if (hasMemoField(t->hdr_.fields)) XB_RETURN_IF_ERROR(t->openMemo(false));
  t->count_ = t->written_ = t->hdr_.recordCount;
  t->blankRecord();
  XB_RETURN_IF_ERROR(t->go(1));
  return t;
}

Result<std::unique_ptr<Table>> Table::create(Env* env, const std::string& path,
                                             const std::vector<FieldDesc>& fieldsIn,
                                             DayNumber today, const std::string& appendMemoTo) {
  std::vector<FieldDesc> fields = fieldsIn;
  for (FieldDesc& f : fields) {
    f.name = upper(f.name);
    if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 'a' + 'A');
    if (f.type != 'N') f.decimals = 0;
  }
  XB_RETURN_IF_ERROR(validateFields(fields));
  std::unique_ptr<Table> t(new Table());
  t->env_ = env;
  t->path_ = path;
  t->today_ = today;
  t->memoPath_ = appendMemoTo;
  if (hasMemoField(fields) && appendMemoTo.empty() && iequals(t->memoPath(), path))
    return Status::invalid("a table cannot be its own memo file", path);
  DbfHeader& h = t->hdr_;
  h.fields = fields;
  h.version = hasMemoField(fields) ? dbf::kVersionMemo : dbf::kVersionPlain;
  h.headerLength = uint16_t(dbf::kHeaderFixed + dbf::kFieldSize * fields.size() + 1);
  t->layOut();
  h.recordLength = uint16_t(t->pos_.empty() ? 1 : t->pos_.back().offset + t->pos_.back().width);
  int y, m, d;
  ymdFromDay(today ? today : systemToday(), y, m, d);
  h.year = y, h.month = m, h.day = d;
  auto f = env->create(path);
  if (!f.isOk()) return f.status();
  t->file_ = f.take();
  std::string bytes = dbf::encodeHeader(h);
  bytes.push_back(dbf::kEndOfFile);
  Status s = t->file_->write(0, bytes.data(), bytes.size());
  if (s.isOk() && hasMemoField(fields)) s = t->openMemo(true);
  if (!s.isOk()) {
    t->file_.reset();
    (void)env->remove(path);
    return s;
  }
  t->blankRecord();
  t->recno_ = 1;
  t->markAtEnd_ = true;
  return t;
}

void Table::blankRecord() {
  buf_.assign(hdr_.recordLength, ' ');
  rec_ = buf_.data();
  inPlace_ = false;
}

Status Table::lostStatus() const {
  return Status::corruption(file_->path(),
                            uint64_t(hdr_.headerLength) + uint64_t(recno_ - 1) * hdr_.recordLength,
                            kCutShortWhileOpen);
}

Status Table::own() {
  if (!inPlace_) return Status::ok();
  std::memcpy(buf_.data(), rec_, hdr_.recordLength);
  const bool lost = file_->viewLost();
  rec_ = buf_.data();
  inPlace_ = false;
  return lost ? lostStatus() : Status::ok();
}

Status Table::loadRecord(uint32_t n) {
  const size_t rl = hdr_.recordLength;
  uint64_t off = uint64_t(hdr_.headerLength) + uint64_t(n - 1) * rl;
  rec_ = buf_.data();
  inPlace_ = false;
  if (n > written_) {
    // Appended, still in the write-behind buffer.
    std::memcpy(buf_.data(), pending_.data() + size_t(n - written_ - 1) * rl, rl);
  } else if (inRun(n)) {
    // Changed, not yet written.
    std::memcpy(buf_.data(), run_.data() + size_t(n - runFirst_) * rl, rl);
  } else if (takeGathered(n)) {
    // Gathered ahead: read in place there, like a record of the view (it is
    // copied out before a change, and before the next gather).
  } else if (inView(n)) {
    // Read in place. Its first and last bytes are read now, so pages the
    // file lost before this read are found here; the readers of the record
    // check again afterwards (recordLost).
    const char* p = view_ + off;
    (void)*static_cast<const volatile char*>(p);
    (void)*static_cast<const volatile char*>(p + rl - 1);
    if (file_->viewLost()) return Status::corruption(file_->path(), off, kCutShortWhileOpen);
    rec_ = p;
    inPlace_ = true;
  } else if (n >= windowFirst_ && n < windowFirst_ + windowCount_) {
    std::memcpy(buf_.data(), window_.data() + size_t(n - windowFirst_) * rl, rl);
  } else if (const char* p = prefetchedBytes(n)) {
    std::memcpy(buf_.data(), p, rl);
  } else if (!pfRecnos_.empty()) {
    // The scan left the batch: drop it rather than keep copies that another
    // work area on the same file could make stale.
    dropPrefetch();
    return loadRecord(n);
  } else if (n == lastLoaded_ + 1) {
    // Sequential reading: fill the read-ahead window.
    uint32_t per = uint32_t(std::max<size_t>(1, kWindowBytes / rl));
    uint32_t cnt = std::min<uint32_t>(per, written_ - n + 1);
    window_.resize(size_t(cnt) * rl);
    windowCount_ = 0;
    XB_RETURN_IF_ERROR(file_->readExact(off, window_.data(), window_.size()));
    windowFirst_ = n;
    windowCount_ = cnt;
    std::memcpy(buf_.data(), window_.data(), rl);
  } else {
    XB_RETURN_IF_ERROR(file_->readExact(off, buf_.data(), rl));
  }
  lastLoaded_ = n;
  return Status::ok();
}

Status Table::load() const {
  Table* self = const_cast<Table*>(this);
  if (loaded_) {
    if (!recordLost()) return Status::ok();
    // Read again the next time, which reports the lost pages once more.
    self->blankRecord();
    self->loaded_ = false;
    return lostStatus();
  }
  Status s = self->loadRecord(recno_);
  if (!s.isOk()) {
    self->blankRecord();
    return s;
  }
  self->loaded_ = true;
  return Status::ok();
}

const char* Table::loadedOrNull() const { return load().isOk() ? rec_ : nullptr; }

Status Table::go(uint32_t n) {
  // Leaving a record read in place whose pages the file lost: what was read
  // of it is not to be trusted.
  if (loaded_ && recordLost()) return lostStatus();
  if (dirty_) XB_RETURN_IF_ERROR(writeRecord());  // a scan's step: nothing to write
  if (n >= 1 && n <= count_) {
    // The record's bytes are read when first needed: a SEEK that only
    // looks at the index reads no record (a scan's step in index order
    // takes its gathered record at once through goGathered).
    recno_ = n;
    loaded_ = false;
  } else {
    blankRecord();
    recno_ = count_ + 1;
    loaded_ = true;
  }
  return Status::ok();
}

bool Table::deleted() const {
  if (!load().isOk()) return false;
  return rec_[0] == dbf::kMarked;
}

Result<Value> Table::get(int i) {
  if (i < 0 || i >= fieldCount()) return Status::invalid("field number out of range");
  XB_RETURN_IF_ERROR(load());
  const FieldDesc& f = hdr_.fields[size_t(i)];
  if (f.type == 'M') {
    auto t = memoText(i);
    if (!t.isOk()) return t.status();
    return Value::memo(t.take());
  }
  return dbf::decodeField(f, raw(i));
}

std::string_view Table::raw(int i) const {
  (void)load();  // on failure the record reads as blanks; get() reports the error
  return std::string_view(rec_ + pos_[size_t(i)].offset, pos_[size_t(i)].width);
}

std::string_view Table::recordBytes() const {
  (void)load();
  return {rec_, buf_.size()};
}

Result<std::string> Table::memoText(int i) {
  XB_RETURN_IF_ERROR(load());
  uint32_t block = dbf::memoBlockOf(raw(i));
  if (block == 0) return std::string();
  if (!memo_) return std::string();
  return memo_->read(block);
}

Status Table::put(int i, const Value& v) {
  if (i < 0 || i >= fieldCount()) return Status::invalid("field number out of range");
  if (readOnly_) return Status::accessDenied(path_);
  if (atPhantom()) return Status::ok();  // REPLACE at the end of file changes nothing
  XB_RETURN_IF_ERROR(load());
  XB_RETURN_IF_ERROR(own());
  const FieldDesc& f = hdr_.fields[size_t(i)];
  char* out = buf_.data() + pos_[size_t(i)].offset;
  if (f.type == 'M') {
    if (!v.isText()) return Status::invalid("data type mismatch");
    if (!memo_) return Status::invalid("memo file not open");
    auto block = memo_->write(v.str());
    if (!block.isOk()) return block.status();
    dbf::encodeMemoBlock(*block, out);
  } else if (f.type == 'C' && v.isText()) {
    const std::string& s = v.str();
    size_t w = size_t(f.width), k = std::min(s.size(), w);
    std::memcpy(out, s.data(), k);
    std::memset(out + k, ' ', w - k);
  } else {
    // Encode into a scratch copy so a failed value leaves the field as it was.
    char tmp[64];
    std::string big;
    char* dst = tmp;
    if (size_t(f.width) > sizeof tmp) {
      big.assign(size_t(f.width), ' ');
      dst = big.data();
    }
    XB_RETURN_IF_ERROR(dbf::encodeField(f, v, dst));
    std::memcpy(out, dst, size_t(f.width));
  }
  dirty_ = true;
  return Status::ok();
}

Status Table::setDeleted(bool on) {
  if (readOnly_) return Status::accessDenied(path_);
  if (atPhantom()) return Status::ok();
  XB_RETURN_IF_ERROR(load());
  char c = on ? dbf::kMarked : dbf::kLive;
  if (rec_[0] == c) return Status::ok();
  XB_RETURN_IF_ERROR(own());
  buf_[0] = c;
  dirty_ = true;
  return Status::ok();
}

Status Table::setRecordBytes(std::string_view bytes) {
  if (readOnly_) return Status::accessDenied(path_);
  if (atPhantom()) return Status::ok();
  XB_RETURN_IF_ERROR(load());
  XB_RETURN_IF_ERROR(own());
  size_t n = std::min(bytes.size(), buf_.size());
  std::memcpy(buf_.data(), bytes.data(), n);
  dirty_ = true;
  return Status::ok();
}

Status Table::appendBlank() {
  if (readOnly_) return Status::accessDenied(path_);
  XB_RETURN_IF_ERROR(writeRecord());
  if (count_ == 0xFFFFFFFFu) return Status::invalid("table full");
  ++count_;
  recno_ = count_;
  blankRecord();
  loaded_ = true;
  dirty_ = true;
  headerStale_ = true;
  return Status::ok();
}

Status Table::appendRecords(std::string_view records) {
  if (readOnly_) return Status::accessDenied(path_);
  const size_t rl = hdr_.recordLength;
  if (records.empty()) return Status::ok();
  if (records.size() % rl != 0) return Status::invalid("not whole records");
  XB_RETURN_IF_ERROR(writeRecord());
  const uint64_t n = records.size() / rl;
  if (count_ + n > 0xFFFFFFFFu) return Status::invalid("table full");
  // Straight into the write-behind buffer, as writeRecord puts each.
  pending_.append(records);
  count_ += uint32_t(n);
  recno_ = count_;
  buf_.assign(records.substr(records.size() - rl));
  loaded_ = true;
  dirty_ = false;
  headerStale_ = true;
  if (blockDue()) return flushPending(false);
  return Status::ok();
}

void Table::startWriteback() {
  if (file_) file_->startWriteback();
  if (memo_) memo_->startWriteback();
}

Status Table::appendMemoBlocks(std::string_view blocks, uint32_t* first) {
  if (readOnly_) return Status::accessDenied(path_);
  if (!memo_) return Status::invalid("memo file not open");
  auto block = memo_->appendBlocks(blocks);
  if (!block.isOk()) return block.status();
  *first = *block;
  return Status::ok();
}

Status Table::reserveMemoBlocks(uint32_t blocks, uint32_t* first) {
  if (readOnly_) return Status::accessDenied(path_);
  if (!memo_) return Status::invalid("memo file not open");
  auto block = memo_->reserveBlocks(blocks);
  if (!block.isOk()) return block.status();
  *first = *block;
  return Status::ok();
}

std::string Table::memoFilePath() const { return memo_ ? memo_->path() : std::string(); }

uint32_t Table::stored() const { return written_ + uint32_t(pending_.size() / hdr_.recordLength); }

bool Table::pendingAppend() const { return recno_ > stored() && recno_ <= count_; }

void Table::discardAppend() {
  if (!pendingAppend()) return;
  count_ = stored();
  recno_ = count_ + 1;
  blankRecord();
  loaded_ = true;
  dirty_ = false;
}

Status Table::writeRecord() {
  if (!dirty_ || atPhantom()) {
    dirty_ = false;
    return Status::ok();
  }
  const size_t rl = hdr_.recordLength;
  headerStale_ = true;
  if (recno_ > stored()) {
    // A new record at the end goes to the write-behind buffer.
    pending_.append(buf_);
    dirty_ = false;
    if (blockDue()) return flushPending(false);
    return Status::ok();
  }
  if (recno_ > written_) {
    std::memcpy(pending_.data() + size_t(recno_ - written_ - 1) * rl, buf_.data(), rl);
    dirty_ = false;
    return Status::ok();
  }
  if (inRun(recno_)) {
    // Changed again before its run was written.
    std::memcpy(run_.data() + size_t(recno_ - runFirst_) * rl, buf_.data(), rl);
  } else if (batch_ && runCount_ && recno_ > runFirst_ + runCount_ - 1 &&
             size_t(recno_ - (runFirst_ + runCount_)) * rl <= kRunGapBytes &&
             run_.size() + size_t(recno_ - (runFirst_ + runCount_) + 1) * rl <= kRunBytesMost &&
             (recno_ == runFirst_ + runCount_ || inView(recno_ - 1))) {
    // Close after the run: it grows over the unchanged records between
    // (as the file holds them) to this one.
    const uint32_t from = runFirst_ + runCount_;
    run_.append(view_ + hdr_.headerLength + size_t(from - 1) * rl, size_t(recno_ - from) * rl);
    if (file_->viewLost())
      return Status::corruption(file_->path(), hdr_.headerLength, kCutShortWhileOpen);
    run_.append(buf_);
    runCount_ = recno_ - runFirst_ + 1;
  } else {
    // On failure the record stays changed in memory for the next attempt.
    XB_RETURN_IF_ERROR(flushRun());
    if (batch_) {
      run_.assign(buf_);
      runFirst_ = recno_;
      runCount_ = 1;
    } else {
      uint64_t off = uint64_t(hdr_.headerLength) + uint64_t(recno_ - 1) * rl;
      // Memo texts reach the file before the record that points at them.
      if (memo_) XB_RETURN_IF_ERROR(memo_->flushData());
      XB_RETURN_IF_ERROR(file_->write(off, buf_.data(), rl));
    }
  }
  dirty_ = false;
  if (recno_ >= windowFirst_ && recno_ < windowFirst_ + windowCount_)
    std::memcpy(window_.data() + size_t(recno_ - windowFirst_) * rl, buf_.data(), rl);
  if (const char* p = prefetchedBytes(recno_)) std::memcpy(const_cast<char*>(p), buf_.data(), rl);
  return Status::ok();
}

// ---------------------------------------------------------------- read-ahead in index order

namespace {
// A batch of 16 MB makes the records of a batch dense enough in a table of
// a million list records that most of them come in long runs; a smaller
// batch leaves them so far apart that each needs a read of its own again.
constexpr size_t kPrefetchBytes = 16 * 1024 * 1024;  // records held for a scan
constexpr size_t kRunBytes = 256 * 1024;             // longest single read
constexpr size_t kGapBytes = 4 * 1024;               // skipped bytes cheaper than a read
}  // namespace

void Table::dropReadAhead() {
  dropPrefetch();
  dropGather();
  windowCount_ = 0;
}

namespace {
constexpr size_t kGatherBytes = 1 << 20;  // most bytes of records gathered at once
constexpr size_t kGatherAhead = 8;        // records asked for ahead of the copy

// memcpy of one record, sixteen bytes at a time, two a turn (the last
// sixteen end at the record's end), without a call: the gather copies
// records one by one.
inline void copyRecord(char* d, const char* s, size_t n) {
  if (n < 16) {
    std::memcpy(d, s, n);
    return;
  }
  char a[16], b[16];
  size_t at = 0;
  for (; at + 32 < n; at += 32) {
    std::memcpy(a, s + at, 16);
    std::memcpy(b, s + at + 16, 16);
    std::memcpy(d + at, a, 16);
    std::memcpy(d + at + 16, b, 16);
  }
  if (at + 16 < n) {
    std::memcpy(a, s + at, 16);
    std::memcpy(d + at, a, 16);
  }
  std::memcpy(a, s + n - 16, 16);
  std::memcpy(d + n - 16, a, 16);
}

}  // namespace

size_t Table::gather(const uint32_t* n, size_t count) {
  dropGather();
  const size_t rl = hdr_.recordLength, hl = hdr_.headerLength;
  const size_t most = std::min(count, std::max<size_t>(1, kGatherBytes / rl));
  if (most == 0 || hold_ || !inView(1)) return 0;
  // The records copied: those before the first one outside the view
  // (numbers 1..viewRecords_, so n - 1 below viewRecords_).
  size_t end = 0;
  while (end < most && n[end] - 1 < viewRecords_) ++end;
  gather_.resize(most * rl);
  const char* first = view_ + hl;  // record 1
  char* out = gather_.data();
  size_t k = 0;
  for (; k + kGatherAhead < end; ++k, out += rl) {
    const char* p = first + size_t(n[k + kGatherAhead] - 1) * rl;
    __builtin_prefetch(p);
    __builtin_prefetch(p + rl - 1);
    copyRecord(out, first + size_t(n[k] - 1) * rl, rl);
  }
  for (; k < end; ++k, out += rl) copyRecord(out, first + size_t(n[k] - 1) * rl, rl);
  // Bytes copied from pages the file lost are not kept.
  if (file_->viewLost()) k = 0;
  gatherRecnos_.assign(n, n + k);
  gatherWrites_ = File::writesSoFar();
  return k;
}

void Table::dropGather() {
  // The current record read in place among the copies moves out first.
  if (inPlace_ && rec_ >= gather_.data() && rec_ < gather_.data() + gather_.size()) (void)own();
  gatherRecnos_.clear();
  gatherSlot_ = size_t(-1);
}

size_t Table::prefetchLimit() const {
  return std::max<size_t>(1, kPrefetchBytes / hdr_.recordLength);
}

void Table::dropPrefetch() {
  if (pfRecnos_.empty() && pfData_.capacity() == 0) return;
  std::vector<uint32_t>().swap(pfRecnos_);
  std::string().swap(pfData_);
  std::string().swap(pfRun_);
}

const char* Table::prefetchedBytes(uint32_t n) const {
  auto it = std::lower_bound(pfRecnos_.begin(), pfRecnos_.end(), n);
  if (it == pfRecnos_.end() || *it != n) return nullptr;
  return pfData_.data() + size_t(it - pfRecnos_.begin()) * hdr_.recordLength;
}

bool Table::prefetched(uint32_t n) {
  return (n >= 1 && inView(n)) || prefetchedBytes(n) != nullptr;
}

// Whether record n can be read from the mapped view, mapping the file (anew
// when it grew) on the way. Only records the header counts are read there.
bool Table::inView(uint32_t n) {
  if (n <= viewRecords_) return true;
  if (n > written_ || noView_) return false;
  // Mapping the file anew may take the old view away: a record read in
  // place is copied out of it first.
  (void)own();
  uint64_t size = 0;
  const char* v = file_->view(&size);
  if (!v) {
    noView_ = true;
    viewRecords_ = 0;
    return false;
  }
  view_ = v;
  const uint64_t hl = hdr_.headerLength, rl = hdr_.recordLength;
  viewRecords_ = size > hl ? uint32_t(std::min<uint64_t>((size - hl) / rl, written_)) : 0;
  return n <= viewRecords_;
}

const char* Table::mappedRecords() {
  if (count_ == 0 || hold_) return nullptr;
  // Records appended or changed in memory go to the file first (as they
  // would at the end of the command).
  if ((written_ != count_ || !pending_.empty() || dirty_ || headerStale_) && !flush().isOk())
    return nullptr;
  if (written_ != count_) return nullptr;
  if (!inView(count_)) return nullptr;
  return view_ + hdr_.headerLength;
}

bool Table::viewLost() const { return file_->viewLost(); }

void Table::replaceFile(std::unique_ptr<File> f) {
  (void)own();  // the record read in place goes with the view
  file_ = std::move(f);
  dropView();
}

void Table::dropView() {
  view_ = nullptr;
  viewRecords_ = 0;
  noView_ = false;
}

Status Table::prefetch(std::vector<uint32_t> recnos) {
  // The buffers of the last batch are reused: a scan holds one batch at a time.
  pfRecnos_.clear();
  if (!recnos.empty() && inView(*std::max_element(recnos.begin(), recnos.end())))
    return Status::ok();
  // Only records in the file: appended ones are in memory already.
  recnos.erase(std::remove_if(recnos.begin(), recnos.end(),
                              [&](uint32_t r) { return r < 1 || r > written_; }),
               recnos.end());
  std::sort(recnos.begin(), recnos.end());
  recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  if (recnos.size() > prefetchLimit()) recnos.resize(prefetchLimit());
  const size_t rl = hdr_.recordLength;
  const uint32_t gap = uint32_t(std::max<size_t>(1, kGapBytes / rl));
  const uint32_t most = uint32_t(std::max<size_t>(1, kRunBytes / rl));
  std::string& data = pfData_;
  data.resize(recnos.size() * rl);
  for (size_t i = 0; i < recnos.size();) {
    // One run: records close enough together to read in one go.
    size_t j = i + 1;
    while (j < recnos.size() && recnos[j] - recnos[j - 1] <= gap && recnos[j] - recnos[i] < most)
      ++j;
    uint32_t first = recnos[i], last = recnos[j - 1];
    pfRun_.resize(size_t(last - first + 1) * rl);
    uint64_t off = uint64_t(hdr_.headerLength) + uint64_t(first - 1) * rl;
    Status st = file_->readExact(off, pfRun_.data(), pfRun_.size());
    if (!st.isOk()) {
      dropPrefetch();
      return st;
    }
    for (size_t k = i; k < j; ++k)
      std::memcpy(data.data() + k * rl, pfRun_.data() + size_t(recnos[k] - first) * rl, rl);
    i = j;
  }
  pfRecnos_ = std::move(recnos);
  return Status::ok();
}

// Writes the run of records changed in place, in one write.
Status Table::flushRun() {
  if (!runCount_) return Status::ok();
  // Memo texts reach the file before the records that point at them.
  if (memo_) XB_RETURN_IF_ERROR(memo_->flushData());
  uint64_t off = uint64_t(hdr_.headerLength) + uint64_t(runFirst_ - 1) * hdr_.recordLength;
  // On failure the run stays in memory for the next attempt.
  XB_RETURN_IF_ERROR(file_->write(off, run_.data(), run_.size()));
  runCount_ = 0;
  run_.clear();
  return Status::ok();
}

bool Table::blockDue() const {
  if (hold_) return false;
  const uint64_t off = uint64_t(hdr_.headerLength) + uint64_t(written_) * hdr_.recordLength;
  // A block's end that a whole record and the mark after it reach.
  return (off + pending_.size()) / BlockWriter::kBlock * BlockWriter::kBlock >
         off + hdr_.recordLength;
}

// Writes the appended records with the end-of-file mark after them in one
// write, then the header counting them: the header never counts a record
// that is not completely in the file.
// Not `all`: the write ends at the last multiple of BlockWriter::kBlock in
// the file that the records reach, so that each 2 MB of the file is
// written whole by its first write (see BlockWriter). The record that
// crosses that multiple stays pending and its first bytes go with the
// write, the end-of-file mark in place of its first byte; the next write
// starts with it. So between two writes the file holds, after the records
// its header counts, the mark and less than one record's bytes.
// Where the file has the mark at the end of its records (as this program
// leaves it), the bytes after the first go first and then the first: a
// stop while the long write is made leaves that mark in place, so a reader
// that reads up to the mark rather than by the header's count sees the
// records as they were, and then all of the new ones at once.
Status Table::flushPending(bool all) {
  if (pending_.empty() || hold_) return Status::ok();  // held records wait for endHold()
  const size_t rl = hdr_.recordLength;
  uint64_t off = uint64_t(hdr_.headerLength) + uint64_t(written_) * rl;
  size_t bytes = pending_.size(), mark = pending_.size();
  if (!all) {
    const uint64_t stop = (off + pending_.size()) / BlockWriter::kBlock * BlockWriter::kBlock;
    if (stop <= off + rl) return Status::ok();  // not one whole record before it yet
    bytes = size_t(stop - off);
    mark = (bytes - 1) / rl * rl;
  }
  Status s = memo_ ? memo_->flushData() : Status::ok();
  if (s.isOk() && !markAtEnd_) {
    char c = 0;
    size_t got = 0;
    markAtEnd_ = file_->read(off, &c, 1, &got).isOk() && got == 1 && c == dbf::kEndOfFile;
  }
  auto put = [&](const char* p, size_t n) {
    if (!markAtEnd_) return file_->write(off, p, n);
    Status st = file_->write(off + 1, p + 1, n - 1);
    return st.isOk() ? file_->write(off, p, 1) : st;
  };
  if (mark == pending_.size()) {
    pending_.push_back(dbf::kEndOfFile);
    if (s.isOk()) s = put(pending_.data(), pending_.size());
    pending_.pop_back();
  } else {
    const char first = pending_[mark];
    pending_[mark] = dbf::kEndOfFile;
    if (s.isOk()) s = put(pending_.data(), bytes);
    pending_[mark] = first;
  }
  markAtEnd_ = s.isOk();
  if (!s.isOk()) {
    // Keep the records: they stay readable and the next flush tries again
    // (the header still counts only the complete records in the file, and
    // the open indexes stay in step with the records the table holds).
    return s;
  }
  pending_.erase(0, mark);
  written_ += uint32_t(mark / rl);
  return writeHeader();
}

Status Table::writeHeader() {
  if (readOnly_) return Status::ok();
  if (hold_) {
    // The count on disk stays as it was until endHold().
    headerStale_ = true;
    return Status::ok();
  }
  int y, m, d;
  ymdFromDay(today_ ? today_ : systemToday(), y, m, d);
  hdr_.year = y, hdr_.month = m, hdr_.day = d;
  hdr_.recordCount = written_;
  std::string fixed = dbf::encodeFixed(hdr_);
  XB_RETURN_IF_ERROR(file_->write(0, fixed.data(), 8));
  headerStale_ = false;
  return Status::ok();
}

Status Table::commitRecord() { return writeRecord(); }

Status Table::endHold() {
  if (!hold_) return Status::ok();
  XB_RETURN_IF_ERROR(writeRecord());
  XB_RETURN_IF_ERROR(flushRun());
  if (pending_.empty()) {
    hold_ = false;
    return flush();
  }
  // The memo texts first, at the end of the memo file, where no record of
  // the table as it stands points.
  if (memo_) XB_RETURN_IF_ERROR(memo_->sync());
  // Then the table with the held records, written beside it and renamed
  // over it: a stop at any instant leaves the table as it was or with all
  // of them, whichever reader looks (one that counts records or one that
  // reads up to the end-of-file mark).
  const size_t rl = hdr_.recordLength;
  const uint32_t n = uint32_t(pending_.size() / rl);
  std::string tmp;
  auto out = env_->createScratch(path_, &tmp);
  if (!out.isOk()) return out.status();
  std::unique_ptr<File> f = out.take();
  auto fail = [&](Status st) {
    f.reset();
    (void)env_->remove(tmp);
    return st.renamed(tmp, path_);
  };
  // The table as it is, then the held records and the mark, in blocks
  // (BlockWriter): the old records are read a block at a time straight
  // into the writer's block, the held ones written from memory.
  const uint64_t end = uint64_t(hdr_.headerLength) + uint64_t(written_) * rl;
  BlockWriter blocks(f.get(), 0);
  for (uint64_t at = 0; at < end && blocks.status().isOk();) {
    const size_t part =
        size_t(std::min<uint64_t>(end - at, BlockWriter::kBlock - at % BlockWriter::kBlock));
    Status st = file_->readExact(at, blocks.extend(part), part);
    if (!st.isOk()) return fail(st);
    at += part;
  }
  blocks.append(pending_.data(), pending_.size());
  const char eof = dbf::kEndOfFile;
  blocks.append(&eof, 1);
  Status st = blocks.finish();
  if (st.isOk()) st = writeFixedHeader(f.get(), written_ + n);
  if (!st.isOk()) return fail(st);
  XB_RETURN_IF_ERROR(env_->commitScratch(std::move(f), tmp, path_));
  auto re = env_->open(path_, OpenMode::ReadWrite);
  if (!re.isOk()) return re.status();
  replaceFile(re.take());
  markAtEnd_ = true;
  pending_.clear();
  written_ += n;
  hdr_.recordCount = written_;
  hold_ = false;
  headerStale_ = false;
  dropReadAhead();
  return Status::ok();
}

Status Table::sync() {
  if (!file_) return Status::ok();
  XB_RETURN_IF_ERROR(flush());
  if (memo_) XB_RETURN_IF_ERROR(memo_->sync());
  return file_->sync();
}

Status Table::flush() {
  if (!file_) return Status::ok();
  XB_RETURN_IF_ERROR(writeRecord());
  XB_RETURN_IF_ERROR(flushRun());
  if (memo_) XB_RETURN_IF_ERROR(memo_->flush());
  XB_RETURN_IF_ERROR(flushPending(true));
  if (headerStale_) XB_RETURN_IF_ERROR(writeHeader());
  return Status::ok();
}

Status Table::close() {
  if (!file_) return Status::ok();
  // A hold that was not ended (a failure on the way) leaves the table as
  // it was: the held records go.
  if (hold_) {
    Status s = flushRun();  // records changed in place and left are kept, as they were written
    if (s.isOk()) s = memo_ ? memo_->flush() : Status::ok();
    replaceFile(nullptr);
    memo_.reset();
    return s;
  }
  Status s = flush();
  replaceFile(nullptr);
  memo_.reset();
  return s;
}

Status Table::writeFixedHeader(File* f, uint32_t count) {
  std::string bytes;
  XB_RETURN_IF_ERROR(headerBytes(count, &bytes));
  return f->write(0, bytes.data(), bytes.size());
}

Status Table::headerBytes(uint32_t count, std::string* out) {
  // The header is copied as it stands: bytes this program does not use (the
  // reserved bytes of the fixed part and of the field descriptors, a
  // language driver, whatever a foreign writer put between the descriptors
  // and the records) are kept, since other readers rely on them. Only the
  // date and the record count change.
  std::string& bytes = *out;
  bytes.assign(hdr_.headerLength, '\0');
  XB_RETURN_IF_ERROR(file_->readExact(0, bytes.data(), bytes.size()));
  DbfHeader h = hdr_;
  int y, m, d;
  ymdFromDay(today_ ? today_ : systemToday(), y, m, d);
  h.year = y, h.month = m, h.day = d;
  h.recordCount = count;
  std::string fixed = dbf::encodeFixed(h);
  bytes.replace(0, 8, fixed, 0, 8);
  return Status::ok();
}

Status Table::pack(const std::function<Status()>& beforeReplace) {
  if (readOnly_) return Status::accessDenied(path_);
  XB_RETURN_IF_ERROR(flush());
  std::string tmp;
  auto out = env_->createScratch(path_, &tmp);
  if (!out.isOk()) return out.status();
  std::unique_ptr<File> f = out.take();
  auto fail = [&](Status s) {
    f.reset();
    (void)env_->remove(tmp);
    return s.renamed(tmp, path_);
  };
  const size_t rl = hdr_.recordLength;
  // The header (counting none yet) and the kept records, in blocks
  // (BlockWriter).
  std::string head;
  Status s = headerBytes(0, &head);
  if (!s.isOk()) return fail(s);
  BlockWriter blocks(f.get(), 0);
  blocks.append(head.data(), head.size());
  uint64_t inOff = hdr_.headerLength;
  uint32_t kept = 0;
  std::string in;
  uint32_t per = uint32_t(std::max<size_t>(1, (4 * kWindowBytes) / rl));
  for (uint32_t n = 1; n <= written_ && blocks.status().isOk(); n += per) {
    uint32_t cnt = std::min(per, written_ - n + 1);
    in.resize(size_t(cnt) * rl);
    s = file_->readExact(inOff, in.data(), in.size());
    if (!s.isOk()) return fail(s);
    inOff += in.size();
    for (uint32_t k = 0; k < cnt; ++k) {
      const char* r = in.data() + size_t(k) * rl;
      if (r[0] == dbf::kMarked) continue;
      std::memcpy(blocks.extend(rl), r, rl);
      ++kept;
    }
  }
  const char eof = dbf::kEndOfFile;
  blocks.append(&eof, 1);
  s = blocks.finish();
  // The count is written last, so the scratch file never counts records
  // that are not in it.
  if (s.isOk()) s = writeFixedHeader(f.get(), kept);
  if (s.isOk()) s = f->sync();
  if (s.isOk() && beforeReplace) s = beforeReplace();
  if (!s.isOk()) return fail(s);
  f.reset();
  XB_RETURN_IF_ERROR(env_->replaceWith(tmp, path_));
  auto re = env_->open(path_, OpenMode::ReadWrite);
  if (!re.isOk()) return re.status();
  replaceFile(re.take());
  markAtEnd_ = true;
  hdr_.recordCount = count_ = written_ = kept;
  windowCount_ = 0;
  lastLoaded_ = 0;
  dropPrefetch();
  dirty_ = false;
  headerStale_ = false;
  return go(1);
}

Status Table::zap(const std::function<Status()>& beforeReplace) {
  if (readOnly_) return Status::accessDenied(path_);
  XB_RETURN_IF_ERROR(flush());
  std::string tmp;
  {
    auto out = env_->createScratch(path_, &tmp);
    if (!out.isOk()) return out.status();
    std::unique_ptr<File> f = out.take();
    char eof = dbf::kEndOfFile;
    Status s = writeFixedHeader(f.get(), 0);
    if (s.isOk()) s = f->write(hdr_.headerLength, &eof, 1);
    if (s.isOk()) s = f->sync();
    if (s.isOk() && beforeReplace) s = beforeReplace();
    if (!s.isOk()) {
      f.reset();
      (void)env_->remove(tmp);
      return s.renamed(tmp, path_);
    }
  }
  XB_RETURN_IF_ERROR(env_->replaceWith(tmp, path_));
  auto re = env_->open(path_, OpenMode::ReadWrite);
  if (!re.isOk()) return re.status();
  replaceFile(re.take());
  markAtEnd_ = true;
  hdr_.recordCount = count_ = written_ = 0;
  windowCount_ = 0;
  lastLoaded_ = 0;
  dropPrefetch();
  dirty_ = false;
  headerStale_ = false;
  if (memo_) {
    // The table holds no records now, so the old memo file is no longer
    // referenced; replace it with an empty one the same way.
    std::string mp = memo_->path();
    std::string mtmp = env_->tempNameFor(mp);
    memo_.reset();
    auto m = Memo::create(env_, mtmp);
    if (!m.isOk()) return m.status().renamed(mtmp, mp);
    m.value().reset();
    XB_RETURN_IF_ERROR(env_->replaceWith(mtmp, mp));
    auto mo = Memo::open(env_, mp, false);
    if (!mo.isOk()) return mo.status();
    memo_ = mo.take();
  }
  return go(1);
}

// ---------------------------------------------------------------- companions

namespace {

std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string baseOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The first byte of a table header: bit 7 set means a memo file goes with it.
int versionByte(Env* env, const std::string& path) {
  auto f = env->open(path, OpenMode::Read);
  if (!f.isOk()) return -1;
  char head[dbf::kHeaderFixed];
  size_t got = 0;
  if (!f.value()->read(0, head, sizeof head, &got).isOk() || got < sizeof head) return -1;
  uint8_t v = uint8_t(head[0]);
  if (v != dbf::kVersionPlain && v != dbf::kVersionMemo) return -1;
  return v;
}

}  // namespace

bool Table::usesMemo(Env* env, const std::string& path) {
  return versionByte(env, path) == dbf::kVersionMemo;
}

std::string Table::sameBaseTable(Env* env, const std::string& path) {
  std::string dir = dirOf(path), name = nameOf(path);
  auto entries = env->list(dir.empty() ? "." : dir);
  if (!entries.isOk()) return {};
  for (const DirEntry& e : *entries) {
    if (e.isDir || e.isSpecial || iequals(e.name, name) || !iequals(baseOf(e.name), baseOf(name)))
      continue;
    if (versionByte(env, dir + e.name) >= 0) return e.name;
  }
  return {};
}

Status Table::checkCompanions(Env* env, const std::string& path, bool hasMemo) {
  std::string dir = dirOf(path), name = nameOf(path);
  auto entries = env->list(dir.empty() ? "." : dir);
  if (!entries.isOk()) return Status::ok();  // the create itself reports the folder
  std::string memo = nameOf(memoPathFor(path));
  for (const DirEntry& e : *entries) {
    if (e.isDir || e.isSpecial || iequals(e.name, name) || !iequals(baseOf(e.name), baseOf(name)))
      continue;
    if (!usesMemo(env, dir + e.name)) continue;
    std::string theirs = nameOf(memoPathFor(e.name));
    // The new table's memo file, or the new table itself, would replace the
    // memo file of that table.
    if ((hasMemo && iequals(theirs, memo)) || iequals(theirs, name))
      return Status::exists(env->resolve(dir + theirs), "memo file of " + e.name);
  }
  return Status::ok();
}

// ---------------------------------------------------------------- TablePair

TablePair::TablePair(Env* env, std::string target) : env_(env), target_(std::move(target)) {
  targetMemo_ = env_->resolve(Table::memoPathOf(target_));
  tmp_ = env_->tempNameFor(target_);
  appendMemo_ = Table::usesMemo(env_, target_) && env_->exists(targetMemo_);
}

TablePair::~TablePair() {
  if (done_) return;
  std::string memo = Table::memoPathOf(tmp_);
  t_.reset();
  (void)env_->remove(tmp_);
  if (env_->exists(memo)) (void)env_->remove(memo);
}

Status TablePair::named(const Status& s) const {
  if (s.isOk()) return s;  // called for every record of a copy
  return s.renamed(tmp_, target_).renamed(Table::memoPathOf(tmp_), targetMemo_);
}

Status TablePair::create(const std::vector<FieldDesc>& fields, DayNumber today) {
  bool memo = hasMemoField(fields);
  XB_RETURN_IF_ERROR(Table::checkCompanions(env_, target_, memo));
  if (memo && appendMemo_) {
    auto st = env_->stat(targetMemo_);
    if (st.isOk()) memoSizeBefore_ = st->size;
  }
  auto t =
      Table::create(env_, tmp_, fields, today, memo && appendMemo_ ? targetMemo_ : std::string());
  if (!t.isOk()) return named(t.status());
  t_ = t.take();
  return Status::ok();
}

Status TablePair::commit() {
  if (!t_) return Status::invalid("no table to commit", target_);
  Status s = t_->sync();
  Status c = t_->close();
  t_.reset();
  if (!s.isOk()) return named(s);
  if (!c.isOk()) return named(c);
  return moveIntoPlace();
}

Status TablePair::commitClosed() {
  // The work area that wrote the table closed it without asking the system
  // to write it out: do that before the rename makes it the table.
  for (const std::string& p : {tmp_, Table::memoPathOf(tmp_)}) {
    if (!env_->exists(p)) continue;
    auto f = env_->open(p, OpenMode::ReadWrite);
    Status s = f.isOk() ? f.value()->sync() : f.status();
    if (!s.isOk()) return named(s);
  }
  return moveIntoPlace();
}

Status TablePair::moveIntoPlace() {
  std::string memo = Table::memoPathOf(tmp_);
  if (!appendMemo_ && env_->exists(memo)) {
    // No table in the folder uses the memo file this one replaces.
    Status s = env_->replaceWith(memo, targetMemo_);
    if (!s.isOk()) return s;
  }
  // The one step that commits the new table.
  Status s = env_->replaceWith(tmp_, target_);
  if (!s.isOk()) return s;
  done_ = true;
  return Status::ok();
}

}  // namespace xbase
