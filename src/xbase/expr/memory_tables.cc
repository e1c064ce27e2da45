#include "xbase/expr/memory_tables.h"

#include <algorithm>
#include <cctype>

#include "xbase/expr/ops.h"
#include "xbase/memvar.h"

namespace xbase {

namespace {
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

MemoryTables::Table& MemoryTables::open(int area, std::string alias, std::vector<FieldDef> fields) {
  Table& t = areas_.at(static_cast<size_t>(area));
  t = Table{};
  t.alias = MemVars::normalize(alias);
  t.fields = std::move(fields);
  static uint64_t opened = 0;
  t.generation = ++opened;
  open_[static_cast<size_t>(area)] = true;
  return t;
}

void MemoryTables::close(int area) {
  areas_.at(static_cast<size_t>(area)) = Table{};
  open_[static_cast<size_t>(area)] = false;
}

MemoryTables::Table* MemoryTables::table(int area) {
  if (area < 1 || area > 255 || !open_[static_cast<size_t>(area)]) return nullptr;
  return &areas_[static_cast<size_t>(area)];
}

const MemoryTables::Table* MemoryTables::get(int area) const {
  if (area < 1 || area > 255 || !open_[static_cast<size_t>(area)]) return nullptr;
  return &areas_[static_cast<size_t>(area)];
}

Value MemoryTables::shape(const FieldDef& f, const Value& v) const {
  switch (f.type) {
    case 'C': {
      if (!v.isText()) typeMismatch("REPLACE", {v});
      std::string s = v.str();
      s.resize(static_cast<size_t>(f.width), ' ');
      return Value::chr(std::move(s));
    }
    case 'M':
      if (!v.isText()) typeMismatch("REPLACE", {v});
      return Value::memo(v.str());
    case 'N':
      if (!v.isNum()) typeMismatch("REPLACE", {v});
      return Value::num(v.num(), f.width, f.decimals);
    case 'D':
      if (!v.isDate()) typeMismatch("REPLACE", {v});
      return v;
    case 'L':
      if (!v.isLogic()) typeMismatch("REPLACE", {v});
      return v;
  }
  return v;
}

void MemoryTables::append(int area, std::vector<Value> values) {
  Table* t = table(area);
  if (!t) return;
  std::vector<Value> rec;
  for (size_t i = 0; i < t->fields.size(); ++i) {
    const FieldDef& f = t->fields[i];
    if (i < values.size() && !values[i].isNil()) rec.push_back(shape(f, values[i]));
    else if (f.type == 'C')
      rec.push_back(Value::chr(std::string(static_cast<size_t>(f.width), ' ')));
    else if (f.type == 'M') rec.push_back(Value::memo(""));
    else if (f.type == 'N') rec.push_back(Value::num(0, f.width, f.decimals));
    else if (f.type == 'D') rec.push_back(Value::date(0));
    else rec.push_back(Value::logic(false));
  }
  t->records.push_back(std::move(rec));
  t->deletedFlags.push_back(false);
  t->current = t->records.size() - 1;
}

void MemoryTables::go(int area, size_t recno) {
  Table* t = table(area);
  if (!t) return;
  t->current = (recno == 0 || recno > t->records.size()) ? t->records.size() : recno - 1;
}

int MemoryTables::areaOf(std::string_view alias) const {
  if (!alias.empty() && alias.size() <= 3 && std::all_of(alias.begin(), alias.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    int n = std::stoi(std::string(alias));
    return n >= 1 && n <= 255 ? n : 0;
  }
  if (alias.size() == 1 && std::isalpha(static_cast<unsigned char>(alias[0]))) {
    int n = std::toupper(static_cast<unsigned char>(alias[0])) - 'A' + 1;
    if (n <= 10) {
      // A letter is an area unless a table uses it as its alias.
      for (int a = 1; a <= 255; ++a)
        if (open_[static_cast<size_t>(a)] && sameName(areas_[static_cast<size_t>(a)].alias, alias))
          return a;
      return n;
    }
  }
  for (int a = 1; a <= 255; ++a)
    if (open_[static_cast<size_t>(a)] && sameName(areas_[static_cast<size_t>(a)].alias, alias))
      return a;
  return 0;
}

uint64_t MemoryTables::generation(int area) const {
  const Table* t = get(area);
  return t ? t->generation : 0;
}

int MemoryTables::fieldIndex(int area, std::string_view name) const {
  const Table* t = get(area);
  if (!t) return -1;
  for (size_t i = 0; i < t->fields.size(); ++i)
    if (sameName(t->fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

int MemoryTables::fieldCount(int area) const {
  const Table* t = get(area);
  return t ? static_cast<int>(t->fields.size()) : 0;
}

std::string MemoryTables::fieldName(int area, int index) const {
  const Table* t = get(area);
  return t && index >= 0 && index < static_cast<int>(t->fields.size())
             ? t->fields[static_cast<size_t>(index)].name
             : "";
}
char MemoryTables::fieldType(int area, int index) const {
  const Table* t = get(area);
  return t ? t->fields.at(static_cast<size_t>(index)).type : 'U';
}
int MemoryTables::fieldWidth(int area, int index) const {
  const Table* t = get(area);
  return t ? t->fields.at(static_cast<size_t>(index)).width : 0;
}
int MemoryTables::fieldDecimals(int area, int index) const {
  const Table* t = get(area);
  return t ? t->fields.at(static_cast<size_t>(index)).decimals : 0;
}

void MemoryTables::readField(int area, int index, Value& out) {
  Table* t = table(area);
  if (!t) return;
  const FieldDef& f = t->fields.at(static_cast<size_t>(index));
  if (t->current >= t->records.size()) {
    // At end of file fields read as blanks of their type.
    switch (f.type) {
      case 'C': out.setChr(std::string(static_cast<size_t>(f.width), ' ')); break;
      case 'M': out.setMemo(""); break;
      case 'N': out.setNum(0, f.width, f.decimals); break;
      case 'D': out.setDate(0); break;
      default: out.setLogic(false);
    }
    return;
  }
  out = t->records[t->current][static_cast<size_t>(index)];
}

void MemoryTables::writeField(int area, int index, const Value& v) {
  Table* t = table(area);
  if (!t || t->current >= t->records.size()) return;
  t->records[t->current][static_cast<size_t>(index)] =
      shape(t->fields.at(static_cast<size_t>(index)), v);
}

bool MemoryTables::used(int area) const { return get(area) != nullptr; }
std::string MemoryTables::alias(int area) const {
  const Table* t = get(area);
  return t ? t->alias : "";
}
std::string MemoryTables::dbfName(int area) const { return alias(area); }
double MemoryTables::recno(int area) const {
  const Table* t = get(area);
  if (!t) return 0;
  return static_cast<double>(t->current + 1);
}
double MemoryTables::reccount(int area) const {
  const Table* t = get(area);
  return t ? static_cast<double>(t->records.size()) : 0;
}
bool MemoryTables::eof(int area) const {
  const Table* t = get(area);
  return t ? t->current >= t->records.size() : false;
}
bool MemoryTables::bof(int area) const {
  const Table* t = get(area);
  return t ? t->records.empty() : false;
}
bool MemoryTables::found(int area) const {
  const Table* t = get(area);
  return t && t->found;
}
bool MemoryTables::deleted(int area) const {
  const Table* t = get(area);
  return t && t->current < t->records.size() && t->deletedFlags[t->current];
}
int MemoryTables::indexOrd(int area) const {
  const Table* t = get(area);
  return t ? t->order : 0;
}
std::string MemoryTables::indexKey(int area, int order) const {
  const Table* t = get(area);
  if (!t || order < 1 || order > static_cast<int>(t->indexKeys.size())) return "";
  return t->indexKeys[static_cast<size_t>(order - 1)];
}

}  // namespace xbase
