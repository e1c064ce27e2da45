// The SQLite output of the export: one table named after the database,
// a column per exported field (text, numbers as INTEGER or REAL, logicals
// as 0/1, dates as YYYY-MM-DD text, the memo as text), written to a
// scratch file beside the target and renamed into place once committed.
#pragma once

#include <string>
#include <vector>

#include "cli/export.h"
#include "xbase/runtime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tl::cli {

class SqliteOut {
 public:
  SqliteOut(xbase::Runtime& rt, const std::string& target, const std::string& table,
            const std::vector<ExportField>& fields);
  ~SqliteOut();
  SqliteOut(const SqliteOut&) = delete;
  SqliteOut& operator=(const SqliteOut&) = delete;
  // Inserts the table's current record.
  void row(xbase::Table& t);
  // Ends the transaction, closes the file and renames it into place.
  void commit();

 private:
  void exec(const std::string& sql);
  [[noreturn]] void fail(const std::string& what);
  xbase::Runtime& rt_;
  std::string target_, tmp_;
  const std::vector<ExportField>& fields_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::vector<std::string> texts_;
};

}  // namespace tl::cli
