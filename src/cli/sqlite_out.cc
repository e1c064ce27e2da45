#include "cli/sqlite_out.h"
#include "cli/subcommands.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "cli/options.h"
#include "xbase/dbf/table.h"
#include "xbase/env.h"

namespace tl::cli {

namespace {

std::string quoteIdent(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  return q + "\"";
}

}  // namespace

SqliteOut::SqliteOut(xbase::Runtime& rt, const std::string& target, const std::string& table,
                     const std::vector<ExportField>& fields)
    : rt_(rt), target_(target), fields_(fields) {
  xbase::Env& env = *rt.env;
  // The program keeps no count of SQLite's memory: its allocations then
  // take no lock. (Refused once SQLite has started, which changes nothing.)
  static const int noStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)noStatus;
  // A scratch name beside the target, made by creating it (so it is ours).
  auto f = env.createScratch(target, &tmp_);
  if (!f.isOk()) throw Refused(writeFailure(target, f.status(), "create"));
  f.take().reset();
  try {
    open(table);
  } catch (...) {
    // Refused before the first row: nothing of it is left.
    release();
    throw;
  }
  inserter_ = std::thread([this] { insertAll(); });
}

void SqliteOut::open(const std::string& table) {
  const std::string& target = target_;
  const std::vector<ExportField>& fields = fields_;
  // One connection, used by one thread at a time: no locks of its own.
  if (sqlite3_open_v2(tmp_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK)
    fail("cannot create " + target);
  // The file is renamed into place only when whole, so no journal is needed,
  // and nobody else opens it meanwhile. Its pages stay in memory until the
  // commit rather than being written and read again as the table grows.
  exec("PRAGMA journal_mode=OFF");
  exec("PRAGMA synchronous=OFF");
  exec("PRAGMA locking_mode=EXCLUSIVE");
  exec("PRAGMA cache_size=-65536");
  std::string create = "CREATE TABLE " + quoteIdent(table) + " (";
  std::string insert = "INSERT INTO " + quoteIdent(table) + " VALUES (";
  for (size_t i = 0; i < fields.size(); ++i) {
    const xbase::FieldDesc& d = fields[i].desc;
    const char* type = "TEXT";
    if (d.type == 'N') type = d.decimals ? "REAL" : "INTEGER";
    if (d.type == 'L') type = "INTEGER";
    create += (i ? ", " : "") + quoteIdent(d.name) + " " + type;
    insert += i ? ", ?" : "?";
  }
  exec(create + ")");
  exec("BEGIN");
  insert += ")";
  if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
    fail("cannot write " + target);
  // Rows go in many at a time: one statement's run costs a little beside
  // each row's. (Within the 999 values a statement takes everywhere.)
  manyRows_ = std::max<size_t>(1, std::min<size_t>(64, 999 / std::max<size_t>(1, fields.size())));
  if (manyRows_ > 1) {
    const std::string values = insert.substr(insert.find(" VALUES ") + 8);
    std::string many = insert;
    for (size_t r = 1; r < manyRows_; ++r) many += ", " + values;
    if (sqlite3_prepare_v2(db_, many.c_str(), -1, &insertMany_, nullptr) != SQLITE_OK)
      fail("cannot write " + target);
  }
}

void SqliteOut::release() {
  if (insertMany_) sqlite3_finalize(insertMany_);
  insertMany_ = nullptr;
  if (insert_) sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  if (!tmp_.empty()) rt_.env->remove(tmp_);
  tmp_.clear();
}

SqliteOut::~SqliteOut() {
  stopInserting();
  release();
}

void SqliteOut::exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string m = msg ? msg : "error";
    sqlite3_free(msg);
    throw Refused("cannot write " + target_ + ": " + m);
  }
}

void SqliteOut::fail(const std::string& what) {
  throw Refused(what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

void SqliteOut::row(xbase::Table& t) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    fieldText(t, fields_[i], text_);
    Cell c;
    const char type = fields_[i].desc.type;
    if (text_.empty() && type != 'C' && type != 'M') {
      c.kind = Cell::Null;
    } else if (type == 'N') {
      // A number as a number; a numeric field holding something else as
      // its text.
      char* end = nullptr;
      if (fields_[i].desc.decimals) {
        c.d = std::strtod(text_.c_str(), &end);
        c.kind = Cell::Real;
      } else {
        c.i = std::strtoll(text_.c_str(), &end, 10);
        c.kind = Cell::Int;
      }
      if (*end != 0) c.kind = Cell::Text;
    } else if (type == 'L') {
      c.i = text_ == "T" ? 1 : 0;
      c.kind = Cell::Int;
    } else {
      c.kind = Cell::Text;
    }
    if (c.kind == Cell::Text) {
      c.at = rows_.text.size();
      c.len = static_cast<uint32_t>(text_.size());
      rows_.text += text_;
    }
    rows_.cells.push_back(c);
  }
  constexpr size_t kRows = 4096;
  if (rows_.cells.size() >= kRows * fields_.size()) send();
}

void SqliteOut::send() {
  // A few batches wait at most: memory stays bounded whatever the table.
  constexpr size_t kQueued = 4;
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return queue_.size() < kQueued || !failure_.empty(); });
  if (!failure_.empty()) throw Refused("cannot write " + target_ + ": " + failure_);
  if (!rows_.cells.empty()) queue_.push_back(std::move(rows_));
  if (!spare_.empty()) {
    rows_ = std::move(spare_.front());
    spare_.pop_front();
  } else {
    rows_ = Rows();
  }
  rows_.clear();
  cv_.notify_all();
}

void SqliteOut::insertAll() {
  const size_t n = fields_.size();
  for (;;) {
    Rows rows;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      rows = std::move(queue_.front());
      queue_.pop_front();
    }
    std::string failure;
    const size_t count = n ? rows.cells.size() / n : 0;
    for (size_t r = 0; r < count && failure.empty();) {
      // As many rows as the larger statement takes, else one.
      const size_t take = insertMany_ && count - r >= manyRows_ ? manyRows_ : 1;
      sqlite3_stmt* st = take > 1 ? insertMany_ : insert_;
      for (size_t k = 0; k < take * n; ++k) {
        const Cell& c = rows.cells[r * n + k];
        const int col = static_cast<int>(k) + 1;
        switch (c.kind) {
          case Cell::Null: sqlite3_bind_null(st, col); break;
          case Cell::Int: sqlite3_bind_int64(st, col, c.i); break;
          case Cell::Real: sqlite3_bind_double(st, col, c.d); break;
          case Cell::Text:
            sqlite3_bind_text(st, col, rows.text.data() + c.at, static_cast<int>(c.len),
                              SQLITE_STATIC);
            break;
        }
      }
      const int rc = sqlite3_step(st);
      sqlite3_reset(st);
      if (rc != SQLITE_DONE) failure = sqlite3_errmsg(db_);
      r += take;
    }
    std::lock_guard<std::mutex> lock(m_);
    if (!failure.empty() && failure_.empty()) failure_ = failure;
    spare_.push_back(std::move(rows));
    if (!failure_.empty()) {
      // The rows still waiting are dropped: the output is not written.
      queue_.clear();
      cv_.notify_all();
      return;
    }
    cv_.notify_all();
  }
}

void SqliteOut::stopInserting() {
  if (!inserter_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    closing_ = true;
    cv_.notify_all();
  }
  inserter_.join();
}

void SqliteOut::commit() {
  send();
  stopInserting();
  if (!failure_.empty()) throw Refused("cannot write " + target_ + ": " + failure_);
  exec("COMMIT");
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (insertMany_) sqlite3_finalize(insertMany_);
  insertMany_ = nullptr;
  if (sqlite3_close(db_) != SQLITE_OK) fail("cannot write " + target_);
  db_ = nullptr;
  xbase::Env& env = *rt_.env;
  // Put on the disk, then renamed over the target in one step.
  auto f = env.open(tmp_, xbase::OpenMode::ReadWrite);
  if (!f.isOk()) throw Refused(writeFailure(target_, f.status()));
  const xbase::Status st = env.commitScratch(f.take(), tmp_, target_);
  tmp_.clear();
  if (!st.isOk()) throw Refused(writeFailure(target_, st));
}

}  // namespace tl::cli
