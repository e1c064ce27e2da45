// tollery check: the table, its memo file and its index files read as they
// are on disk (opened for reading only: opening a table for work would build
// a stale index again), every fault one line; --repair salvages what is
// readable into a new table with a new default index.
#include "cli/check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/subcommands.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/memo_format.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/little_endian.h"

namespace tl::cli {

namespace {

// Lines told about one file and one kind of fault: the first ones in full,
// then only counted, so a table of a million damaged records tells what is
// wrong in a screenful and how often.
class FaultLines {
 public:
  static constexpr uint64_t kShown = 100;
  FaultLines(const std::function<void(const std::string&)>& report, std::string file,
             uint64_t& faults)
      : report_(report), file_(std::move(file)), faults_(faults) {}
  ~FaultLines() {
    if (count_ > kShown)
      report_(file_ + ": " + std::to_string(count_ - kShown) + " more faults like the ones above");
  }
  void add(const std::string& what) {
    ++faults_;
    if (++count_ <= kShown) report_(file_ + ": " + what);
  }
  uint64_t count() const { return count_; }

 private:
  const std::function<void(const std::string&)>& report_;
  std::string file_;
  uint64_t& faults_;
  uint64_t count_ = 0;
};

std::string hexByte(unsigned char c) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// A name or key text read from a damaged header, shown on one line: bytes
// that are not printable as \xNN.
std::string shown(std::string_view t) {
  std::string s;
  for (char ch : t) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      static const char* digits = "0123456789ABCDEF";
      s += "\\x";
      s += digits[c >> 4];
      s += digits[c & 15];
    } else {
      s += ch;
    }
  }
  return s;
}

// Key bytes as the user reads them: trailing blanks dropped, bytes that are
// not printable shown as \xNN, in quotes.
std::string shownKey(std::string_view k) {
  while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
  return "'" + shown(k) + "'";
}

std::string shortName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Status of a damaged file as the part after the file's name.
std::string what(const xbase::Status& s) {
  std::string m = s.message().empty() ? s.toString() : s.message();
  if (s.isCorruption()) m += " (at byte " + std::to_string(s.offset()) + ")";
  return m;
}

// A memo field holds blanks, or a block number right-aligned in digits.
bool memoFieldReadable(std::string_view raw) {
  size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\0')) ++i;
  size_t digits = 0;
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i, ++digits;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\0')) ++i;
  return i == raw.size() && digits <= 10;
}

// A memo pointer of a record, and what reading its text would find.
struct MemoPointer {
  uint32_t recno;
  uint16_t field;
  uint32_t block;
  enum : uint8_t { Ok, Past, NoEnd, TooLong } outcome = Ok;
};

// Finds where the texts of all the pointers end in one pass over the memo
// file, the pointers taken in the order of their blocks: a memo file whose
// end marks were lost (blocks zeroed by a power cut) would otherwise be
// read to its end again for every record pointing into it.
xbase::Status sweepMemo(xbase::File& f, uint64_t size, std::vector<MemoPointer>& pointers) {
  std::vector<uint32_t> order(pointers.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return pointers[a].block < pointers[b].block; });
  uint64_t end = 0;  // the first end mark after the last start searched from, or `size`
  bool searched = false;
  std::string buf(size_t(1) << 20, '\0');
  for (uint32_t i : order) {
    MemoPointer& p = pointers[i];
    const uint64_t start = uint64_t(p.block) * xbase::dbt::kBlockSize;
    if (start >= size) {
      p.outcome = MemoPointer::Past;
      continue;
    }
    if (!searched || start > end) {
      // The next end mark from this text's start on.
      end = size;
      // Most texts end in their first block: reads start small and grow.
      size_t chunk = 8 * xbase::dbt::kBlockSize;
      for (uint64_t at = start; at < size; chunk = std::min(buf.size(), chunk * 2)) {
        size_t got = 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, size - at));
        XB_RETURN_IF_ERROR(f.read(at, buf.data(), want, &got));
        if (got == 0) break;
        if (const void* m = std::memchr(buf.data(), xbase::dbt::kTerminator, got)) {
          end = at + uint64_t(static_cast<const char*>(m) - buf.data());
          break;
        }
        at += got;
      }
      searched = true;
    }
    if (end >= size) p.outcome = MemoPointer::NoEnd;
    else if (end - start > xbase::dbt::kMaxMemo) p.outcome = MemoPointer::TooLong;
  }
  return xbase::Status::ok();
}

// The entries of one index file in the order of its pages, walked from the
// root without the index code's cursor (which would repair nothing, but the
// file stays untouched this way whatever it holds).
struct Walked {
  std::string keys;  // key i at keys[i * keySize]
  std::vector<uint32_t> recnos;
  bool whole = false;  // the walk reached every page
};

Walked walkIndex(xbase::File& f, uint64_t size, const xbase::ntx::IndexHeader& h,
                 FaultLines& faults) {
  namespace ntx = xbase::ntx;
  Walked w;
  std::vector<bool> seen(size / ntx::kPageSize + 1, false);
  struct Frame {
    uint32_t offset;
    std::string page;
    int next = 0;            // the slot to go on with
    bool childDone = false;  // its child page was walked
  };
  std::vector<Frame> stack;
  auto enter = [&](uint32_t offset) {
    if (offset % ntx::kPageSize != 0 || uint64_t(offset) + ntx::kPageSize > size || offset == 0) {
      faults.add("a page offset " + std::to_string(offset) + " lies outside the file");
      return false;
    }
    if (seen[offset / ntx::kPageSize]) {
      faults.add("page " + std::to_string(offset) +
                 " is reached twice (the tree runs in a circle)");
      return false;
    }
    if (stack.size() >= 64) {
      faults.add("the tree is more than 64 pages deep at page " + std::to_string(offset));
      return false;
    }
    seen[offset / ntx::kPageSize] = true;
    Frame fr{offset, std::string(ntx::kPageSize, '\0')};
    if (const xbase::Status s = f.readExact(offset, fr.page.data(), fr.page.size()); !s.isOk()) {
      faults.add("page " + std::to_string(offset) + " cannot be read: " + what(s));
      return false;
    }
    if (const xbase::Status s = ntx::checkPage(fr.page, h, size, f.path(), offset); !s.isOk()) {
      faults.add("page " + std::to_string(offset) + ": " + s.message());
      return false;
    }
    stack.push_back(std::move(fr));
    return true;
  };
  if (!enter(h.root)) return w;
  // In order: the left child of each slot, then its entry; the last slot's
  // child is the right-most one.
  while (!stack.empty()) {
    Frame& fr = stack.back();
    const char* p = fr.page.data();
    const int n = ntx::itemCount(p);
    if (fr.next > n) {
      stack.pop_back();
      continue;
    }
    const char* s = ntx::slot(p, fr.next);
    const uint32_t child = ntx::slotChild(s);
    if (child != 0 && !fr.childDone) {
      fr.childDone = true;
      if (!enter(child)) return w;  // (the push moved the frames)
      continue;
    }
    if (fr.next < n) {
      w.keys.append(ntx::slotKey(s), h.keySize);
      w.recnos.push_back(ntx::slotRecno(s));
    }
    ++fr.next;
    fr.childDone = false;
  }
  w.whole = true;
  return w;
}

// The records' keys under one index's key expression, in record order
// (keys[(r - 1) * keySize]), from the table open in the current work area.
bool recordKeys(xbase::Runtime& rt, const xbase::ntx::IndexHeader& h, std::string& keys,
                FaultLines& faults) {
  xbase::WorkArea& wa = rt.areas->current();
  const xbase::KeyCompiler& compile = rt.areas->keyCompiler();
  xbase::KeyFn key = compile ? compile(h.keyText) : xbase::KeyFn();
  if (!key) {
    faults.add("its key " + shown(h.keyText) + " is no expression over the table's fields");
    return false;
  }
  const uint32_t n = wa.lastrec();
  keys.clear();
  keys.reserve(size_t(n) * h.keySize);
  for (uint32_t r = 1; r <= n; ++r) {
    wa.go(r);
    xbase::Value v;
    try {
      v = key();
    } catch (const xbase::Error& e) {
      faults.add("its key " + shown(h.keyText) + " cannot be worked out for record " +
                 std::to_string(r) + ": " + shown(describe(e)));
      return false;
    }
    if (xbase::ntx::keySizeFor(v) == 0) {
      faults.add("its key " + shown(h.keyText) + " gives no value an index can hold");
      return false;
    }
    keys += xbase::ntx::encodeKey(v, h.keySize, h.keyDecimals);
  }
  return true;
}

void checkIndex(xbase::Runtime& rt, const std::string& path, bool tableOpen, uint32_t records,
                CheckResult& res, const std::function<void(const std::string&)>& report,
                bool isDefault) {
  namespace ntx = xbase::ntx;
  xbase::Env& env = *rt.env;
  const std::string name = shortName(path);
  FaultLines faults(report, name, res.faults);
  auto opened = env.open(path, xbase::OpenMode::Read);
  if (!opened.isOk()) {
    faults.add("cannot be read: " + what(opened.status()));
    return;
  }
  auto f = opened.take();
  auto size = f->size();
  if (!size.isOk()) {
    faults.add("cannot be read: " + what(size.status()));
    return;
  }
  std::string page0(ntx::kPageSize, '\0');
  size_t got = 0;
  if (const xbase::Status s = f->read(0, page0.data(), page0.size(), &got); !s.isOk()) {
    faults.add("cannot be read: " + what(s));
    return;
  }
  page0.resize(got);
  ntx::IndexHeader h;
  if (const xbase::Status s = ntx::decodeHeader(page0, *size, path, &h); !s.isOk()) {
    faults.add("header: " + what(s));
    return;
  }
  if (isDefault) {
    res.defaultKey = h.keyText;
    res.defaultUnique = h.unique;
  }
  if (h.changing)
    faults.add("it was left in the middle of a change (opening the table builds it again)");
  Walked w = walkIndex(*f, *size, h, faults);
  if (!w.whole) return;
  const size_t k = h.keySize;
  const size_t n = w.recnos.size();
  res.indexEntries += n;
  // Order: (key, record number) rising; in a unique index the keys alone.
  for (size_t i = 1; i < n; ++i) {
    const int c = std::memcmp(w.keys.data() + (i - 1) * k, w.keys.data() + i * k, k);
    if (c > 0 || (c == 0 && (h.unique || w.recnos[i - 1] >= w.recnos[i])))
      faults.add("out of order: record " + std::to_string(w.recnos[i]) + " under " +
                 shownKey(std::string_view(w.keys).substr(i * k, k)) + " comes after record " +
                 std::to_string(w.recnos[i - 1]) + " under " +
                 shownKey(std::string_view(w.keys).substr((i - 1) * k, k)));
  }
  std::vector<uint32_t> inIndex(size_t(records) + 1, 0);  // entries per record
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = w.recnos[i];
    if (r == 0 || r > records)
      faults.add("the entry under " + shownKey(std::string_view(w.keys).substr(i * k, k)) +
                 " names record " + std::to_string(r) + ", past the table's " +
                 std::to_string(records) + " records");
    else if (++inIndex[r] == 2)
      faults.add("record " + std::to_string(r) + " is in it more than once");
  }
  if (!tableOpen) return;
  std::string keys;
  if (!recordKeys(rt, h, keys, faults)) return;
  // Every entry under the key its record has now.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = w.recnos[i];
    if (r == 0 || r > records) continue;
    const std::string_view entry = std::string_view(w.keys).substr(i * k, k);
    const std::string_view now = std::string_view(keys).substr(size_t(r - 1) * k, k);
    if (entry != now)
      faults.add("record " + std::to_string(r) + " is under " + shownKey(entry) + ", its key is " +
                 shownKey(now));
  }
  if (!h.unique) {
    for (uint32_t r = 1; r <= records; ++r)
      if (inIndex[r] == 0)
        faults.add("record " + std::to_string(r) + " (key " +
                   shownKey(std::string_view(keys).substr(size_t(r - 1) * k, k)) + ") is missing");
    return;
  }
  // A unique index holds one record of each key.
  std::vector<std::string_view> held;
  held.reserve(n);
  for (size_t i = 0; i < n; ++i) held.push_back(std::string_view(w.keys).substr(i * k, k));
  std::sort(held.begin(), held.end());
  std::string_view last;
  bool any = false;
  for (uint32_t r = 1; r <= records; ++r) {
    const std::string_view key = std::string_view(keys).substr(size_t(r - 1) * k, k);
    if (any && key == last) continue;
    if (!std::binary_search(held.begin(), held.end(), key))
      faults.add("record " + std::to_string(r) + " (key " + shownKey(key) + ") is missing");
    // Only the first record of a run of equal keys is looked for.
    last = key;
    any = true;
  }
}

}  // namespace

CheckResult checkTable(xbase::Runtime& rt, const std::string& file,
                       const std::vector<std::string>& indexes,
                       const std::function<void(const std::string&)>& report, bool firstIsDefault) {
  CheckResult res;
  xbase::Env& env = *rt.env;
  const std::string name = shortName(file);
  {
    FaultLines faults(report, name, res.faults);
    auto opened = env.open(file, xbase::OpenMode::Read);
    if (!opened.isOk()) {
      faults.add("cannot be read: " + what(opened.status()));
      return res;
    }
    auto f = opened.take();
    auto size = f->size();
    if (!size.isOk()) {
      faults.add("cannot be read: " + what(size.status()));
      return res;
    }
    std::string head(std::min<uint64_t>(*size, 65536), '\0');
    size_t got = 0;
    if (const xbase::Status s = f->read(0, head.data(), head.size(), &got); !s.isOk()) {
      faults.add("cannot be read: " + what(s));
      return res;
    }
    head.resize(got);
    // The header against itself first; the count against the size below.
    xbase::DbfHeader& h = res.header;
    if (const xbase::Status s = xbase::dbf::decodeHeader(head, UINT64_MAX, file, &h); !s.isOk()) {
      faults.add("header: " + what(s));
      return res;
    }
    res.headerRead = true;
    const uint64_t body = *size - h.headerLength;
    res.wholeRecords = std::min<uint64_t>(h.recordCount, body / h.recordLength);
    if (res.wholeRecords < h.recordCount) {
      faults.add("the header counts " + std::to_string(h.recordCount) +
                 " records, the file holds " + std::to_string(res.wholeRecords) +
                 " whole ones (it was cut short)");
    } else {
      const uint64_t after = body - uint64_t(h.recordCount) * h.recordLength;
      // The end-of-file mark right after the records, alone or followed by
      // less than one record: the first bytes of a record an append was
      // writing when it was stopped between two of its writes (the header
      // counts only the records before the mark).
      bool endMark = false;
      if (after >= 1 && after <= h.recordLength) {
        char c = 0;
        size_t one = 0;
        endMark =
            f->read(*size - after, &c, 1, &one).isOk() && one == 1 && c == xbase::dbf::kEndOfFile;
      }
      if (after >= 1 && !endMark)
        faults.add("the file holds " + std::to_string(after) + " bytes after its " +
                   std::to_string(h.recordCount) + " records (records its header does not count?)");
    }
    bool memoFields = false;
    for (const auto& fd : h.fields) memoFields = memoFields || fd.type == 'M';
    if (memoFields && h.version != xbase::dbf::kVersionMemo)
      faults.add("header: it has memo fields, but its first byte (" + hexByte(h.version) +
                 ") tells other programs it has no memo file");

    // The memo file: its header through the memo code, its texts read here
    // (both for reading only).
    std::unique_ptr<xbase::File> memo;
    uint64_t memoSize = 0;
    std::string memoName;
    if (memoFields) {
      const std::string mp = env.resolve(xbase::Table::memoPathOf(file));
      memoName = shortName(mp);
      FaultLines memoFaults(report, memoName, res.faults);
      if (!env.exists(mp)) {
        memoFaults.add("missing: the memo texts of " + name + " are lost");
      } else if (auto m = xbase::Memo::open(&env, mp, true); !m.isOk()) {
        memoFaults.add("header: " + what(m.status()));
      } else if (auto mf = env.open(mp, xbase::OpenMode::Read); !mf.isOk()) {
        memoFaults.add("cannot be read: " + what(mf.status()));
      } else if (auto ms = mf.value()->size(); !ms.isOk()) {
        memoFaults.add("cannot be read: " + what(ms.status()));
      } else {
        memoSize = ms.value();
        memo = mf.take();
      }
    }

    // Every record: its deletion flag, and the memo chain of each memo field.
    // The faults are told in the order of the records once the memo texts
    // have been looked at.
    struct RecordFault {
      uint32_t recno;
      uint16_t field;   // 0xFFFF: the deletion flag
      std::string raw;  // the bytes of a memo field that holds no block number
    };
    std::vector<RecordFault> recordFaults;
    std::vector<MemoPointer> pointers;
    FaultLines recordLines(report, name, res.faults);
    std::vector<uint32_t> offsets;
    uint32_t off = 1;
    for (const auto& fd : h.fields) {
      offsets.push_back(off);
      off += uint32_t(fd.width);
    }
    const size_t batch = std::max<size_t>(1, (size_t(1) << 20) / h.recordLength);
    std::string buf;
    std::string readFailure;
    for (uint64_t first = 1; first <= res.wholeRecords; first += batch) {
      const uint64_t count = std::min<uint64_t>(batch, res.wholeRecords - first + 1);
      buf.resize(count * h.recordLength);
      const uint64_t at = h.headerLength + (first - 1) * h.recordLength;
      if (const xbase::Status s = f->readExact(at, buf.data(), buf.size()); !s.isOk()) {
        readFailure = "records from " + std::to_string(first) + " on cannot be read: " + what(s);
        res.wholeRecords = first - 1;
        break;
      }
      for (uint64_t j = 0; j < count; ++j) {
        const uint32_t r = uint32_t(first + j);
        const char* rec = buf.data() + j * h.recordLength;
        if (rec[0] != xbase::dbf::kLive && rec[0] != xbase::dbf::kMarked) {
          recordFaults.push_back({r, 0xFFFF, std::string(1, rec[0])});
          res.unreadable.push_back(r);
          continue;
        }
        for (size_t i = 0; i < h.fields.size(); ++i) {
          if (h.fields[i].type != 'M') continue;
          const std::string_view raw(rec + offsets[i], size_t(h.fields[i].width));
          if (!memoFieldReadable(raw)) {
            recordFaults.push_back({r, uint16_t(i), std::string(raw)});
            continue;
          }
          const uint32_t block = xbase::dbf::memoBlockOf(raw);
          if (block != 0 && memo) pointers.push_back({r, uint16_t(i), block});
        }
      }
    }
    if (memo) {
      if (const xbase::Status s = sweepMemo(*memo, memoSize, pointers); !s.isOk()) {
        FaultLines memoFaults(report, memoName, res.faults);
        memoFaults.add("cannot be read: " + what(s));
        pointers.clear();
      }
    }
    // Both lists are in record order: told merged.
    size_t a = 0, b = 0;
    while (a < recordFaults.size() || b < pointers.size()) {
      if (b < pointers.size() && pointers[b].outcome == MemoPointer::Ok) {
        ++res.memos;
        ++b;
        continue;
      }
      const bool takeFault =
          b >= pointers.size() ||
          (a < recordFaults.size() && (recordFaults[a].recno < pointers[b].recno ||
                                       (recordFaults[a].recno == pointers[b].recno &&
                                        recordFaults[a].field < pointers[b].field)));
      if (takeFault) {
        const RecordFault& rf = recordFaults[a++];
        const std::string rec = "record " + std::to_string(rf.recno) + ": ";
        if (rf.field == 0xFFFF)
          recordLines.add(rec + "its deletion flag is " +
                          hexByte(static_cast<unsigned char>(rf.raw[0])) +
                          ", neither blank nor * (it is no record)");
        else
          recordLines.add(rec + shown(h.fields[rf.field].name) + " holds " + shownKey(rf.raw) +
                          ", not a memo block number");
        continue;
      }
      const MemoPointer& p = pointers[b++];
      res.badMemoBlocks.push_back(p.block);
      const std::string at =
          "record " + std::to_string(p.recno) + ": " + shown(h.fields[p.field].name);
      if (p.outcome == MemoPointer::Past)
        recordLines.add(at + " points to block " + std::to_string(p.block) + ", past the end of " +
                        memoName);
      else if (p.outcome == MemoPointer::NoEnd)
        recordLines.add(at + " at block " + std::to_string(p.block) +
                        ": memo text runs past the end of the memo file");
      else
        recordLines.add(at + " at block " + std::to_string(p.block) +
                        ": memo text without terminator");
    }
    if (!readFailure.empty()) recordLines.add(readFailure);
    std::sort(res.badMemoBlocks.begin(), res.badMemoBlocks.end());
    res.badMemoBlocks.erase(std::unique(res.badMemoBlocks.begin(), res.badMemoBlocks.end()),
                            res.badMemoBlocks.end());
  }

  // The indexes, against the records as the table gives them.
  rt.areas->select(kListArea);
  bool tableOpen = false;
  try {
    rt.areas->use(file, {}, true);
    tableOpen = true;
  } catch (const xbase::Error&) {
    if (!indexes.empty())
      report(name + ": the index keys are not compared with the records: the table does not open");
  }
  const uint32_t records = uint32_t(res.wholeRecords);
  for (size_t i = 0; i < indexes.size(); ++i) {
    res.indexes.push_back(indexes[i]);
    try {
      checkIndex(rt, indexes[i], tableOpen, records, res, report, firstIsDefault && i == 0);
    } catch (const xbase::Error& e) {
      ++res.faults;
      report(shortName(indexes[i]) + ": cannot be checked: " + shown(describe(e)));
    }
  }
  if (tableOpen) rt.areas->closeCurrent();
  return res;
}

namespace {

// The default index of the repaired copy: the key of the old default index
// when its header could be read and its key works on the table, else the
// first field (as a load makes it).
struct NewKey {
  std::string text;
  bool unique = false;
};

// Writes the readable records of `file` (as the check found them) into the
// new table `target` with its default index: built under scratch names, the
// index renamed into place first, then the table with its memo file. A
// stop leaves no table under `target`, or the whole of it.
uint64_t salvage(xbase::Runtime& rt, const std::string& file, const std::string& target,
                 const CheckResult& res, NewKey key) {
  xbase::Env& env = *rt.env;
  xbase::WorkAreas& areas = *rt.areas;
  const xbase::DbfHeader& h = res.header;
  areas.closeAll();
  auto opened = env.open(file, xbase::OpenMode::Read);
  if (!opened.isOk()) throw Refused("cannot read " + file + ": " + opened.status().toString());
  auto in = opened.take();
  std::unique_ptr<xbase::Memo> memo;
  bool memoFields = false;
  for (const auto& fd : h.fields) memoFields = memoFields || fd.type == 'M';
  if (memoFields) {
    const std::string mp = env.resolve(xbase::Table::memoPathOf(file));
    if (env.exists(mp))
      if (auto m = xbase::Memo::open(&env, mp, true); m.isOk()) memo = m.take();
  }

  xbase::TablePair pair(&env, target);
  const std::string scratchIndex = baseOf(pair.scratchPath()) + xbase::kIndexExt;
  ScratchIndexGuard indexScratch{env, scratchIndex};
  uint64_t copied = 0;
  try {
    struct Closed {
      xbase::WorkAreas& areas;
      ~Closed() {
        try {
          areas.select(kListArea);
          areas.closeCurrent();
        } catch (...) {
          // The failure being unwound is the one to report.
        }
      }
    } closed{areas};
    areas.select(kListArea);
    areas.create(pair.scratchPath(), h.fields);
    areas.use(pair.scratchPath());
    xbase::WorkArea& wa = areas.current();
    xbase::Table& t = *wa.table();
    std::vector<uint32_t> offsets;
    uint32_t off = 1;
    for (const auto& fd : h.fields) {
      offsets.push_back(off);
      off += uint32_t(fd.width);
    }
    std::string rec(h.recordLength, ' ');
    size_t skip = 0;
    for (uint32_t r = 1; r <= res.wholeRecords; ++r) {
      if (skip < res.unreadable.size() && res.unreadable[skip] == r) {
        ++skip;
        continue;
      }
      const uint64_t at = h.headerLength + uint64_t(r - 1) * h.recordLength;
      if (const xbase::Status s = in->readExact(at, rec.data(), rec.size()); !s.isOk())
        throw Refused("cannot read " + file + ": " + s.toString());
      std::vector<std::pair<int, std::string>> texts;
      for (size_t i = 0; i < h.fields.size(); ++i) {
        if (h.fields[i].type != 'M') continue;
        char* raw = rec.data() + offsets[i];
        const uint32_t block = xbase::dbf::memoBlockOf(std::string_view(raw, 10));
        std::memset(raw, ' ', 10);
        if (block == 0 || !memo ||
            std::binary_search(res.badMemoBlocks.begin(), res.badMemoBlocks.end(), block))
          continue;
        if (auto text = memo->read(block); text.isOk() && !text.value().empty())
          texts.emplace_back(int(i), text.take());
      }
      if (const xbase::Status s = t.appendBlank(); !s.isOk())
        throw Refused(writeFailure(shortName(target), s));
      if (const xbase::Status s = t.setRecordBytes(rec); !s.isOk())
        throw Refused(writeFailure(shortName(target), s));
      for (auto& [i, text] : texts)
        if (const xbase::Status s = t.put(i, xbase::Value::memo(std::move(text))); !s.isOk())
          throw Refused(writeFailure(shortName(target), s));
      ++copied;
    }
    if (const xbase::Status s = t.flush(); !s.isOk())
      throw Refused(writeFailure(shortName(target), s));
    const xbase::KeyCompiler& compile = areas.keyCompiler();
    xbase::KeyFn fn = compile && !key.text.empty() ? compile(key.text) : xbase::KeyFn();
    if (fn && copied > 0) {
      try {
        wa.go(1);
        if (xbase::ntx::keySizeFor(fn()) == 0) fn = {};
      } catch (const xbase::Error&) {
        fn = {};
      }
    }
    if (!fn) {
      key = {h.fields[0].name, false};
      fn = [&wa] { return wa.get(0); };
    }
    wa.indexOn(key.text, fn, scratchIndex, key.unique);
  } catch (const xbase::Error& e) {
    // The work went to scratch files; the user asked for `target`.
    throw Refused(shown(writeFailure(shortName(target), e)));
  }
  if (const xbase::Status st =
          env.replaceWith(scratchIndex, env.resolve(baseOf(target) + xbase::kIndexExt));
      !st.isOk())
    throw Refused(writeFailure(shortName(target), st));
  indexScratch.armed = false;
  if (const xbase::Status st = pair.commitClosed(); !st.isOk())
    throw Refused(writeFailure(shortName(target), st));
  return copied;
}

}  // namespace

int runCheck(xbase::Runtime& rt, const Parsed& p, Streams& io) {
  xbase::Env& env = *rt.env;
  if (p.words.size() != 1) throw UsageError("one database NAME is needed");
  if (p.has("out") && !p.has("repair")) throw UsageError("--out goes with --repair");
  const std::string file = tableFileFor(rt, p.words[0]);
  if (!env.exists(file)) throw Refused("no database " + file + " in this directory");
  if (const auto st = env.stat(file); st.isOk() && (st.value().isDir || st.value().isSpecial))
    throw Refused(file + " is not a database file");
  std::string target;
  if (p.has("repair")) {
    std::string out = p.value("out").value_or(baseOf(shortName(file)) + "_R");
    if (out.empty()) throw UsageError("--out needs a database name");
    if (out.find('.') == std::string::npos) out += xbase::kTableExt;
    target = tableFileFor(rt, out);
    if (xbase::iequals(shortName(target), shortName(file)) ||
        xbase::iequals(baseOf(shortName(target)), baseOf(shortName(file))))
      throw Refused("--out " + out + " would write over " + shortName(file) +
                    " or its memo and index files");
    if (env.exists(target))
      throw Refused("database " + shortName(target) + " already exists: name a new one with --out");
    checkOutName(rt, out, file);
    checkNewTable(rt, target);
  }
  std::vector<std::string> indexes;
  const std::string defaultIndex = env.resolve(baseOf(file) + xbase::kIndexExt);
  const bool haveDefault = env.exists(defaultIndex);
  if (haveDefault) indexes.push_back(defaultIndex);
  // Other index files of the table, named with --index.
  if (const auto more = p.value("index")) {
    std::stringstream ss(*more);
    std::string name;
    while (std::getline(ss, name, ',')) {
      if (name.empty()) continue;
      if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        throw UsageError("--index: '" + name + "': an index is named without a folder");
      if (name.find('.') == std::string::npos) name += xbase::kIndexExt;
      const std::string path = env.resolve(name);
      if (!env.exists(path)) throw Refused("no index file " + name + " in this directory");
      if (std::find(indexes.begin(), indexes.end(), path) == indexes.end()) indexes.push_back(path);
    }
  }

  const CheckResult res = checkTable(
      rt, file, indexes, [&](const std::string& line) { io.out << line << "\n"; }, haveDefault);
  const std::string name = shortName(file);
  if (res.faults == 0) {
    io.out << name << ": sound: " << res.wholeRecords
           << (res.wholeRecords == 1 ? " record, " : " records, ") << res.memos
           << (res.memos == 1 ? " memo text, " : " memo texts, ") << res.indexes.size()
           << (res.indexes.size() == 1 ? " index" : " indexes") << " with " << res.indexEntries
           << " entries\n";
  } else {
    io.out << name << ": " << res.faults << (res.faults == 1 ? " fault" : " faults") << "\n";
  }
  if (!target.empty()) {
    if (!res.headerRead)
      throw Refused(name + ": its header cannot be read, so no record can be salvaged");
    const uint64_t copied =
        salvage(rt, file, target, res, NewKey{res.defaultKey, res.defaultUnique});
    io.out << shortName(target) << ": " << copied << " records salvaged of "
           << res.header.recordCount << ", with the index " << baseOf(shortName(target))
           << xbase::kIndexExt << "\n";
  }
  return res.faults == 0 ? kOk : kRefused;
}

}  // namespace tl::cli
