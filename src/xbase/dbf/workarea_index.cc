#include "xbase/dbf/workarea.h"

#include <algorithm>
#include <functional>

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea_detail.h"
#include "xbase/env.h"

namespace xbase {

using namespace wa;

// ---------------------------------------------------------------- indexes

std::string WorkArea::keyFor(size_t i) {
  OpenIndex& oi = indexes_[i];
  SelectScope scope(owner_, number_);
  Value v = oi.key();
  return ntx::encodeKey(v, oi.index->keySize(), oi.index->keyDecimals());
}

void WorkArea::rebuildIndexes(bool recordsMoved) {
  for (size_t k = 0; k < indexes_.size(); ++k) {
    OpenIndex& oi = indexes_[k];
    ntx::IndexHeader h = oi.index->header();
    std::string path = oi.index->path();
    Index::Builder keys(owner_->env(), path, h.keySize, owner_->indexBuildMemory());
    uint32_t n = lastrec();
    keys.reserve(n);
    for (uint32_t r = 1; r <= n; ++r) {
      raise(table_->go(r), "INDEX");
      raise(keys.add(keyFor(k), r), "INDEX");
    }
    raise(oi.index->flush(), "INDEX");
    // The new file is built beside the old one and replaces it at the end.
    std::unique_ptr<Index> old = std::move(oi.index);
    if (recordsMoved) {
      // Written no more: its change mark stays until the new file replaces it.
      old->discard();
      old.reset();
    }
    auto built = keys.finish(h);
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
    oi.index->setCachePages(owner_->indexCachePages());
  }
}


void WorkArea::indexOn(const std::string& keyText, const KeyFn& key, const std::string& file,
                       bool unique) {
  memoryGuard("INDEX", [&] { indexOnGuarded(keyText, key, file, unique); });
}

void WorkArea::indexOnGuarded(const std::string& keyText, const KeyFn& key, const std::string& file,
                              bool unique) {
  requireTable("INDEX");
  // The file records the key text; a longer one would be cut there, and the
  // index would later be opened on a key it was not built on.
  if (keyText.size() >= ntx::kKeyTextSize)
    throw Error(ErrorClass::Db, "index key too long", "INDEX", {Value::chr(keyText)});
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
  Index::Builder keys(owner_->env(), path, size, owner_->indexBuildMemory());
  keys.reserve(n);
  for (uint32_t r = 1; r <= n; ++r) {
    raise(table_->go(r), "INDEX");
    Value v;
    {
      SelectScope scope(owner_, number_);
      v = key();
    }
    raise(keys.add(ntx::encodeKey(v, size, dec), r), "INDEX");
  }
  closeIndexes();
  auto built = keys.finish(h);
  if (!built.isOk()) raise(built.status(), "INDEX");
  OpenIndex oi;
  oi.index = built.take();
  oi.index->setCachePages(owner_->indexCachePages());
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
  // The opening and the check read a few dozen scattered records and pages:
  // read only those, not the long runs meant for scans (on a cold file those
  // runs make a few dozen reads read all of it).
  auto scatteredReads = [&](bool on) {
    table_->adviseScattered(on);
    for (auto* list : {&opened, &indexes_})
      for (auto& oi : *list) oi.index->adviseScattered(on);
  };
  struct Scattered {
    std::function<void(bool)> set;
    ~Scattered() {
      if (set) set(false);
    }
  } scattered{scatteredReads};
  scatteredReads(true);
  for (const std::string& f : files) {
    if (trimBoth(f).empty()) continue;
    if (opened.size() >= 15) break;
    std::string path = resolveExisting(f, kIndexExt, "SET INDEX");
    auto ix = Index::open(owner_->env(), path);
    if (!ix.isOk()) raise(ix.status(), "SET INDEX");
    OpenIndex oi;
    oi.index = ix.take();
    oi.index->adviseScattered(true);
    oi.index->setCachePages(owner_->indexCachePages());
    const KeyCompiler& compile = owner_->keyCompiler();
    if (!compile) throw Error(ErrorClass::Misc, "no key compiler", "SET INDEX", {Value::chr(path)});
    oi.key = compile(oi.index->keyText());
    if (!oi.key)
      throw Error(ErrorClass::Db, "index file corrupted", "SET INDEX", {Value::chr(path)});
    Value v;
    {
      SelectScope scope(owner_, number_);
      v = oi.key();
    }
    if (ntx::keySizeFor(v) == 0)
      throw Error(ErrorClass::Db, "index file corrupted", "SET INDEX", {Value::chr(path)});
    oi.type = v.typeLetter();
    opened.push_back(std::move(oi));
  }
  indexes_ = std::move(opened);
  order_ = indexes_.empty() ? 0 : 1;
  // An index that does not agree with the table (a stop in the middle of a
  // change, or a file of the same key from another table) is built again
  // from its own key before it is used.
  bool stale = false;
  for (size_t k = 0; k < indexes_.size(); ++k) stale = stale || !indexMatches(k);
  scatteredReads(false);
  scattered.set = nullptr;
  if (stale) memoryGuard("SET INDEX", [&] { rebuildStale(); });
  goTop();
}

// The check costs a few dozen lookups whatever the size of the table: the
// change mark, an empty index for an empty table, the first and the last
// entries and their neighbours (no record number beyond the table, keys in
// order), and the entry of the first, the last and 32 records spread over
// the table (present, under the key the record has now). A mismatch that
// avoids every sampled record is not seen here; the walks still stop on a
// damaged structure (Index::next) and the next REINDEX or PACK mends it.
bool WorkArea::indexMatches(size_t i) {
  Index* ix = indexes_[i].index.get();
  if (ix->leftChanging()) return false;
  const uint32_t n = lastrec();
  auto ends = [&](bool forward) {
    Status s = forward ? ix->first() : ix->last();
    for (int step = 0; s.isOk() && ix->valid() && step < 8; ++step) {
      if (ix->recno() > n) return false;
      s = forward ? ix->next() : ix->prev();
    }
    return s.isOk();
  };
  if (!ends(true) || !ends(false)) return false;
  if (n == 0) {
    if (!ix->first().isOk()) return false;
    return !ix->valid();
  }
  std::vector<uint32_t> sample{1, n};
  for (uint32_t k = 1; k <= 32; ++k) sample.push_back(uint32_t(1 + (uint64_t(n - 1) * k) / 33));
  for (uint32_t r = n > 4 ? n - 3 : 1; r < n; ++r) sample.push_back(r);
  for (uint32_t r : sample) {
    if (!table_->go(r).isOk() || !table_->load().isOk()) return false;
    std::string key = keyFor(i);
    if (ix->unique()) {
      // A unique index holds the first record of each key only.
      if (!ix->seek(key, 0).isOk() || !ix->valid() || ix->key() != key) return false;
    } else if (!ix->find(key, r).isOk()) {
      return false;
    }
  }
  return true;
}

void WorkArea::rebuildStale() {
  for (size_t k = 0; k < indexes_.size(); ++k) {
    if (indexMatches(k)) continue;
    OpenIndex& oi = indexes_[k];
    ntx::IndexHeader h = oi.index->header();
    h.changing = false;
    std::string path = oi.index->path();
    Index::Builder keys(owner_->env(), path, h.keySize, owner_->indexBuildMemory());
    uint32_t n = lastrec();
    keys.reserve(n);
    for (uint32_t r = 1; r <= n; ++r) {
      raise(table_->go(r), "SET INDEX");
      raise(keys.add(keyFor(k), r), "SET INDEX");
    }
    oi.index->discard();
    auto built = keys.finish(h);
    if (!built.isOk()) {
      indexes_.clear();
      order_ = 0;
      raise(built.status(), "SET INDEX");
    }
    oi.index = built.take();
  }
}

// ---------------------------------------------------------------- index order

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
  if (dir > 0) {
    if (table_->mapped(ix->recno())) touchAhead(ix);
    else readAhead(ix, r);
  }
  load(ix->recno(), dir > 0);
  return true;
}

namespace {
// Records asked for ahead of a scan in index order: enough to keep the
// memory busy while the records before them are worked on.
constexpr size_t kTouchAhead = 20;
// They are asked for a few at a time: each ask may wait for the processor
// to find the page, and a few such waits overlap, while a long burst of
// asks overruns the processor's queue of misses and most are dropped.
constexpr size_t kTouchGroup = 4;
constexpr size_t kTouchChunk = 1024;  // most record numbers taken from the index at once
}  // namespace

// Records in key order lie anywhere in the mapped file, so each would cost
// the scan a wait for memory. The record numbers of the entries after the
// cursor are taken from the index in chunks (small at first, so a SEEK and a
// few SKIPs look at little). The records of a chunk are gathered as it is
// taken (copied in one loop, Table::gather); any the gather leaves out are
// asked for up to kTouchAhead steps ahead, so that their memory is on the
// way when they are read.
void WorkArea::touchAhead(Index* ix) {
  uint32_t now = ix->recno();
  size_t slot = size_t(-1);  // where the record of this step was gathered
  if (aheadAt_ < ahead_.size() && ahead_[aheadAt_] == now) {
    slot = aheadAt_;
    ++aheadAt_;
  } else {
    // Not the step foreseen: start again from here.
    ahead_.clear();
    aheadAt_ = aheadTouched_ = 0;
    aheadChunk_ = 0;
    aheadEnd_ = false;
  }
  if (aheadAt_ + kTouchAhead > ahead_.size() && !aheadEnd_) {
    aheadChunk_ = aheadChunk_ == 0 ? kTouchAhead : std::min(aheadChunk_ * 2, kTouchChunk);
    std::vector<uint32_t> more;
    raise(ix->peekAhead(aheadChunk_, &more), "SKIP");
    aheadEnd_ = more.size() < aheadChunk_;
    // The new list goes on from the cursor: what was asked for stays asked.
    aheadTouched_ = aheadTouched_ > aheadAt_ ? std::min(aheadTouched_ - aheadAt_, more.size()) : 0;
    ahead_ = std::move(more);
    aheadAt_ = 0;
    // The records of the steps to come are copied now, in one go; only
    // those not gathered are asked for below.
    aheadTouched_ = std::max(aheadTouched_, table_->gather(ahead_.data(), ahead_.size()));
    slot = size_t(-1);
  }
  table_->readGathered(slot);
  if (aheadTouched_ >= ahead_.size()) return;  // every record ahead gathered or asked for
  // After a restart the records nearest come first, a group a step, until
  // the ask runs kTouchAhead steps ahead; then a group every kTouchGroup
  // steps (or the last ones of the index).
  const size_t from = std::max(aheadTouched_, aheadAt_);
  const size_t upto = std::min({ahead_.size(), aheadAt_ + kTouchAhead, from + kTouchGroup});
  if (upto == from + kTouchGroup || (upto > from && upto == ahead_.size())) {
    table_->touch(ahead_.data() + from, upto - from);
    aheadTouched_ = upto;
  }
}

// A scan in index order reads its records in batches sorted by record
// number (see Table::prefetch). The batch grows while the scan goes on from
// the end of one batch into the next and falls back to a single record after
// any other movement, so a SEEK followed by a few SKIPs reads no more than
// it needs.
void WorkArea::readAhead(Index* ix, uint32_t from) {
  uint32_t to = ix->recno();
  if (table_->prefetched(to)) return;
  size_t batch =
      (pfLast_ != 0 && from == pfLast_) ? std::min(pfBatch_ * 8, table_->prefetchLimit()) : 1;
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

Status WorkArea::markIndexesChanging() {
  for (auto& oi : indexes_) XB_RETURN_IF_ERROR(oi.index->markChanging());
  return Status::ok();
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
  memoryGuard("REINDEX", [&] { rebuildIndexes(false); });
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

}  // namespace xbase
