#include "xbase/dbf/workarea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/env.h"

namespace xbase {

namespace {

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string trimBoth(std::string s) {
  s = trimRight(std::move(s));
  size_t i = s.find_first_not_of(" \t");
  return i == std::string::npos ? std::string() : s.substr(i);
}

bool hasExtension(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < name.size();
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.find('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

// Errors raised from a failed Status. Files that cannot be opened or created
// are open errors with their DOS code; damage and write failures are
// database errors.
Error toError(const Status& s, const char* op, const std::string& file) {
  std::string name = s.file().empty() ? file : s.file();
  std::vector<Value> operands{Value::chr(name)};
  switch (s.code()) {
    case Status::Code::NotFound:
    case Status::Code::PathNotFound:
    case Status::Code::AccessDenied:
    case Status::Code::Exists:
      return Error(ErrorClass::Open, "open error", op, operands, s.dosCode());
    case Status::Code::Corruption: {
      bool index = false;
      std::string u = upper(name);
      for (const char* ext : {".NTX", ".NDF"})
        if (u.size() >= 4 && u.compare(u.size() - 4, 4, ext) == 0) index = true;
      if (u.size() >= 4 && u.compare(u.size() - 4, 4, ".DBT") == 0)
        return Error(ErrorClass::Db, "memo file corrupted", op, operands, 0);
      return Error(ErrorClass::Db, index ? "index file corrupted" : "corruption detected", op, operands, 0);
    }
    case Status::Code::NoSpace:
    case Status::Code::IOError:
      return Error(ErrorClass::Db, "write error", op, operands, s.dosCode());
    case Status::Code::Invalid:
      return Error(ErrorClass::Db, s.message(), op, operands, 0);
    case Status::Code::Ok:
      break;
  }
  return Error(ErrorClass::Db, s.message(), op, operands, 0);
}

}  // namespace

// While keys and conditions of an area are evaluated, that area is the
// selected one, so unqualified field names in the expression refer to it.
class SelectScope {
 public:
  SelectScope(WorkAreas* w, int n) : w_(w), saved_(w->selected_) { w_->selected_ = n; }
  ~SelectScope() { w_->selected_ = saved_; }

 private:
  WorkAreas* w_;
  int saved_;
};

// ---------------------------------------------------------------- WorkArea

WorkArea::WorkArea(WorkAreas* owner, int number) : owner_(owner), number_(number) {}
WorkArea::~WorkArea() {
  try {
    closeTable();
  } catch (...) {
  }
}

std::string WorkArea::fileName() const { return table_ ? table_->path() : std::string(); }

void WorkArea::requireTable(const char* op) const {
  if (!table_) throw Error(ErrorClass::Db, "database required", op);
}

void WorkArea::raise(const Status& s, const char* op) const {
  if (s.isOk()) return;
  Error e = toError(s, op, fileName());
  if (e.cls == ErrorClass::Open || e.dosCode) owner_->reportFileError(e.dosCode);
  throw e;
}

int WorkArea::fieldCount() const { return table_ ? table_->fieldCount() : 0; }

const FieldDesc& WorkArea::field(int i) const {
  static const FieldDesc none;
  if (!table_ || i < 0 || i >= table_->fieldCount()) return none;
  return table_->fields()[size_t(i)];
}

int WorkArea::fieldIndex(std::string_view name) const { return table_ ? table_->fieldIndex(name) : -1; }

std::vector<FieldDesc> WorkArea::structure() const { return table_ ? table_->fields() : std::vector<FieldDesc>(); }
int WorkArea::recSize() const { return table_ ? table_->recordLength() : 0; }
int WorkArea::headerSize() const { return table_ ? table_->headerLength() : 0; }
DayNumber WorkArea::lastUpdate() const { return table_ ? table_->lastUpdate() : 0; }

Value WorkArea::get(int i) const {
  requireTable("FIELD");
  if (i >= 0 && i < table_->fieldCount() && table_->fields()[size_t(i)].type != 'M') {
    // The common case straight from the record bytes.
    raise(table_->load(), "FIELD");
    return dbf::decodeField(table_->fields()[size_t(i)], table_->raw(i));
  }
  auto v = table_->get(i);
  if (!v.isOk()) raise(v.status(), "FIELD");
  return v.take();
}

Value WorkArea::get(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) throw Error(ErrorClass::Undef, "variable does not exist", "FIELD", {Value::chr(std::string(name))});
  return get(i);
}

void WorkArea::put(std::string_view name, const Value& v) {
  int i = fieldIndex(name);
  if (i < 0) throw Error(ErrorClass::Undef, "variable does not exist", "REPLACE", {Value::chr(std::string(name))});
  put(i, v);
}

void WorkArea::put(int i, const Value& v) {
  requireTable("REPLACE");
  if (table_->atPhantom()) return;
  if (!keysLoaded_ && !isNew_ && !indexes_.empty()) {
    for (size_t k = 0; k < indexes_.size(); ++k) indexes_[k].keyAtLoad = keyFor(k);
    keysLoaded_ = true;
  }
  Status s = table_->put(i, v);
  if (!s.isOk()) {
    if (s.code() == Status::Code::Invalid && s.message() == "field numeric overflow")
      throw Error(ErrorClass::Db, "field numeric overflow", "REPLACE", {v});
    if (s.code() == Status::Code::Invalid && s.message() == "data type mismatch")
      throw Error(ErrorClass::Misc, "data type mismatch", "REPLACE", {v});
    raise(s, "REPLACE");
  }
}

uint32_t WorkArea::recno() const { return table_ ? table_->recno() : 0; }
uint32_t WorkArea::lastrec() const { return table_ ? table_->recordCount() : 0; }
bool WorkArea::deleted() const { return table_ && !table_->atPhantom() && table_->deleted(); }

std::string WorkArea::keyFor(size_t i) {
  OpenIndex& oi = indexes_[i];
  SelectScope scope(owner_, number_);
  Value v = oi.key();
  return ntx::encodeKey(v, oi.index->keySize(), oi.index->keyDecimals());
}

// Writes the current record; the indexes follow a changed key.
void WorkArea::commit() {
  if (!table_) return;
  if (!table_->dirty()) {
    isNew_ = false;
    keysLoaded_ = false;
    return;
  }
  if (table_->dirty() && !indexes_.empty() && !table_->atPhantom() && (isNew_ || keysLoaded_)) {
    uint32_t r = table_->recno();
    for (size_t k = 0; k < indexes_.size(); ++k) {
      std::string now = keyFor(k);
      Index* ix = indexes_[k].index.get();
      if (isNew_) {
        raise(ix->insert(now, r), "APPEND");
      } else if (now != indexes_[k].keyAtLoad) {
        raise(ix->remove(indexes_[k].keyAtLoad, r), "REPLACE");
        raise(ix->insert(now, r), "REPLACE");
      }
    }
  }
  isNew_ = false;
  keysLoaded_ = false;
  raise(table_->commitRecord(), "WRITE");
}

// Every way of moving commits the current record first; load only moves.
void WorkArea::load(uint32_t n, bool scanning) {
  // Records read ahead serve only the scan they were read for: any other
  // movement reads the file afresh, so a change written through another
  // area open on the same file is seen.
  if (!scanning) table_->dropReadAhead();
  if (table_->dirty()) commit();
  Status s = table_->go(n);
  keysLoaded_ = false;
  isNew_ = false;
  raise(s, "GOTO");
}

void WorkArea::setPosition(uint32_t n, bool scanning) {
  load(n, scanning);
  eof_ = table_->atPhantom();
}

bool WorkArea::visible() const {
  if (!table_ || table_->atPhantom()) return true;
  return !(owner_->sets().deleted && table_->deleted());
}

Index* WorkArea::controlling() const {
  if (order_ <= 0 || order_ > int(indexes_.size())) return nullptr;
  return indexes_[size_t(order_ - 1)].index.get();
}

// Puts the controlling index's cursor on the current record.
void WorkArea::positionIndexOn(uint32_t r) {
  Index* ix = controlling();
  if (!ix || (ix->valid() && ix->recno() == r)) return;
  std::string k = keyFor(size_t(order_ - 1));
  Status s = ix->find(k, r);
  if (s.isNotFound()) {
    // The record is not in the index (a unique index, or a file built
    // elsewhere): continue from the place its key would take.
    s = ix->seek(k, r);
  }
  raise(s, "SKIP");
}

// One step in index order; false at either end.
bool WorkArea::stepIndex(int dir) {
  Index* ix = controlling();
  uint32_t r = table_->recno();
  positionIndexOn(r);
  if (!ix->valid()) {
    if (dir > 0) return false;
    raise(ix->last(), "SKIP");
  } else if (ix->recno() != r && dir > 0) {
    // Positioned on the next key already (record missing from the index).
  } else {
    raise(dir > 0 ? ix->next() : ix->prev(), "SKIP");
  }
  if (!ix->valid()) return false;
  if (dir > 0) readAhead(ix, r);
  load(ix->recno(), dir > 0);
  return true;
}

// A scan in index order reads its records in batches sorted by record
// number (see Table::prefetch). The batch grows while the scan goes on from
// the end of one batch into the next and falls back to a single record after
// any other movement, so a SEEK followed by a few SKIPs reads no more than
// it needs.
void WorkArea::readAhead(Index* ix, uint32_t from) {
  uint32_t to = ix->recno();
  if (table_->prefetched(to)) return;
  size_t batch = (pfLast_ != 0 && from == pfLast_) ? std::min(pfBatch_ * 8, table_->prefetchLimit()) : 1;
  pfBatch_ = batch;
  pfLast_ = to;
  if (batch <= 1) return;
  std::vector<uint32_t> ahead;
  raise(ix->peekAhead(batch - 1, &ahead), "SKIP");
  if (!ahead.empty()) pfLast_ = ahead.back();
  ahead.push_back(to);
  // A record that cannot be read ahead is read (and its error reported)
  // when the scan reaches it, if it does.
  (void)table_->prefetch(std::move(ahead));
}

void WorkArea::goTop() {
  requireTable("GOTO");
  commit();
  bof_ = false;
  if (Index* ix = controlling()) {
    raise(ix->first(), "GOTO");
    setPosition(ix->valid() ? ix->recno() : lastrec() + 1);
  } else {
    setPosition(1);
  }
  skipHidden(1);
  if (eof_) bof_ = true;
}

void WorkArea::goBottom() {
  requireTable("GOTO");
  commit();
  bof_ = false;
  if (Index* ix = controlling()) {
    raise(ix->last(), "GOTO");
    setPosition(ix->valid() ? ix->recno() : lastrec() + 1);
  } else {
    setPosition(lastrec() == 0 ? 1 : lastrec());
  }
  skipHidden(-1);
  if (eof_) bof_ = true;
}

void WorkArea::go(uint32_t n) {
  requireTable("GOTO");
  bof_ = false;
  setPosition(n == 0 ? lastrec() + 1 : n);
}

// After a move, passes over the records SET DELETED hides, in direction dir.
void WorkArea::skipHidden(int dir) {
  while (!eof_ && !visible()) {
    bool moved;
    if (controlling()) {
      moved = stepIndex(dir);
    } else {
      uint32_t r = table_->recno();
      moved = dir > 0 ? true : r > 1;
      if (moved) load(dir > 0 ? r + 1 : r - 1, true);
    }
    if (!moved || table_->atPhantom()) {
      if (dir > 0 || !moved) {
        if (dir > 0) {
          setPosition(lastrec() + 1);
        } else {
          // Nothing visible before: BOF on the first visible record.
          bof_ = true;
          goTopVisibleFromStart();
          return;
        }
      }
    }
    eof_ = table_->atPhantom();
  }
}

void WorkArea::goTopVisibleFromStart() {
  // Like GO TOP, without touching bof_ afterwards.
  if (Index* ix = controlling()) {
    raise(ix->first(), "GOTO");
    setPosition(ix->valid() ? ix->recno() : lastrec() + 1);
  } else {
    setPosition(1);
  }
  while (!eof_ && !visible()) {
    if (controlling()) {
      if (!stepIndex(1)) setPosition(lastrec() + 1);
    } else {
      load(table_->recno() + 1, true);
    }
    eof_ = table_->atPhantom();
  }
}

void WorkArea::skip(long n) {
  requireTable("SKIP");
  commit();
  bof_ = false;
  if (n == 0) {
    // SKIP 0 rereads the current record.
    setPosition(table_->recno());
    return;
  }
  if (!controlling() && !owner_->sets().deleted && !eof_) {
    // Natural order with nothing hidden: the target is a sum.
    int64_t target = int64_t(table_->recno()) + n;
    if (target < 1) {
      setPosition(1);
      bof_ = true;
    } else {
      setPosition(target > int64_t(lastrec()) ? lastrec() + 1 : uint32_t(target), true);
    }
    return;
  }
  int dir = n > 0 ? 1 : -1;
  long steps = n > 0 ? n : -n;
  for (long k = 0; k < steps; ++k) {
    if (dir > 0 && eof_) break;
    if (dir < 0 && eof_) {
      // Back from the end lands on the last record.
      goBottom();
      if (eof_) {
        bof_ = true;
        return;
      }
      continue;
    }
    uint32_t from = table_->recno();
    bool moved;
    do {
      if (controlling()) {
        moved = stepIndex(dir);
        if (!moved && dir > 0) setPosition(lastrec() + 1);
      } else {
        uint32_t r = table_->recno();
        moved = dir > 0 || r > 1;
        if (moved) load(dir > 0 ? r + 1 : r - 1, true);
      }
      eof_ = table_->atPhantom();
    } while (moved && !eof_ && !visible());
    if (!moved && dir < 0) {
      // Past the top: BOF, on the first record.
      setPosition(from);
      bof_ = true;
      if (!visible()) goTopVisibleFromStart();
      return;
    }
    if (dir > 0 && eof_) break;
    if (dir < 0 && !visible()) {
      setPosition(from);
      bof_ = true;
      return;
    }
  }
}

void WorkArea::appendBlank() {
  requireTable("APPEND");
  commit();
  raise(table_->appendBlank(), "APPEND");
  isNew_ = true;
  keysLoaded_ = false;
  eof_ = bof_ = false;
}

void WorkArea::deleteRecord() {
  requireTable("DELETE");
  raise(table_->setDeleted(true), "DELETE");
}

void WorkArea::recall() {
  requireTable("RECALL");
  raise(table_->setDeleted(false), "RECALL");
}

void WorkArea::flush() {
  if (!table_) return;
  commit();
  raise(table_->flush(), "WRITE");
  for (auto& oi : indexes_) raise(oi.index->flush(), "WRITE");
}

void WorkArea::rebuildIndexes(bool recordsMoved) {
  for (size_t k = 0; k < indexes_.size(); ++k) {
    OpenIndex& oi = indexes_[k];
    ntx::IndexHeader h = oi.index->header();
    std::string path = oi.index->path();
    Index::KeyList keys(h.keySize);
    uint32_t n = lastrec();
    keys.bytes.reserve(size_t(n) * h.keySize);
    keys.recnos.reserve(n);
    for (uint32_t r = 1; r <= n; ++r) {
      raise(table_->go(r), "INDEX");
      keys.add(keyFor(k), r);
    }
    raise(oi.index->flush(), "INDEX");
    // The new file is built beside the old one and replaces it at the end.
    std::unique_ptr<Index> old = std::move(oi.index);
    if (recordsMoved) old.reset();
    auto built = Index::build(owner_->env(), path, h, std::move(keys));
    if (!built.isOk() && !recordsMoved) {
      // REINDEX: the old file is untouched and still describes the records.
      oi.index = std::move(old);
      raise(built.status(), "INDEX");
    }
    if (!built.isOk()) {
      // The old file describes records that moved: remove it rather than
      // leave an index that points at the wrong records, and close it.
      (void)owner_->env()->remove(path);
      indexes_.erase(indexes_.begin() + long(k));
      if (order_ > int(indexes_.size())) order_ = indexes_.empty() ? 0 : 1;
      raise(built.status(), "INDEX");
    }
    oi.index = built.take();
  }
}

void WorkArea::pack() {
  requireTable("PACK");
  commit();
  raise(table_->pack(), "PACK");
  rebuildIndexes(true);
  goTop();
}

void WorkArea::zap() {
  requireTable("ZAP");
  commit();
  raise(table_->zap(), "ZAP");
  for (auto& oi : indexes_) raise(oi.index->clear(), "ZAP");
  goTop();
}

// ---------------------------------------------------------------- indexes

std::string WorkArea::resolveNew(const std::string& file, const char* ext) const {
  std::string name = trimBoth(file);
  if (name.empty() || name.back() == '/' || name.back() == '\\') {
    owner_->reportFileError(2);
    throw Error(ErrorClass::Open, "open error", "CREATE", {Value::chr(name + ext)}, 2);
  }
  if (!hasExtension(name)) name += ext;
  // An existing file of that name (in any case) is replaced under its own name.
  return owner_->env()->resolve(name);
}

std::string WorkArea::resolveExisting(const std::string& file, const char* ext, const char* op) const {
  std::string name = trimBoth(file);
  if (!hasExtension(name)) name += ext;
  std::string path = owner_->env()->resolve(name);
  auto st = owner_->env()->stat(path);
  if (!st.isOk()) {
    owner_->reportFileError(st.status().dosCode());
    throw toError(st.status(), op, path);
  }
  if (st->isDir) {
    owner_->reportFileError(5);
    throw Error(ErrorClass::Open, "open error", op, {Value::chr(path)}, 5);
  }
  return path;
}

void WorkArea::indexOn(const std::string& keyText, const KeyFn& key, const std::string& file, bool unique) {
  requireTable("INDEX");
  commit();
  std::string path = resolveNew(file, kIndexExt);
  uint32_t n = lastrec();
  // The key's kind and size come from its value on the first record (the
  // blank phantom record of an empty table).
  raise(table_->go(n ? 1 : n + 1), "INDEX");
  Value first;
  {
    SelectScope scope(owner_, number_);
    first = key();
  }
  int size = ntx::keySizeFor(first);
  if (size == 0) throw Error(ErrorClass::Db, "invalid index key", "INDEX", {Value::chr(keyText)});
  int dec = ntx::keyDecimalsFor(first);
  ntx::IndexHeader h = ntx::makeHeader(keyText, size, dec, unique);
  Index::KeyList keys(size);
  keys.bytes.reserve(size_t(n) * size_t(size));
  keys.recnos.reserve(n);
  for (uint32_t r = 1; r <= n; ++r) {
    raise(table_->go(r), "INDEX");
    Value v;
    {
      SelectScope scope(owner_, number_);
      v = key();
    }
    keys.add(ntx::encodeKey(v, size, dec), r);
  }
  closeIndexes();
  auto built = Index::build(owner_->env(), path, h, std::move(keys));
  if (!built.isOk()) raise(built.status(), "INDEX");
  OpenIndex oi;
  oi.index = built.take();
  oi.key = key;
  oi.type = first.typeLetter();
  indexes_.push_back(std::move(oi));
  order_ = 1;
  goTop();
}

void WorkArea::closeIndexes() {
  if (!table_) return;
  commit();
  for (auto& oi : indexes_) (void)oi.index->flush();
  indexes_.clear();
  order_ = 0;
}

void WorkArea::setIndex(const std::vector<std::string>& files) {
  requireTable("SET INDEX");
  closeIndexes();
  std::vector<OpenIndex> opened;
  for (const std::string& f : files) {
    if (trimBoth(f).empty()) continue;
    if (opened.size() >= 15) break;
    std::string path = resolveExisting(f, kIndexExt, "SET INDEX");
    auto ix = Index::open(owner_->env(), path);
    if (!ix.isOk()) raise(ix.status(), "SET INDEX");
    OpenIndex oi;
    oi.index = ix.take();
    const KeyCompiler& compile = owner_->keyCompiler();
    if (!compile) throw Error(ErrorClass::Misc, "no key compiler", "SET INDEX", {Value::chr(path)});
    oi.key = compile(oi.index->keyText());
    if (!oi.key) throw Error(ErrorClass::Db, "index file corrupted", "SET INDEX", {Value::chr(path)});
    Value v;
    {
      SelectScope scope(owner_, number_);
      v = oi.key();
    }
    if (ntx::keySizeFor(v) == 0) throw Error(ErrorClass::Db, "index file corrupted", "SET INDEX", {Value::chr(path)});
    oi.type = v.typeLetter();
    opened.push_back(std::move(oi));
  }
  indexes_ = std::move(opened);
  order_ = indexes_.empty() ? 0 : 1;
  goTop();
}

void WorkArea::setOrder(int n) {
  if (!table_ || n < 0 || n > int(indexes_.size())) return;
  commit();
  order_ = n;
}

std::string WorkArea::indexKey(int n) const {
  if (n == 0) n = order_;
  if (n <= 0 || n > int(indexes_.size())) return {};
  return indexes_[size_t(n - 1)].index->keyText();
}

std::string WorkArea::indexFile(int n) const {
  if (n <= 0 || n > int(indexes_.size())) return {};
  return indexes_[size_t(n - 1)].index->path();
}

void WorkArea::reindex() {
  requireTable("REINDEX");
  commit();
  rebuildIndexes(false);
  goTop();
}

bool WorkArea::seek(const Value& v) { return seek(v, owner_->sets().softseek); }

bool WorkArea::seek(const Value& v, bool softseek) {
  requireTable("SEEK");
  commit();
  Index* ix = controlling();
  if (!ix) throw Error(ErrorClass::Db, "index required", "SEEK");
  bof_ = false;
  const OpenIndex& oi = indexes_[size_t(order_ - 1)];
  char want = oi.type == 'M' ? 'C' : oi.type;
  char have = v.typeLetter() == 'M' ? 'C' : v.typeLetter();
  std::string key;
  bool prefix = false;
  if (have != want) {
    found_ = false;
    setPosition(lastrec() + 1);
    return false;
  }
  if (have == 'C') {
    key = v.str().substr(0, size_t(ix->keySize()));
    prefix = true;
  } else {
    key = ntx::encodeKey(v, ix->keySize(), ix->keyDecimals());
  }
  raise(ix->seek(key, 0), "SEEK");
  // Pass over entries SET DELETED hides.
  while (ix->valid()) {
    setPosition(ix->recno());
    if (visible()) break;
    raise(ix->next(), "SEEK");
  }
  if (!ix->valid()) {
    found_ = false;
    setPosition(lastrec() + 1);
    return false;
  }
  std::string k = ix->key();
  found_ = prefix ? k.compare(0, key.size(), key) == 0 : k == key;
  if (!found_ && !softseek) setPosition(lastrec() + 1);
  return found_;
}

// ---------------------------------------------------------------- loops

void WorkArea::locate(const CondFn& cond) {
  requireTable("LOCATE");
  locateCond_ = cond;
  goTop();
  found_ = false;
  while (!eof_) {
    bool ok;
    {
      SelectScope scope(owner_, number_);
      ok = !cond || cond();
    }
    if (ok) {
      found_ = true;
      return;
    }
    skip(1);
  }
}

bool WorkArea::continueLocate() {
  requireTable("CONTINUE");
  found_ = false;
  if (!locateCond_) return false;
  if (eof_) return false;
  skip(1);
  while (!eof_) {
    bool ok;
    {
      SelectScope scope(owner_, number_);
      ok = locateCond_();
    }
    if (ok) {
      found_ = true;
      return true;
    }
    skip(1);
  }
  return false;
}

long WorkArea::count(const CondFn& cond) {
  requireTable("COUNT");
  long n = 0;
  for (goTop(); !eof_; skip(1)) {
    SelectScope scope(owner_, number_);
    if (!cond || cond()) ++n;
  }
  return n;
}

std::vector<double> WorkArea::sum(const std::vector<KeyFn>& exprs, const CondFn& cond) {
  requireTable("SUM");
  std::vector<double> totals(exprs.size(), 0.0);
  for (goTop(); !eof_; skip(1)) {
    SelectScope scope(owner_, number_);
    if (cond && !cond()) continue;
    for (size_t k = 0; k < exprs.size(); ++k) {
      Value v = exprs[k]();
      if (!v.isNum()) throw Error(ErrorClass::Expr, "data type mismatch", "SUM", {v});
      totals[k] += v.num();
    }
  }
  return totals;
}

long WorkArea::deleteAll(const CondFn& cond) {
  requireTable("DELETE");
  long n = 0;
  table_->setBatch(true);
  try {
    for (goTop(); !eof_; skip(1)) {
      bool ok;
      {
        SelectScope scope(owner_, number_);
        ok = !cond || cond();
      }
      if (ok && !table_->deleted()) {
        deleteRecord();
        ++n;
      }
    }
  } catch (...) {
    table_->setBatch(false);
    throw;
  }
  table_->setBatch(false);
  flush();
  return n;
}

long WorkArea::recallAll(const CondFn& cond) {
  requireTable("RECALL");
  long n = 0;
  // RECALL must see the marked records even with SET DELETED ON.
  for (goTop(); !eof_; skip(1)) {
    bool ok;
    {
      SelectScope scope(owner_, number_);
      ok = !cond || cond();
    }
    if (ok && table_->deleted()) {
      recall();
      ++n;
    }
  }
  flush();
  return n;
}

namespace {

// A new table written under a scratch name and renamed into place at the end,
// so a failure leaves whatever file was there before.
struct ScratchTable {
  Env* env;
  std::string finalPath, tmpPath;
  std::unique_ptr<Table> t;
  ~ScratchTable() {
    if (t) {
      std::string memo = t->hasMemo() ? t->memoPath() : std::string();
      t.reset();
      (void)env->remove(tmpPath);
      if (!memo.empty()) (void)env->remove(memo);
    }
  }
  std::string finalMemo() const {
    size_t dot = finalPath.rfind('.');
    size_t slash = finalPath.rfind('/');
    std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? finalPath.substr(0, dot) : finalPath;
    std::string ext = finalPath.substr(base.size());
    bool lower = ext.size() > 1 && std::none_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return env->resolve(base + (lower ? ".dbt" : ".DBT"));
  }
  // A failure on the scratch files is told under the names they stand for.
  Status named(const Status& s) const {
    return s.renamed(tmpPath, finalPath).renamed(Table::memoPathOf(tmpPath), finalMemo());
  }
  Status finish() {
    bool memo = t->hasMemo();
    std::string tmpMemo = t->memoPath();
    Status c = t->close();
    if (!c.isOk()) return named(c);
    t.reset();
    if (memo) {
      std::string to = finalMemo();
      Status s = env->replaceWith(tmpMemo, to);
      if (!s.isOk()) {
        (void)env->remove(tmpPath);
        return s;
      }
    }
    return env->replaceWith(tmpPath, finalPath);
  }
};

}  // namespace

long WorkArea::copyTo(const std::string& file, const CondFn& cond, const std::vector<std::string>& fields) {
  requireTable("COPY");
  commit();
  std::string path = resolveNew(file, kTableExt);
  if (path == table_->path()) throw Error(ErrorClass::Open, "open error", "COPY", {Value::chr(path)}, 5);
  std::vector<int> src;
  std::vector<FieldDesc> desc;
  if (fields.empty()) {
    for (int i = 0; i < fieldCount(); ++i) src.push_back(i);
  } else {
    for (const std::string& f : fields) {
      int i = fieldIndex(trimBoth(f));
      if (i < 0) throw Error(ErrorClass::Undef, "variable does not exist", "COPY", {Value::chr(f)});
      src.push_back(i);
    }
  }
  for (int i : src) desc.push_back(field(i));
  Env* env = owner_->env();
  ScratchTable out{env, path, env->tempNameFor(path), nullptr};
  auto t = Table::create(env, out.tmpPath, desc, owner_->today());
  if (!t.isOk()) raise(out.named(t.status()), "COPY");
  out.t = t.take();
  out.t->setBatch(true);
  long n = 0;
  std::string rec;
  for (goTop(); !eof_; skip(1)) {
    {
      SelectScope scope(owner_, number_);
      if (cond && !cond()) continue;
    }
    raise(table_->load(), "COPY");
    raise(out.named(out.t->appendBlank()), "COPY");
    rec.assign(1, table_->deleted() ? dbf::kMarked : dbf::kLive);
    for (int i : src) rec.append(table_->raw(i));
    raise(out.named(out.t->setRecordBytes(rec)), "COPY");
    for (size_t k = 0; k < src.size(); ++k) {
      if (desc[k].type != 'M') continue;
      auto text = table_->memoText(src[k]);
      if (!text.isOk()) raise(text.status(), "COPY");
      raise(out.named(out.t->put(int(k), Value::memo(text.take()))), "COPY");
    }
    ++n;
  }
  raise(out.finish(), "COPY");
  return n;
}

long WorkArea::copyToSdf(const std::string& file, const CondFn& cond) {
  requireTable("COPY");
  commit();
  std::string name = trimBoth(file);
  if (!hasExtension(name)) name += ".TXT";
  std::string path = owner_->env()->resolve(name);
  Env* env = owner_->env();
  std::string tmp;
  auto f = env->createScratch(path, &tmp);
  if (!f.isOk()) raise(f.status(), "COPY");
  std::unique_ptr<File> out = f.take();
  std::string buf;
  uint64_t at = 0;
  long n = 0;
  auto fail = [&](const Status& s) {
    out.reset();
    (void)env->remove(tmp);
    raise(s.renamed(tmp, path), "COPY");
  };
  for (goTop(); !eof_; skip(1)) {
    {
      SelectScope scope(owner_, number_);
      if (cond && !cond()) continue;
    }
    raise(table_->load(), "COPY");
    for (int i = 0; i < fieldCount(); ++i)
      if (field(i).type != 'M') buf.append(table_->raw(i));
    buf += "\r\n";
    ++n;
    if (buf.size() > 256 * 1024) {
      Status s = out->write(at, buf.data(), buf.size());
      if (!s.isOk()) fail(s);
      at += buf.size();
      buf.clear();
    }
  }
  buf.push_back(0x1A);
  Status s = out->write(at, buf.data(), buf.size());
  if (!s.isOk()) fail(s);
  out.reset();
  raise(env->replaceWith(tmp, path), "COPY");
  return n;
}

void WorkArea::copyStructure(const std::string& file, const std::vector<std::string>& fields) {
  requireTable("COPY");
  std::vector<FieldDesc> desc;
  if (fields.empty()) {
    desc = structure();
  } else {
    for (const std::string& f : fields) {
      int i = fieldIndex(trimBoth(f));
      if (i < 0) throw Error(ErrorClass::Undef, "variable does not exist", "COPY", {Value::chr(f)});
      desc.push_back(field(i));
    }
  }
  owner_->create(file, desc);
}

void WorkArea::copyStructureExtended(const std::string& file) {
  requireTable("COPY");
  std::vector<FieldDesc> desc = structure();
  std::string path = resolveNew(file, kTableExt);
  Env* env = owner_->env();
  ScratchTable out{env, path, env->tempNameFor(path), nullptr};
  std::vector<FieldDesc> ext = {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0},
                                {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}};
  auto t = Table::create(env, out.tmpPath, ext, owner_->today());
  if (!t.isOk()) raise(out.named(t.status()), "COPY");
  out.t = t.take();
  for (const FieldDesc& f : desc) {
    raise(out.named(out.t->appendBlank()), "COPY");
    int len = f.width, dec = f.decimals;
    if (f.type == 'C' && f.width > 255) {
      // Wide character fields keep the high byte of the width in FIELD_DEC.
      len = f.width % 256;
      dec = f.width / 256;
    }
    raise(out.named(out.t->put(0, Value::chr(f.name))), "COPY");
    raise(out.named(out.t->put(1, Value::chr(std::string(1, f.type)))), "COPY");
    raise(out.named(out.t->put(2, Value::num(len, 3, 0))), "COPY");
    raise(out.named(out.t->put(3, Value::num(dec, 3, 0))), "COPY");
  }
  raise(out.finish(), "COPY");
}

namespace {

// A value converted to the kind a target field stores.
Value convertFor(const FieldDesc& to, const FieldDesc& from, const Value& v, std::string_view raw) {
  if (to.type == 'M' || to.type == 'C') {
    if (v.isText()) return to.type == 'M' ? Value::memo(v.str()) : Value::chr(v.str());
    std::string s(raw);
    if (from.type == 'N') s = trimBoth(s);
    return Value::chr(s);
  }
  switch (to.type) {
    case 'N':
      if (v.isNum()) return v;
      if (v.isText()) return Value::num(std::strtod(trimBoth(v.str()).c_str(), nullptr), to.width, to.decimals);
      if (v.isLogic()) return Value::num(0, to.width, to.decimals);
      return Value::num(0, to.width, to.decimals);
    case 'D':
      if (v.isDate()) return v;
      if (v.isText()) return dbf::decodeField(to, std::string_view(v.str()).substr(0, 8));
      return Value::date(0);
    case 'L':
      if (v.isLogic()) return v;
      if (v.isText()) return dbf::decodeField(to, v.str());
      return Value::logic(false);
  }
  return v;
}

}  // namespace

long WorkArea::appendFrom(const std::string& file, const CondFn& cond) {
  requireTable("APPEND");
  // The source may be open in another area with changes not yet written.
  owner_->flushAll();
  std::string path = resolveExisting(file, kTableExt, "APPEND");
  if (path == table_->path()) throw Error(ErrorClass::Open, "open error", "APPEND", {Value::chr(path)}, 5);
  auto st = Table::open(owner_->env(), path, true);
  if (!st.isOk()) raise(st.status(), "APPEND");
  std::unique_ptr<Table> src = st.take();
  // Target field -> source field, by name.
  std::vector<int> map(size_t(fieldCount()), -1);
  for (int i = 0; i < fieldCount(); ++i) map[size_t(i)] = src->fieldIndex(field(i).name);
  long n = 0;
  table_->setBatch(true);
  auto done = [&]() {
    table_->setBatch(false);
    flush();
  };
  try {
    for (uint32_t r = 1; r <= src->recordCount(); ++r) {
      raise(src->go(r), "APPEND");
      raise(src->load(), "APPEND");
      if (owner_->sets().deleted && src->deleted()) continue;
      appendBlank();
      for (int pass = 0; pass < 2; ++pass) {
        // Memo texts are written after the condition held, so a record that
        // is taken back leaves nothing in the memo file.
        for (int i = 0; i < fieldCount(); ++i) {
          int s = map[size_t(i)];
          if (s < 0) continue;
          const FieldDesc& to = field(i);
          if ((to.type == 'M') != (pass == 1)) continue;
          const FieldDesc& from = src->fields()[size_t(s)];
          auto v = src->get(s);
          if (!v.isOk()) raise(v.status(), "APPEND");
          try {
            put(i, convertFor(to, from, *v, src->raw(s)));
          } catch (const Error& e) {
            // A number too wide for the target field stays blank, as in
            // APPEND FROM SDF: one value must not stop the whole append
            // half way (the source keeps it).
            if (e.description != "field numeric overflow") throw;
          }
        }
        if (pass == 0) {
          if (src->deleted()) deleteRecord();
          bool ok = true;
          if (cond) {
            SelectScope scope(owner_, number_);
            ok = cond();
          }
          if (!ok) {
            table_->discardAppend();
            isNew_ = false;
            break;
          }
          if (pass == 0) ++n;
        }
      }
    }
  } catch (...) {
    table_->setBatch(false);
    throw;
  }
  done();
  eof_ = table_->atPhantom();
  return n;
}

long WorkArea::appendFromSdf(const std::string& file, const CondFn& cond) {
  requireTable("APPEND");
  commit();
  std::string name = trimBoth(file);
  if (!hasExtension(name)) name += ".TXT";
  std::string path = resolveExisting(name, ".TXT", "APPEND");
  auto f = owner_->env()->open(path, OpenMode::Read);
  if (!f.isOk()) raise(f.status(), "APPEND");
  std::unique_ptr<File> in = f.take();
  long n = 0;
  std::vector<int> widths;
  size_t lineMax = 0;
  for (int i = 0; i < fieldCount(); ++i) {
    widths.push_back(field(i).type == 'M' ? 0 : field(i).width);
    lineMax += size_t(widths.back());
  }
  std::string line;
  bool ended = false, any = false, afterCr = false;
  auto emit = [&]() {
    appendBlank();
    size_t pos = 0;
    for (int i = 0; i < fieldCount(); ++i) {
      const FieldDesc& fd = field(i);
      if (fd.type == 'M') continue;
      std::string part = pos < line.size() ? line.substr(pos, size_t(widths[size_t(i)])) : std::string();
      pos += size_t(widths[size_t(i)]);
      part.resize(size_t(fd.width), ' ');
      Value v;
      switch (fd.type) {
        case 'C': v = Value::chr(part); break;
        case 'N': v = Value::num(std::strtod(trimBoth(part).c_str(), nullptr), fd.width, fd.decimals); break;
        default: v = dbf::decodeField(fd, part); break;
      }
      try {
        put(i, v);
      } catch (const Error& e) {
        // A number in the text too wide for its field stays blank.
        if (e.description != "field numeric overflow") throw;
      }
    }
    bool ok = true;
    if (cond) {
      SelectScope scope(owner_, number_);
      ok = cond();
    }
    if (ok) {
      ++n;
    } else {
      table_->discardAppend();
      isNew_ = false;
    }
    line.clear();
    any = false;
  };
  table_->setBatch(true);
  try {
    char buf[64 * 1024];
    uint64_t off = 0;
    while (!ended) {
      size_t got = 0;
      raise(in->read(off, buf, sizeof buf, &got), "APPEND");
      if (got == 0) break;
      off += got;
      for (size_t k = 0; k < got; ++k) {
        char c = buf[k];
        if (c == 0x1A) {
          ended = true;
          break;
        }
        if (c == '\r') {
          emit();
          afterCr = true;
        } else if (c == '\n') {
          // LF after CR belongs to that line end; a lone LF ends a line too,
          // so text files with LF line ends do not become one long line.
          if (!afterCr) emit();
          afterCr = false;
        } else if (c == '\0') {
          continue;
        } else {
          afterCr = false;
          any = true;
          if (line.size() < lineMax) line.push_back(c);  // the rest of a long line is skipped
        }
      }
    }
    if (any) emit();
  } catch (...) {
    table_->setBatch(false);
    throw;
  }
  table_->setBatch(false);
  flush();
  eof_ = table_->atPhantom();
  return n;
}

// ---------------------------------------------------------------- open/close

void WorkArea::open(std::unique_ptr<Table> t, const std::string& alias) {
  static uint64_t opened = 0;
  generation_ = ++opened;
  table_ = std::move(t);
  alias_ = alias;
  indexes_.clear();
  order_ = 0;
  found_ = false;
  locateCond_ = nullptr;
  keysLoaded_ = isNew_ = false;
  table_->setToday(owner_->today());
  bof_ = false;
  eof_ = table_->atPhantom();
  if (eof_) bof_ = true;
  skipHidden(1);
}

void WorkArea::closeTable() {
  if (!table_) return;
  // Closing always goes through; a failure to write what was pending is
  // reported afterwards, with the area already closed.
  std::unique_ptr<Error> failed;
  try {
    commit();
  } catch (const Error& e) {
    failed = std::make_unique<Error>(e);
  }
  Status s;
  for (auto& oi : indexes_) {
    Status f = oi.index->flush();
    if (s.isOk() && !f.isOk()) s = f;
  }
  indexes_.clear();
  Status c = table_->close();
  if (s.isOk()) s = c;
  std::string name = table_->path();
  table_.reset();
  alias_.clear();
  order_ = 0;
  bof_ = false;
  eof_ = true;
  found_ = false;
  locateCond_ = nullptr;
  if (failed) throw *failed;
  if (!s.isOk()) throw toError(s, "CLOSE", name);
}

// ---------------------------------------------------------------- WorkAreas

WorkAreas::WorkAreas(Env* env, Sets* sets) : env_(env), sets_(sets ? sets : &ownSets_) {
  for (int i = 1; i <= kAreas; ++i) areas_.push_back(std::make_unique<WorkArea>(this, i));
}

WorkAreas::~WorkAreas() {
  for (auto& a : areas_) {
    try {
      a->closeTable();
    } catch (...) {
    }
  }
}

DayNumber WorkAreas::today() const {
  if (today_) return today_();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return dayFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

WorkArea& WorkAreas::area(int n) {
  if (n < 1 || n > kAreas) throw Error(ErrorClass::Db, "work area out of range", "SELECT", {Value::num(n)});
  return *areas_[size_t(n - 1)];
}

int WorkAreas::freeArea() const {
  for (int i = 0; i < kAreas; ++i)
    if (!areas_[size_t(i)]->used()) return i + 1;
  return 0;
}

void WorkAreas::select(int n) {
  if (n == 0) {
    int f = freeArea();
    if (f == 0) throw Error(ErrorClass::Db, "no free work area", "SELECT");
    selected_ = f;
    return;
  }
  if (n < 1 || n > kAreas) throw Error(ErrorClass::Db, "work area out of range", "SELECT", {Value::num(n)});
  selected_ = n;
}

WorkArea* WorkAreas::find(std::string_view alias) {
  std::string a = upper(trimBoth(std::string(alias)));
  if (a.empty()) return nullptr;
  for (auto& w : areas_)
    if (w->used() && w->alias() == a) return w.get();
  return nullptr;
}

bool WorkAreas::select(std::string_view alias) {
  WorkArea* w = find(alias);
  if (!w) return false;
  selected_ = w->number();
  return true;
}

void WorkAreas::use(const std::string& file, const std::string& aliasIn) {
  WorkArea& w = current();
  w.closeTable();
  // The file may be open in another area with changes not yet written.
  flushAll();
  std::string name = trimBoth(file);
  if (name.empty()) return;
  std::string path = w.resolveExisting(name, kTableExt, "USE");
  std::string alias = upper(trimBoth(aliasIn.empty() ? baseName(path) : aliasIn));
  if (WorkArea* other = find(alias); other && other != &w)
    throw Error(ErrorClass::Db, "alias already in use", "USE", {Value::chr(alias)});
  // A table already open in another area opens here for reading only: two
  // writers with their own record counts would write over each other.
  bool elsewhere = false;
  for (auto& a : areas_)
    if (a.get() != &w && a->used() && a->fileName() == path) elsewhere = true;
  auto t = Table::open(env_, path, elsewhere);
  if (!t.isOk() && t.status().code() == Status::Code::AccessDenied && t.status().file() == path)
    t = Table::open(env_, path, true);  // a read-only file opens for reading
  if (!t.isOk()) {
    Error e = toError(t.status(), "USE", path);
    // A table that cannot be opened goes to the open-error handler,
    // damaged or not, so the user may retry or give up.
    if (e.cls == ErrorClass::Db) e.cls = ErrorClass::Open;
    reportFileError(e.dosCode);
    throw e;
  }
  w.open(t.take(), alias);
}

void WorkAreas::closeCurrent() { current().closeTable(); }

void WorkAreas::closeAll() {
  Error* first = nullptr;
  std::unique_ptr<Error> kept;
  for (auto& a : areas_) {
    try {
      a->closeTable();
    } catch (const Error& e) {
      if (!first) {
        kept = std::make_unique<Error>(e);
        first = kept.get();
      }
    }
  }
  selected_ = 1;
  if (first) throw *first;
}

void WorkAreas::flushAll() {
  for (auto& a : areas_)
    if (a->used()) a->flush();
}

void WorkAreas::create(const std::string& file, const std::vector<FieldDesc>& fieldsIn) {
  std::vector<FieldDesc> fields = fieldsIn;
  for (FieldDesc& f : fields) {
    f.name = upper(trimBoth(f.name));
    if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 'a' + 'A');
    switch (f.type) {
      case 'L': f.width = 1; f.decimals = 0; break;
      case 'D': f.width = 8; f.decimals = 0; break;
      case 'M': f.width = 10; f.decimals = 0; break;
      case 'C': f.decimals = 0; break;
      default: break;
    }
  }
  std::string path = current().resolveNew(file, kTableExt);
  Status v = Table::validateFields(fields);
  if (!v.isOk()) throw Error(ErrorClass::Db, v.message(), "CREATE", {Value::chr(path)});
  ScratchTable out{env_, path, env_->tempNameFor(path), nullptr};
  auto t = Table::create(env_, out.tmpPath, fields, today());
  if (!t.isOk()) {
    reportFileError(t.status().dosCode());
    throw toError(out.named(t.status()), "CREATE", path);
  }
  out.t = t.take();
  Status s = out.finish();
  if (!s.isOk()) throw toError(s, "CREATE", path);
}

void WorkAreas::createExtended(const std::string& file) {
  create(file, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}});
}

void WorkAreas::createFrom(const std::string& file, const std::string& extendedFile) {
  flushAll();
  std::string path = current().resolveExisting(extendedFile, kTableExt, "CREATE");
  auto st = Table::open(env_, path, true);
  if (!st.isOk()) throw toError(st.status(), "CREATE", path);
  std::unique_ptr<Table> t = st.take();
  int fn = t->fieldIndex("FIELD_NAME"), ft = t->fieldIndex("FIELD_TYPE"), fl = t->fieldIndex("FIELD_LEN"),
      fd = t->fieldIndex("FIELD_DEC");
  if (fn < 0 || ft < 0 || fl < 0)
    throw Error(ErrorClass::Db, "not a structure-extended table", "CREATE", {Value::chr(path)});
  std::vector<FieldDesc> fields;
  for (uint32_t r = 1; r <= t->recordCount(); ++r) {
    Status s = t->go(r);
    if (s.isOk()) s = t->load();
    if (!s.isOk()) throw toError(s, "CREATE", path);
    FieldDesc f;
    f.name = trimBoth(std::string(t->raw(fn)));
    std::string type = trimBoth(std::string(t->raw(ft)));
    f.type = type.empty() ? ' ' : type[0];
    if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 'a' + 'A');
    f.width = int(std::strtol(trimBoth(std::string(t->raw(fl))).c_str(), nullptr, 10));
    f.decimals = fd >= 0 ? int(std::strtol(trimBoth(std::string(t->raw(fd))).c_str(), nullptr, 10)) : 0;
    if (f.type == 'C') {
      f.width += f.decimals * 256;
      f.decimals = 0;
    }
    fields.push_back(f);
  }
  t.reset();
  create(file, fields);
}

}  // namespace xbase
