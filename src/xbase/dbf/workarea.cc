#include "xbase/dbf/workarea.h"

#include <algorithm>
#include <cstdint>

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea_detail.h"
#include "xbase/env.h"

namespace xbase {

using namespace wa;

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

void WorkArea::raiseFailed(const Status& s, const char* op) const {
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

int WorkArea::fieldIndex(std::string_view name) const {
  return table_ ? table_->fieldIndex(name) : -1;
}

std::vector<FieldDesc> WorkArea::structure() const {
  return table_ ? table_->fields() : std::vector<FieldDesc>();
}
int WorkArea::recSize() const { return table_ ? table_->recordLength() : 0; }
int WorkArea::headerSize() const { return table_ ? table_->headerLength() : 0; }
DayNumber WorkArea::lastUpdate() const { return table_ ? table_->lastUpdate() : 0; }

Value WorkArea::get(int i) const {
  requireTable("FIELD");
  if (i >= 0 && i < table_->fieldCount() && table_->fields()[size_t(i)].type != 'M') {
    // The common case straight from the record bytes.
    raise(table_->load(), "FIELD");
    Value v = dbf::decodeField(table_->fields()[size_t(i)], table_->raw(i));
    // Read in place from pages the file lost meanwhile: reported, not returned.
    if (table_->recordLost()) raise(table_->load(), "FIELD");
    return v;
  }
  auto v = table_->get(i);
  if (!v.isOk()) raise(v.status(), "FIELD");
  return v.take();
}

Value WorkArea::get(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0)
    throw Error(ErrorClass::Undef, "variable does not exist", "FIELD",
                {Value::chr(std::string(name))});
  return get(i);
}

void WorkArea::put(std::string_view name, const Value& v) {
  int i = fieldIndex(name);
  if (i < 0)
    throw Error(ErrorClass::Undef, "variable does not exist", "REPLACE",
                {Value::chr(std::string(name))});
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
  // The step of a scan with nothing hidden, record after record: in
  // natural order the next record, in index order the cursor's next entry.
  if (n == 1 && table_ && !eof_ && !owner_->sets().deleted) {
    if (Index* ix = controlling()) {
      stepInOrder(ix);
      return;
    }
    if (table_->advance()) {
      bof_ = false;
      isNew_ = keysLoaded_ = false;
      return;
    }
  }
  skipOn(n);
}

// SKIP 1 in index order, nothing hidden. When the index's cursor is on the
// current record, which is unchanged, the step is the cursor's next entry.
void WorkArea::stepInOrder(Index* ix) {
  if (table_->dirty() || !ix->valid() || ix->recno() != table_->recno()) return skipOn(1);
  bof_ = false;
  isNew_ = keysLoaded_ = false;
  const uint32_t from = table_->recno();
  raise(ix->next(), "SKIP");
  if (!ix->valid()) {
    setPosition(lastrec() + 1);
    return;
  }
  const uint32_t to = ix->recno();
  if (table_->mapped(to)) {
    touchAhead(ix);
    if (table_->goGathered(to)) {
      eof_ = false;
      return;
    }
  } else {
    readAhead(ix, from);
  }
  raise(table_->go(to), "GOTO");
  eof_ = table_->atPhantom();
}

// Every step but the ones above, apart so that those cost no more than
// their tests.
void WorkArea::skipOn(long n) {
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
  // Every command ends here, and file functions come here before they touch
  // a file: whatever a file function does to the files (FCREATE empties one)
  // the next read maps them as they are then.
  table_->dropView();
  for (auto& oi : indexes_) oi.index->dropView();
}

void WorkArea::pack() {
  requireTable("PACK");
  commit();
  // The indexes are marked before the table changes under them: a stop
  // before they are rebuilt leaves them to be rebuilt at the next open.
  raise(table_->pack([this] { return markIndexesChanging(); }), "PACK");
  memoryGuard("PACK", [&] { rebuildIndexes(true); });
  goTop();
}

void WorkArea::zap() {
  requireTable("ZAP");
  commit();
  raise(table_->zap([this] { return markIndexesChanging(); }), "ZAP");
  for (auto& oi : indexes_) raise(oi.index->clear(), "ZAP");
  goTop();
}

}  // namespace xbase
