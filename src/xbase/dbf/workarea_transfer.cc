#include "xbase/dbf/workarea.h"

#include <cstdlib>
#include <exception>

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea_detail.h"
#include "xbase/env.h"

namespace xbase {

using namespace wa;

// ---------------------------------------------------------------- transfers

long WorkArea::copyTo(const std::string& file, const CondFn& cond,
                      const std::vector<std::string>& fields) {
  requireTable("COPY");
  commit();
  std::string path = resolveNew(file, kTableExt);
  if (path == table_->path())
    throw Error(ErrorClass::Open, "open error", "COPY", {Value::chr(path)}, 5);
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
  TablePair out(env, path);
  raise(out.create(desc, owner_->today()), "COPY");
  Table* to = out.table();
  to->setBatch(true);
  long n = 0;
  std::string rec;
  for (goTop(); !eof_; skip(1)) {
    {
      SelectScope scope(owner_, number_);
      if (cond && !cond()) continue;
    }
    raise(table_->load(), "COPY");
    raise(out.named(to->appendBlank()), "COPY");
    if (fields.empty()) {
      // Every field in its own order: the record as it is stored.
      rec.assign(table_->recordBytes());
      rec[0] = table_->deleted() ? dbf::kMarked : dbf::kLive;
    } else {
      rec.assign(1, table_->deleted() ? dbf::kMarked : dbf::kLive);
      for (int i : src) rec.append(table_->raw(i));
    }
    raise(out.named(to->setRecordBytes(rec)), "COPY");
    for (size_t k = 0; k < src.size(); ++k) {
      if (desc[k].type != 'M') continue;
      // A record without a memo has nothing to copy (its field is blank).
      if (dbf::memoBlockOf(table_->raw(src[k])) == 0) continue;
      auto text = table_->memoText(src[k]);
      if (!text.isOk()) raise(text.status(), "COPY");
      raise(out.named(to->put(int(k), Value::memo(text.take()))), "COPY");
    }
    ++n;
  }
  raise(out.commit(), "COPY");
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
  TablePair out(env, path);
  std::vector<FieldDesc> ext = {{"FIELD_NAME", 'C', 10, 0},
                                {"FIELD_TYPE", 'C', 1, 0},
                                {"FIELD_LEN", 'N', 3, 0},
                                {"FIELD_DEC", 'N', 3, 0}};
  raise(out.create(ext, owner_->today()), "COPY");
  Table* to = out.table();
  for (const FieldDesc& f : desc) {
    raise(out.named(to->appendBlank()), "COPY");
    int len = f.width, dec = f.decimals;
    if (f.type == 'C' && f.width > 255) {
      // Wide character fields keep the high byte of the width in FIELD_DEC.
      len = f.width % 256;
      dec = f.width / 256;
    }
    raise(out.named(to->put(0, Value::chr(f.name))), "COPY");
    raise(out.named(to->put(1, Value::chr(std::string(1, f.type)))), "COPY");
    raise(out.named(to->put(2, Value::num(len, 3, 0))), "COPY");
    raise(out.named(to->put(3, Value::num(dec, 3, 0))), "COPY");
  }
  raise(out.commit(), "COPY");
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
      if (v.isText())
        return Value::num(std::strtod(trimBoth(v.str()).c_str(), nullptr), to.width, to.decimals);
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

void WorkArea::appendHeld(const std::function<void()>& fill) {
  requireTable("APPEND");
  commit();
  table_->setBatch(true);
  table_->hold();
  std::exception_ptr failed;
  try {
    fill();
  } catch (...) {
    failed = std::current_exception();
  }
  if (!table_) {
    // `fill` closed the area: the held records went with the table.
    if (failed) std::rethrow_exception(failed);
    return;
  }
  table_->setBatch(false);
  // What was appended before a failure is kept, as a record by record
  // append would have kept it.
  bool kept = true;
  try {
    commit();
    raise(table_->endHold(), "APPEND");
  } catch (...) {
    kept = false;
    if (!failed) failed = std::current_exception();
  }
  if (kept) {
    try {
      flush();
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  } else {
    // The held records cannot be written: the table stays as it is on disk
    // and the indexes, which took their keys, are left marked and built
    // again from it.
    std::vector<std::string> files;
    for (auto& oi : indexes_) {
      files.push_back(oi.index->path());
      oi.index->discard();
    }
    indexes_.clear();
    const int order = order_;
    const std::string path = table_->path(), alias = alias_;
    (void)table_->close();  // a close during a hold drops the held records
    table_.reset();
    alias_.clear();
    order_ = 0;
    bof_ = false;
    eof_ = true;
    auto again = Table::open(owner_->env(), path);
    if (again.isOk()) {
      open(again.take(), alias);
      try {
        setIndex(files);
        setOrder(order);
      } catch (const Error&) {
        // Left without indexes; they keep their mark for the next open.
      }
    }
  }
  if (failed) std::rethrow_exception(failed);
}

long WorkArea::appendFrom(const std::string& file, const CondFn& cond) {
  requireTable("APPEND");
  // The source may be open in another area with changes not yet written.
  owner_->flushAll();
  std::string path = resolveExisting(file, kTableExt, "APPEND");
  if (path == table_->path())
    throw Error(ErrorClass::Open, "open error", "APPEND", {Value::chr(path)}, 5);
  auto st = Table::open(owner_->env(), path, true);
  if (!st.isOk()) raise(st.status(), "APPEND");
  std::unique_ptr<Table> src = st.take();
  // Target field -> source field, by name.
  std::vector<int> map(size_t(fieldCount()), -1);
  for (int i = 0; i < fieldCount(); ++i) map[size_t(i)] = src->fieldIndex(field(i).name);
  long n = 0;
  // The records appended are held and committed in one step at the end: a
  // stop halfway leaves the table as it was.
  appendHeld([&] {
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
  });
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
      std::string part =
          pos < line.size() ? line.substr(pos, size_t(widths[size_t(i)])) : std::string();
      pos += size_t(widths[size_t(i)]);
      part.resize(size_t(fd.width), ' ');
      Value v;
      switch (fd.type) {
        case 'C': v = Value::chr(part); break;
        case 'N':
          v = Value::num(std::strtod(trimBoth(part).c_str(), nullptr), fd.width, fd.decimals);
          break;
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
  {
    Table::BatchScope batch(table_.get());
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
  }
  flush();
  eof_ = table_->atPhantom();
  return n;
}

}  // namespace xbase
