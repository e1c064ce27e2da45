/*
 * Opens one of two auxiliary tables in a work area of its own, indexes it and hands it to the view
 * port. Both entry points go through editAux(), where a Presel made first selects that area and,
 * on leaving, closes the table and returns to the caller's area.
 */
#include "import/auxedit.h"

#include <string>
#include <vector>

#include "import/codes.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "tools/viewport.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"

namespace tl {

using xbase::Runtime;
using xbase::Value;

namespace {

Value arrayOf(size_t n, const Value& fill) {
  Value a = Value::newArray(n);
  for (Value& v : *a.arr()) v = fill;
  return a;
}

// A value that is not text gives "", so an index key can still be put together from it.
std::string fieldText(xbase::WorkArea& wa, const char* name) {
  const Value v = wa.get(name);
  return v.isText() ? v.str() : std::string();
}

// PRESEL: the caller's work area, selected again (on its first record when
// a table is open there) on every way out; the auxiliary table is closed.
class Presel {
 public:
  // The caller's area is noted in the initializer, before select() below changes it.
  explicit Presel(Runtime& rt) : rt_(rt), presel_(rt.areas->selected()) {
    rt.areas->select(kAuxArea);
  }
  ~Presel() {
    // Selected again first, since closeCurrent() closes whichever area is current by then.
    rt_.areas->select(kAuxArea);
    rt_.areas->closeCurrent();
    rt_.areas->select(presel_);
    // Nothing open there: going to the top would raise "database required".
    if (rt_.areas->current().used()) rt_.areas->current().goTop();
  }
  Presel(const Presel&) = delete;
  Presel& operator=(const Presel&) = delete;

 private:
  Runtime& rt_;
  int presel_;
};

void editAux(Runtime& rt, bool bbs) {
  Presel presel(rt);
  xbase::WorkArea& wa = rt.areas->current();
  rt.errors.guard([&] { useAuxTable(rt, bbs ? kBbsTable : kCategoryTable); });
  // Without an open table there is nothing to edit; Presel still restores the caller's area.
  if (!wa.used()) return;
  // The name comes first in the key, so entries with the same name follow each other by code.
  if (bbs)
    wa.indexOn(
        kBbsKeyByName,
        [&wa] { return Value::chr(fieldText(wa, "BBS") + " " + fieldText(wa, "BBSCODE")); },
        kBbsIndex);
  else
    wa.indexOn(
        kCategoryKey, [&wa] { return wa.get("CATALOG"); }, kCategoryIndex);
  setQuery(rt, "");
  wa.goTop();
  const size_t n = static_cast<size_t>(wa.fieldCount());
  // Both arrays get the field names, in field order; the arrays made by arrayOf() below match them
  // with n elements each.
  Value flds = Value::newArray(n), fdes = Value::newArray(n);
  for (size_t i = 0; i < n; ++i) {
    (*flds.arr())[i] = Value::chr(wa.field(static_cast<int>(i)).name);
    (*fdes.arr())[i] = Value::chr(wa.field(static_cast<int>(i)).name);
  }
  Value others = Value::newArray(2);
  (*others.arr())[0] = Value::chr("1 Reports;LISTER()");
  (*others.arr())[1] = Value::chr("2 Remove Duplicates;DUMPRECS()");
  viewPort(rt, Value::logic(true), flds, fdes, arrayOf(n, Value::chr("")),
           arrayOf(n, Value::chr("")), arrayOf(n, Value::chr("")), others,
           arrayOf(n, Value::logic(true)));
  // Clears the query again, so that none set during the view port outlasts it.
  setQuery(rt, "");
  rt.areas->select(kAuxArea);
  if (rt.areas->current().used()) rt.areas->current().goTop();
}

}  // namespace

void bbsNamesDatabase(Runtime& rt) { editAux(rt, true); }

void categoryDatabase(Runtime& rt) { editAux(rt, false); }

}  // namespace tl
