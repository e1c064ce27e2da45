#include "xbase/dbf/restructure.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "xbase/dbf/memo_format.h"
#include "xbase/dbf/table.h"

namespace xbase {

namespace {

constexpr uint32_t kChunkRecords = 4096;  // records read and written per step

DayNumber dayOrToday(DayNumber d) {
  if (d) return d;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return dayFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

bool hasMemoField(const std::vector<FieldDesc>& fields) {
  return std::any_of(fields.begin(), fields.end(),
                     [](const FieldDesc& f) { return f.type == 'M'; });
}

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// How one field of the new record is filled from the old one.
struct FieldPlan {
  enum Kind { Blank, Copy, Resize, Renumber, Convert } kind = Blank;
  uint32_t from = 0, to = 0;  // offsets in the old and the new record
  const FieldDesc* src = nullptr;
  const FieldDesc* dst = nullptr;
};

// A value of another type in the form the new field stores, or blanks.
void convert(const FieldPlan& p, std::string_view raw, char* out) {
  const FieldDesc& s = *p.src;
  const FieldDesc& d = *p.dst;
  std::memset(out, ' ', size_t(d.width));
  if (s.type == 'M' || d.type == 'M') return;  // memo texts stay with memo fields
  Value w;
  switch (d.type) {
    case 'C': {
      std::string t = s.type == 'N' ? trimmed(raw) : std::string(raw);
      if (s.type == 'L') t = trimmed(raw);
      w = Value::chr(t);
      break;
    }
    case 'N':
      if (s.type != 'C') return;
      w = Value::num(std::strtod(trimmed(raw).c_str(), nullptr), d.width, d.decimals);
      break;
    case 'D':
    case 'L':
      if (s.type != 'C') return;
      w = dbf::decodeField(d, raw.substr(0, size_t(d.width)));
      if (trimmed(raw).empty()) return;
      break;
    default: return;
  }
  std::string buf(size_t(d.width), ' ');
  if (dbf::encodeField(d, w, buf.data()).isOk()) std::memcpy(out, buf.data(), buf.size());
}

void fill(const FieldPlan& p, const char* oldRec, char* newRec) {
  char* out = newRec + p.to;
  const size_t w = size_t(p.dst->width);
  if (p.kind == FieldPlan::Blank) {
    std::memset(out, ' ', w);
    return;
  }
  std::string_view raw(oldRec + p.from, size_t(p.src->width));
  switch (p.kind) {
    case FieldPlan::Copy: std::memcpy(out, raw.data(), w); return;
    case FieldPlan::Resize:
      // Text keeps its left part; numbers with the same decimals stay right-aligned.
      std::memset(out, ' ', w);
      if (p.dst->type == 'N') {
        std::string t = trimmed(raw);
        if (t.size() <= w) {
          std::memcpy(out + (w - t.size()), t.data(), t.size());
          return;
        }
        // Does not fit (a narrower numeric field): written again below.
        FieldPlan q = p;
        q.kind = FieldPlan::Renumber;
        fill(q, oldRec, newRec);
        return;
      }
      std::memcpy(out, raw.data(), std::min(w, raw.size()));
      return;
    case FieldPlan::Renumber: {
      std::memset(out, ' ', w);
      if (trimmed(raw).empty()) return;  // a blank number stays blank
      Value v = dbf::decodeField(*p.src, raw);
      std::string t;
      if (dbf::formatNumber(v.num(), p.dst->width, p.dst->decimals, &t) && t.size() == w)
        std::memcpy(out, t.data(), w);
      return;
    }
    case FieldPlan::Convert: convert(p, raw, out); return;
    case FieldPlan::Blank: return;
  }
}

}  // namespace

uint64_t restructureSpaceNeeded(uint32_t records, const std::vector<FieldDesc>& fields) {
  uint64_t rec = 1;
  for (const FieldDesc& f : fields) rec += uint64_t(f.width);
  uint64_t need = dbf::kHeaderFixed + dbf::kFieldSize * fields.size() + 2 + rec * records;
  if (hasMemoField(fields)) need += dbt::kBlockSize;
  return need;
}

Status restructure(Env* env, const std::string& path, const std::vector<FieldDesc>& fieldsIn,
                   const RestructureOptions& opt) {
  std::vector<FieldDesc> fields = fieldsIn;
  for (FieldDesc& f : fields) {
    f.name = upper(f.name);
    if (f.type != 'N') f.decimals = 0;
  }
  XB_RETURN_IF_ERROR(Table::validateFields(fields));

  // Opening the old table checks its header against the file and finds its
  // memo file; the records are then read in large pieces from the file.
  auto opened = Table::open(env, path, true);
  if (!opened.isOk()) return opened.status();
  std::unique_ptr<Table> old = opened.take();
  const std::vector<FieldDesc> oldFields = old->fields();
  const uint32_t count = old->recordCount();
  const uint32_t oldLen = old->recordLength();
  const uint64_t oldHead = old->headerLength();
  const std::string memoPath = Table::memoPathOf(path);
  XB_RETURN_IF_ERROR(old->close());
  old.reset();

  std::vector<FieldPlan> plan;
  uint32_t off = 1;
  for (const FieldDesc& d : fields) {
    FieldPlan p;
    p.dst = &d;
    p.to = off;
    off += uint32_t(d.width);
    uint32_t from = 1;
    for (const FieldDesc& s : oldFields) {
      if (iequals(s.name, d.name)) {
        p.src = &s;
        p.from = from;
        break;
      }
      from += uint32_t(s.width);
    }
    if (!p.src) {
      p.kind = FieldPlan::Blank;
    } else if (p.src->type != d.type) {
      p.kind = FieldPlan::Convert;
    } else if (d.type == 'N' && p.src->decimals != d.decimals) {
      p.kind = FieldPlan::Renumber;
    } else if (p.src->width != d.width) {
      p.kind = FieldPlan::Resize;
    } else {
      p.kind = FieldPlan::Copy;
    }
    plan.push_back(p);
  }
  const uint32_t newLen = off;

  DbfHeader h;
  h.fields = fields;
  h.version = hasMemoField(fields) ? dbf::kVersionMemo : dbf::kVersionPlain;
  h.recordCount = count;
  h.headerLength = uint16_t(dbf::kHeaderFixed + dbf::kFieldSize * fields.size() + 1);
  h.recordLength = uint16_t(newLen);
  ymdFromDay(dayOrToday(opt.today), h.year, h.month, h.day);

  auto in = env->open(path, OpenMode::Read);
  if (!in.isOk()) return in.status();
  std::unique_ptr<File> src = in.take();

  std::string tmp;
  auto created = env->createScratch(path, &tmp);
  if (!created.isOk()) return created.status();
  std::unique_ptr<File> out = created.take();
  auto abandon = [&](const Status& s) {
    out.reset();
    (void)env->remove(tmp);
    return s.renamed(tmp, path);
  };

  // The header, the records and the mark, in blocks (BlockWriter).
  std::string head = dbf::encodeHeader(h);
  BlockWriter blocks(out.get(), 0);
  blocks.append(head.data(), head.size());
  Status st;
  std::string oldBuf;
  for (uint32_t first = 0; first < count && blocks.status().isOk(); first += kChunkRecords) {
    const uint32_t n = std::min(kChunkRecords, count - first);
    oldBuf.resize(size_t(n) * oldLen);
    st = src->readExact(oldHead + uint64_t(first) * oldLen, oldBuf.data(), oldBuf.size());
    if (!st.isOk()) return abandon(st);
    for (uint32_t r = 0; r < n; ++r) {
      const char* o = oldBuf.data() + size_t(r) * oldLen;
      char* w = blocks.extend(newLen);
      w[0] = o[0] == dbf::kMarked ? dbf::kMarked : dbf::kLive;
      for (const FieldPlan& p : plan) fill(p, o, w);
    }
    if (opt.progress) opt.progress(first + n, count);
  }
  const char eof = dbf::kEndOfFile;
  blocks.append(&eof, 1);
  st = blocks.finish();
  if (!st.isOk()) return abandon(st);
  src.reset();

  // A table that gains its first memo field needs a memo file; an empty one
  // goes in place first, where the old table (without memo fields) ignores it.
  const bool memoNow = hasMemoField(fields);
  const bool memoBefore = hasMemoField(oldFields);
  if (memoNow && !(memoBefore && env->exists(memoPath))) {
    std::string mtmp;
    auto m = env->createScratch(memoPath, &mtmp);
    if (!m.isOk()) return abandon(m.status());
    std::unique_ptr<File> mf = m.take();
    const std::string mh = dbt::encodeHeader(1);
    Status ms = mf->write(0, mh.data(), mh.size());
    if (ms.isOk()) ms = env->commitScratch(std::move(mf), mtmp, memoPath);
    else {
      mf.reset();
      (void)env->remove(mtmp);
    }
    if (!ms.isOk()) return abandon(ms.renamed(mtmp, memoPath));
  }
  XB_RETURN_IF_ERROR(env->commitScratch(std::move(out), tmp, path));
  // The memo file of a table that has no memo fields left serves nothing.
  if (!memoNow && memoBefore && env->exists(memoPath)) (void)env->remove(env->resolve(memoPath));
  return Status::ok();
}

}  // namespace xbase
