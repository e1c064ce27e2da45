#include "cli/sqlite_out.h"
#include "cli/subcommands.h"

#include <sqlite3.h>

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
    : rt_(rt), target_(target), fields_(fields), texts_(fields.size()) {
  xbase::Env& env = *rt.env;
  // A scratch name beside the target, made by creating it (so it is ours).
  auto f = env.createScratch(target, &tmp_);
  if (!f.isOk()) throw Refused(writeFailure(target, f.status(), "create"));
  f.take().reset();
  if (sqlite3_open_v2(tmp_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    fail("cannot create " + target);
  // The file is renamed into place only when whole, so no journal is needed.
  exec("PRAGMA journal_mode=OFF");
  exec("PRAGMA synchronous=OFF");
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
  if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &insert_, nullptr) != SQLITE_OK)
    fail("cannot write " + target);
}

SqliteOut::~SqliteOut() {
  if (insert_) sqlite3_finalize(insert_);
  if (db_) sqlite3_close(db_);
  if (!tmp_.empty()) rt_.env->remove(tmp_);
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
    std::string& text = texts_[i];
    fieldText(t, fields_[i], text);
    const int col = static_cast<int>(i) + 1;
    const char type = fields_[i].desc.type;
    if (text.empty() && type != 'C' && type != 'M') {
      sqlite3_bind_null(insert_, col);
    } else if (type == 'N') {
      char* end = nullptr;
      if (fields_[i].desc.decimals) {
        const double v = std::strtod(text.c_str(), &end);
        if (*end == 0) sqlite3_bind_double(insert_, col, v);
        else
          sqlite3_bind_text(insert_, col, text.data(), static_cast<int>(text.size()),
                            SQLITE_STATIC);
      } else {
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (*end == 0) sqlite3_bind_int64(insert_, col, v);
        else
          sqlite3_bind_text(insert_, col, text.data(), static_cast<int>(text.size()),
                            SQLITE_STATIC);
      }
    } else if (type == 'L') {
      sqlite3_bind_int(insert_, col, text == "T" ? 1 : 0);
    } else {
      sqlite3_bind_text(insert_, col, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
  }
  if (sqlite3_step(insert_) != SQLITE_DONE) fail("cannot write " + target_);
  sqlite3_reset(insert_);
}

void SqliteOut::commit() {
  exec("COMMIT");
  sqlite3_finalize(insert_);
  insert_ = nullptr;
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
