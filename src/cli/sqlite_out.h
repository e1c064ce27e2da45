// The SQLite output of the export: one table named after the database,
// a column per exported field (text, numbers as INTEGER or REAL, logicals
// as 0/1, dates as YYYY-MM-DD text, the memo as text), written to a
// scratch file beside the target and renamed into place once committed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/export.h"
#include "xbase/runtime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tl::cli {

// The records' values are made here, rows at a time, and inserted by a
// thread of the output's own, so that reading the table and making the
// texts goes on beside SQLite's work. Only that thread uses the database
// between the first row and commit().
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
  // One value to bind.
  struct Cell {
    enum Kind : uint8_t { Null, Int, Real, Text } kind = Null;
    uint32_t len = 0;
    union {
      int64_t i;
      double d;
      size_t at;  // Text: its bytes in Rows::text
    };
  };
  // Rows made ahead for the inserting thread.
  struct Rows {
    std::string text;
    std::vector<Cell> cells;  // fields_.size() per row
    void clear() {
      text.clear();
      cells.clear();
    }
  };
  // Opens the scratch file and prepares the table and its inserts.
  void open(const std::string& table);
  // Closes the database and removes the scratch file (unless committed).
  void release();
  void exec(const std::string& sql);
  [[noreturn]] void fail(const std::string& what);
  void send();
  void insertAll();
  void stopInserting();
  xbase::Runtime& rt_;
  std::string target_, tmp_;
  const std::vector<ExportField>& fields_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;      // one row
  sqlite3_stmt* insertMany_ = nullptr;  // manyRows_ rows
  size_t manyRows_ = 1;
  std::string text_;
  Rows rows_;  // being filled
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Rows> queue_, spare_;
  bool closing_ = false;
  std::string failure_;  // what the inserting thread met first
  std::thread inserter_;
};

}  // namespace tl::cli
