// MemoryTables: a TableAccess over tables held in memory, for tests,
// benchmarks and fuzzing of expressions without files.
#pragma once

#include <string>
#include <vector>

#include "xbase/expr/tables.h"

namespace xbase {

class MemoryTables : public TableAccess {
 public:
  struct FieldDef {
    std::string name;  // upper case
    char type = 'C';
    int width = 10;
    int decimals = 0;
  };
  struct Table {
    std::string alias;
    std::vector<FieldDef> fields;
    std::vector<std::vector<Value>> records;  // values already shaped (text padded)
    std::vector<bool> deletedFlags;
    size_t current = 0;  // index; == records.size() at end of file
    bool found = false;
    std::vector<std::string> indexKeys;
    int order = 0;
    uint64_t generation = 0;
  };

  // Opens a table in an area (1..255), replacing what was there.
  Table& open(int area, std::string alias, std::vector<FieldDef> fields);
  void close(int area);
  void select(int area) { selected_ = area; }
  // Appends a record; text values are padded or cut to the field width.
  void append(int area, std::vector<Value> values);
  void go(int area, size_t recno);  // 1-based; 0 or past the end: end of file
  Table* table(int area);

  int selected() const override { return selected_; }
  int areaOf(std::string_view alias) const override;
  uint64_t generation(int area) const override;
  int fieldIndex(int area, std::string_view name) const override;
  int fieldCount(int area) const override;
  std::string fieldName(int area, int index) const override;
  char fieldType(int area, int index) const override;
  int fieldWidth(int area, int index) const override;
  int fieldDecimals(int area, int index) const override;
  void readField(int area, int index, Value& out) override;
  void writeField(int area, int index, const Value& v) override;
  bool used(int area) const override;
  std::string alias(int area) const override;
  std::string dbfName(int area) const override;
  double recno(int area) const override;
  double reccount(int area) const override;
  bool eof(int area) const override;
  bool bof(int area) const override;
  bool found(int area) const override;
  bool deleted(int area) const override;
  int indexOrd(int area) const override;
  std::string indexKey(int area, int order) const override;

 private:
  const Table* get(int area) const;
  Value shape(const FieldDef& f, const Value& v) const;
  std::vector<Table> areas_ = std::vector<Table>(256);
  std::vector<bool> open_ = std::vector<bool>(256, false);
  int selected_ = 1;
};

}  // namespace xbase
