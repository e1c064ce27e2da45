#include "xbase/dbf/workarea.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea_detail.h"
#include "xbase/env.h"

namespace xbase {

using namespace wa;

// ---------------------------------------------------------------- loops

unsigned WorkAreas::scanThreads() const {
  if (scanThreads_) return scanThreads_;
  return std::max(1u, std::thread::hardware_concurrency());
}

bool WorkArea::testAll(const RecordTestFactory& par, ScanCount& out, std::vector<uint8_t>* marks) {
  if (!par || !table_) return false;
  const unsigned threads = owner_->scanThreads();
  const uint32_t n = lastrec();
  if (n < std::max<uint32_t>(owner_->parallelFrom(), 2)) return false;
  if (Index* ix = controlling(); ix && ix->unique())
    return false;  // visits the first record of each key only
  commit();
  const char* base = table_->mappedRecords();
  if (!base) return false;
  // The tests are made here, on this thread; each thread then uses its own.
  std::vector<std::unique_ptr<RecordTest>> tests;
  for (unsigned k = 0; k < threads; ++k) {
    std::unique_ptr<RecordTest> t;
    try {
      t = par();
    } catch (...) {
      return false;
    }
    if (!t || t->area() != number_) return false;
    tests.push_back(std::move(t));
  }
  if (marks) marks->assign(n, 0);
  const size_t rl = table_->recordLength();
  const bool hideDeleted = owner_->sets().deleted;
  // Ranges of records handed out in turn, so a thread that meets cheap
  // records takes more of them.
  const uint32_t kRange = std::clamp<uint32_t>(n / (threads * 8), 256, 16384);
  const uint32_t ranges = (n + kRange - 1) / kRange;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> failed{false};
  struct Part {
    uint64_t visited = 0, hits = 0;
    uint32_t first = 0;
  };
  std::vector<Part> parts(threads);
  auto work = [&](unsigned k) {
    RecordTest& t = *tests[k];
    Part& p = parts[k];
    try {
      for (uint32_t g;
           !failed.load(std::memory_order_relaxed) && (g = next.fetch_add(1)) < ranges;) {
        const uint32_t from = g * kRange + 1, to = std::min(n, from + kRange - 1);
        for (uint32_t r = from; r <= to; ++r) {
          const char* rec = base + size_t(r - 1) * rl;
          if (hideDeleted && rec[0] == dbf::kMarked) continue;
          ++p.visited;
          if (!t.test(rec, r)) continue;
          ++p.hits;
          if (!p.first || r < p.first) p.first = r;
          if (marks) (*marks)[r - 1] = 1;
        }
      }
    } catch (...) {
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work, k);
  } catch (...) {
    failed = true;  // no more threads to be had: what started finishes, then the caller scans
  }
  work(0);
  for (auto& th : pool) th.join();
  if (failed || table_->viewLost()) return false;
  out = ScanCount{};
  for (const Part& p : parts) {
    out.visited += p.visited;
    out.hits += p.hits;
    if (p.first && (!out.first || p.first < out.first)) out.first = p.first;
  }
  return true;
}

void WorkArea::locate(const CondFn& cond, const RecordTestFactory& par) {
  requireTable("LOCATE");
  locateCond_ = cond;
  ScanCount sc;
  if (par && testAll(par, sc)) {
    // Nothing passes: the end of the file, as the loop below would leave
    // it. In natural order the first record that passes is the one the
    // loop finds; in index order the loop looks for it.
    if (sc.hits == 0) {
      found_ = false;
      bof_ = sc.visited == 0;
      setPosition(lastrec() + 1);
      return;
    }
    if (!controlling()) {
      bof_ = false;
      setPosition(sc.first);
      found_ = true;
      return;
    }
  }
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

long WorkArea::count(const CondFn& cond, const RecordTestFactory& par) {
  requireTable("COUNT");
  ScanCount sc;
  if (par && testAll(par, sc)) {
    bof_ = sc.visited == 0;  // as GO TOP leaves it when nothing is visible
    setPosition(lastrec() + 1);
    return long(sc.hits);
  }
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

long WorkArea::deleteAll(const CondFn& cond, const RecordTestFactory& par) {
  requireTable("DELETE");
  long n = 0;
  std::vector<uint8_t> marks;
  ScanCount sc;
  if (par && testAll(par, sc, &marks)) {
    // The records that pass are marked in natural order: marking changes
    // no key, so the order the loop below would take makes no difference.
    {
      Table::BatchScope batch(table_.get());
      for (uint32_t r = 1; r <= marks.size(); ++r) {
        if (!marks[r - 1]) continue;
        load(r, true);
        if (table_->deleted()) continue;
        deleteRecord();
        ++n;
      }
    }
    bof_ = sc.visited == 0;
    setPosition(lastrec() + 1);
    flush();
    return n;
  }
  {
    Table::BatchScope batch(table_.get());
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
  }
  flush();
  return n;
}

long WorkArea::recallAll(const CondFn& cond) {
  requireTable("RECALL");
  long n = 0;
  {
    Table::BatchScope batch(table_.get());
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
  }
  flush();
  return n;
}

}  // namespace xbase
