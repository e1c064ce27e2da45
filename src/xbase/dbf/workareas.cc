/*
 * Keeps a fixed set of numbered work areas and the number of the selected one, and opens, closes,
 * finds and creates tables through them. Opening goes through the selected area: its old table is
 * closed, pending changes in the other areas are flushed, and only then is the new file resolved,
 * checked for an alias clash and opened. Creating a table from a structure table reads its rows
 * into field descriptions and hands them to the same routine that serves direct creation, so both
 * get the same normalising and validation.
 */
#include "xbase/dbf/workarea.h"

#include <cstdlib>
#include <ctime>

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea_detail.h"
#include "xbase/env.h"

namespace xbase {

using namespace wa;

// ---------------------------------------------------------------- WorkAreas

WorkAreas::WorkAreas(Env* env, Sets* sets) : env_(env), sets_(sets ? sets : &ownSets_) {
  // Numbers start at 1 while the vector starts at 0, so area n sits at index n - 1.
  for (int i = 1; i <= kAreas; ++i) areas_.push_back(std::make_unique<WorkArea>(this, i));
}

WorkAreas::~WorkAreas() {
  for (auto& a : areas_) {
    // closeTable() can throw after it has closed the area. An exception leaving a destructor would
    // end the program, and the remaining areas would stay unclosed.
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
  if (n < 1 || n > kAreas)
    throw Error(ErrorClass::Db, "work area out of range", "SELECT", {Value::num(n)});
  return *areas_[size_t(n - 1)];
}

int WorkAreas::freeArea() const {
  for (int i = 0; i < kAreas; ++i)
    if (!areas_[size_t(i)]->used()) return i + 1;
  return 0;
}

void WorkAreas::select(int n) {
  // Zero asks for the lowest free area. When none is free the throw comes before selected_
  // changes.
  if (n == 0) {
    int f = freeArea();
    if (f == 0) throw Error(ErrorClass::Db, "no free work area", "SELECT");
    selected_ = f;
    return;
  }
  if (n < 1 || n > kAreas)
    throw Error(ErrorClass::Db, "work area out of range", "SELECT", {Value::num(n)});
  selected_ = n;
}

WorkArea* WorkAreas::find(std::string_view alias) {
  // Only the argument is upper-cased here; the match relies on use() storing aliases in upper
  // case.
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

void WorkAreas::use(const std::string& file, const std::string& aliasIn, bool readOnly) {
  WorkArea& w = current();
  // The old table is gone even if the new one then fails to open. An empty file name stops after
  // this close and the flush.
  w.closeTable();
  // The file may be open in another area with changes not yet written.
  flushAll();
  std::string name = trimBoth(file);
  if (name.empty()) return;
  std::string path = w.resolveExisting(name, kTableExt, "USE");
  // Without a given alias, the name up to its first dot serves: "data/cust.old.dbf" gives CUST.
  std::string alias = upper(trimBoth(aliasIn.empty() ? baseName(path) : aliasIn));
  if (WorkArea* other = find(alias); other && other != &w)
    throw Error(ErrorClass::Db, "alias already in use", "USE", {Value::chr(alias)});
  // A table already open in another area opens here for reading only: two
  // writers with their own record counts would write over each other.
  bool elsewhere = false;
  for (auto& a : areas_)
    if (a.get() != &w && a->used() && a->fileName() == path) elsewhere = true;
  auto t = Table::open(env_, path, elsewhere || readOnly);
  // Retried only when the refused file is the table itself; a refusal that names another file is
  // reported as it is.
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
      // Later failures are dropped so that every area still gets closed; the first one is thrown
      // at the end, after area 1 is selected.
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
  // L, D and M widths are fixed whatever the caller passed, and this must precede
  // validateFields(), which judges the final values.
  for (FieldDesc& f : fields) {
    f.name = upper(trimBoth(f.name));
    if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 'a' + 'A');
    switch (f.type) {
      case 'L':
        f.width = 1;
        f.decimals = 0;
        break;
      case 'D':
        f.width = 8;
        f.decimals = 0;
        break;
      case 'M':
        f.width = 10;
        f.decimals = 0;
        break;
      case 'C': f.decimals = 0; break;
      default: break;
    }
  }
  std::string path = current().resolveNew(file, kTableExt);
  Status v = Table::validateFields(fields);
  if (!v.isOk()) throw Error(ErrorClass::Db, v.message(), "CREATE", {Value::chr(path)});
  TablePair out(env_, path);
  Status s = out.create(fields, today());
  if (s.isOk()) s = out.commit();
  if (!s.isOk()) {
    reportFileError(s.dosCode());
    throw toError(s, "CREATE", path);
  }
}

void WorkAreas::createExtended(const std::string& file) {
  create(file, {{"FIELD_NAME", 'C', 10, 0},
                {"FIELD_TYPE", 'C', 1, 0},
                {"FIELD_LEN", 'N', 3, 0},
                {"FIELD_DEC", 'N', 3, 0}});
}

void WorkAreas::createFrom(const std::string& file, const std::string& extendedFile) {
  // The structure table may be open in an area with rows not yet written.
  flushAll();
  std::string path = current().resolveExisting(extendedFile, kTableExt, "CREATE");
  auto st = Table::open(env_, path, true);
  if (!st.isOk()) throw toError(st.status(), "CREATE", path);
  std::unique_ptr<Table> t = st.take();
  int fn = t->fieldIndex("FIELD_NAME"), ft = t->fieldIndex("FIELD_TYPE"),
      fl = t->fieldIndex("FIELD_LEN"), fd = t->fieldIndex("FIELD_DEC");
  // FIELD_DEC may be absent; decimals then count as 0.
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
    f.decimals =
        fd >= 0 ? int(std::strtol(trimBoth(std::string(t->raw(fd))).c_str(), nullptr, 10)) : 0;
    if (f.type == 'C') {
      // Undoes the split made by copyStructureExtended(): a width of 300 is stored as 44 and 1,
      // and 44 + 1 * 256 is 300. It must happen before create(), which zeroes the decimals of C
      // fields.
      f.width += f.decimals * 256;
      f.decimals = 0;
    }
    fields.push_back(f);
  }
  t.reset();
  create(file, fields);
}

}  // namespace xbase
