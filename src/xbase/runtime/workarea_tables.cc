/*
 * Answers the expression layer's questions about fields, records and indexes by passing them on to
 * the run time's work areas. Areas are named by number, with 0 for the selected one, and get()
 * turns the number into a pointer from an array filled once at construction. An area without a
 * table gives a neutral answer, such as empty text, 0 or end of file, instead of an error.
 * readField() is the short path: it decodes record bytes straight into the caller's value and
 * leaves the other cases to readFieldSlowly().
 */
#include "xbase/runtime/workarea_tables.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace xbase {

namespace {

class WorkAreaTables : public TableAccess {
 public:
  explicit WorkAreaTables(WorkAreas& a) : a_(a) {
    // The work areas live as long as the run time: their addresses are
    // looked up once.
    for (int n = 1; n <= WorkAreas::kAreas; ++n) byNumber_[n] = a_.areaAt(n);
  }

  int selected() const override { return a_.selected(); }

  // Tries a number first, then an alias in use, then a single letter, so an alias wins over a
  // letter: if find() knows B as area 5, "B" gives 5, otherwise it gives 2. The result 0 means
  // that no area was found. Callers must test for it before passing it on, because the other
  // methods take 0 as the selected area.
  int areaOf(std::string_view alias) const override {
    if (alias.empty()) return 0;
    bool digits = true;
    for (char c : alias) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
      // At most four digits are converted, so a long run of digits cannot make std::stoi throw for
      // overflow: "99999999999" is read as 9999, which is above kAreas and gives 0.
      int n = std::stoi(std::string(alias.substr(0, 4)));
      return n >= 1 && n <= WorkAreas::kAreas ? n : 0;
    }
    if (WorkArea* w = a_.find(alias)) return w->number();
    if (alias.size() == 1) {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(alias[0])));
      // The letters cover the first ten areas only: C gives 'C' - 'A' + 1 = 3, and J gives 10.
      if (c >= 'A' && c <= 'J') return c - 'A' + 1;
    }
    return 0;
  }

  // An area without a table answers 0. Comparing an earlier answer with a new one shows whether
  // another table has been opened in the area since.
  uint64_t generation(int area) const override {
    WorkArea* w = get(area);
    if (!w || !w->used()) return 0;
    // Changes with every USE (a table's address may be reused by the next).
    return w->generation();
  }

  Place place(int area) override {
    Place p;
    // The selected area is resolved to its real number here, so the place still names the same
    // area after another one is selected.
    p.area = area ? area : a_.selected();
    WorkArea* w = get(p.area);
    Table* t = w ? w->table() : nullptr;
    if (!t) return p;
    p.generation = w->generation();
    // Does not fetch a record: when none is loaded, p.record keeps its initial value and the
    // caller has to get the bytes another way.
    if (t->loaded()) p.record = t->loadedBytes();
    return p;
  }

  // Returns -1 both for an area without a table and, by way of the work area, for whatever its own
  // lookup answers.
  int fieldIndex(int area, std::string_view name) const override {
    WorkArea* w = get(area);
    return w && w->used() ? w->fieldIndex(name) : -1;
  }
  int fieldCount(int area) const override {
    WorkArea* w = get(area);
    return w && w->used() ? w->fieldCount() : 0;
  }
  std::string fieldName(int area, int index) const override {
    const FieldDesc* f = field(area, index);
    return f ? f->name : std::string();
  }
  // An area or index that does not exist is described as type 'C' with width 0 and no decimals, so
  // these calls need no check beforehand.
  char fieldType(int area, int index) const override {
    const FieldDesc* f = field(area, index);
    return f ? f->type : 'C';
  }
  int fieldWidth(int area, int index) const override {
    const FieldDesc* f = field(area, index);
    return f ? f->width : 0;
  }
  int fieldDecimals(int area, int index) const override {
    const FieldDesc* f = field(area, index);
    return f ? f->decimals : 0;
  }

  void readField(int area, int index, Value& out) override {
    // A field other than a memo is decoded from the record bytes into the
    // caller's value, which it reuses from record to record. Everything
    // else (no table, a memo, a record that cannot be read, which get()
    // then reports) takes the longer way.
    WorkArea* w = get(area);
    Table* t = w ? w->table() : nullptr;
    if (t && t->hasField(index)) {
      const Table::FieldPos& p = t->fieldPos(index);
      const char* rec = t->current();
      if (p.type != 'M' && rec) {
        dbf::decodeAt(p.type, int(p.width), p.decimals, rec + p.offset, out);
        // Bytes read in place from pages the file lost meanwhile are
        // reported when the record is left or read through get().
        return;
      }
    }
    readFieldSlowly(w, t, index, out);
  }
  // Kept out of line so that the rarely needed code does not swell readField(), which runs for
  // each field read.
  [[gnu::noinline]] void readFieldSlowly(WorkArea* w, Table* t, int index, Value& out) {
    if (t && t->hasField(index) && t->fieldPos(index).type != 'M' && t->current() &&
        !t->recordLost()) {
      const Table::FieldPos& p = t->fieldPos(index);
      dbf::decodeField(p.type, int(p.width), p.decimals,
                       std::string_view(t->loadedBytes() + p.offset, p.width), out);
      return;
    }
    // Without a table the caller's value is reset, so nothing from an earlier read stays in it.
    if (!t) {
      out = Value();
      return;
    }
    // t is not null here and was taken from w, so w cannot be null either.
    out = w->get(index);
  }
  // The offset counts from the start of the bytes that record() returns. It is -1 without a table
  // or for an index outside 0 to fieldCount() - 1.
  int fieldOffset(int area, int index) const override {
    WorkArea* w = get(area);
    Table* t = w && w->used() ? w->table() : nullptr;
    if (!t || index < 0 || index >= t->fieldCount()) return -1;
    return int(t->fieldOffset(index));
  }
  const char* record(int area) override {
    WorkArea* w = get(area);
    Table* t = w ? w->table() : nullptr;
    return t ? t->current() : nullptr;
  }
  void writeField(int area, int index, const Value& v) override {
    WorkArea* w = get(area);
    if (w && w->used()) w->put(index, v);
  }

  bool used(int area) const override {
    WorkArea* w = get(area);
    return w && w->used();
  }
  std::string alias(int area) const override {
    WorkArea* w = get(area);
    return w && w->used() ? w->alias() : std::string();
  }
  std::string dbfName(int area) const override { return alias(area); }
  double recno(int area) const override {
    WorkArea* w = get(area);
    return w && w->used() ? w->recno() : 0;
  }
  double reccount(int area) const override {
    WorkArea* w = get(area);
    return w && w->used() ? w->lastrec() : 0;
  }
  // An area without a table is at its end and, in bof(), at its beginning too, so a loop that runs
  // until end of file stops at once.
  bool eof(int area) const override {
    WorkArea* w = get(area);
    return !w || !w->used() || w->eof();
  }
  bool bof(int area) const override {
    WorkArea* w = get(area);
    return !w || !w->used() || w->bof();
  }
  bool found(int area) const override {
    WorkArea* w = get(area);
    return w && w->used() && w->found();
  }
  bool deleted(int area) const override {
    WorkArea* w = get(area);
    return w && w->used() && w->deleted();
  }
  int indexOrd(int area) const override {
    WorkArea* w = get(area);
    return w && w->used() ? w->indexOrd() : 0;
  }
  std::string indexKey(int area, int order) const override {
    WorkArea* w = get(area);
    return w && w->used() ? w->indexKey(order) : std::string();
  }
  std::string indexExt() const override { return kIndexExt; }

 private:
  // Null means only that the number is out of range. An area that is returned may have no table
  // open, so callers also check used() or table().
  WorkArea* get(int area) const {
    if (area == 0) area = a_.selected();
    if (area < 1 || area > WorkAreas::kAreas) return nullptr;
    return byNumber_[area];
  }
  const FieldDesc* field(int area, int index) const {
    WorkArea* w = get(area);
    if (!w || !w->used() || index < 0 || index >= w->fieldCount()) return nullptr;
    return &w->field(index);
  }

  WorkAreas& a_;
  // Areas count from 1; the extra element 0 stays null and lets the area number serve as the
  // index.
  WorkArea* byNumber_[WorkAreas::kAreas + 1] = {};
};

}  // namespace

// The caller owns the result, which refers to areas and must be destroyed before them.
std::unique_ptr<TableAccess> makeWorkAreaTables(WorkAreas& areas) {
  return std::make_unique<WorkAreaTables>(areas);
}

}  // namespace xbase
