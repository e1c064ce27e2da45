// TableAccess: what the expression layer needs from the open tables.
//
// The evaluator reads fields and asks about the work areas only through this
// interface; the host installs the implementation over the run time's work
// areas (makeWorkAreaTables in runtime/workarea_tables.h). Tests and benchmarks
// may install a small in-memory one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase {

// An area as a field read finds it (see TableAccess::place).
struct TablePlace {
  int area = 0;
  uint64_t generation = 0;
  const char* record = nullptr;
};

class TableAccess {
 public:
  virtual ~TableAccess() = default;

  // The selected work area (1..255).
  virtual int selected() const = 0;
  // The area whose alias is `alias` (case-insensitive), or a number given as
  // text ("1".."255"), or a single letter A..J for areas 1..10; 0 when none.
  virtual int areaOf(std::string_view alias) const = 0;
  // A number that changes whenever the table open in `area` changes (USE,
  // close, structure change); a table opened later never gets the number of
  // an earlier one. Field positions cached for an area stay valid while it
  // is unchanged. 0 means no table is open in the area.
  virtual uint64_t generation(int area) const = 0;

  // Field lookup in the table of `area`: index from 0, or -1 when there is no
  // such field (or no table).
  virtual int fieldIndex(int area, std::string_view name) const = 0;
  virtual int fieldCount(int area) const = 0;
  virtual std::string fieldName(int area, int index) const = 0;
  // Type letter (C N D L M), width and decimals of a field.
  virtual char fieldType(int area, int index) const = 0;
  virtual int fieldWidth(int area, int index) const = 0;
  virtual int fieldDecimals(int area, int index) const = 0;

  // Reads a field of the current record into `out` (reusing its buffer):
  // character fields keep their trailing blanks, numbers carry the field's
  // width and decimals, memos are read from the memo file.
  virtual void readField(int area, int index, Value& out) = 0;
  // Where a field lies in the record bytes that record() gives: its offset
  // from the record's start (the deletion flag is byte 0), or -1 when the
  // area gives no record bytes (the evaluator then calls readField).
  virtual int fieldOffset(int area, int index) const {
    (void)area, (void)index;
    return -1;
  }
  // The current record's bytes of `area` (valid until the record pointer
  // moves or the record changes), or nullptr when they cannot be had
  // without an error: readField() then reads the field and reports it.
  virtual const char* record(int area) {
    (void)area;
    return nullptr;
  }
  // What a field read needs of an area in one call: the area `area` stands
  // for (the selected one for 0), generation() of its table, and the
  // current record's bytes when they are at hand without reading (nullptr:
  // record() reads them). The default asks the calls above.
  using Place = TablePlace;
  virtual Place place(int area) {
    Place p;
    p.area = area ? area : selected();
    p.generation = generation(p.area);
    return p;
  }
  // Assigns a field of the current record (REPLACE semantics: text cut or
  // blank-padded to the width). Raises "type mismatch" for a wrong type.
  virtual void writeField(int area, int index, const Value& v) = 0;

  // Record state of an area (the selected one when area is 0).
  virtual bool used(int area) const = 0;
  virtual std::string alias(int area) const = 0;
  virtual std::string dbfName(int area) const = 0;  // DBF(): the alias or file name
  virtual double recno(int area) const = 0;
  virtual double reccount(int area) const = 0;
  virtual bool eof(int area) const = 0;
  virtual bool bof(int area) const = 0;
  virtual bool found(int area) const = 0;
  virtual bool deleted(int area) const = 0;
  // Index state.
  virtual int indexOrd(int area) const = 0;
  virtual std::string indexKey(int area, int order) const = 0;  // "" when none
  virtual std::string indexExt() const { return ".NTX"; }
};

}  // namespace xbase
