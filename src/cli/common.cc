/*
 * Helpers shared by the subcommands: wording for failures, the way from a database name to an open
 * table, and a progress percentage. openDatabase gets its file from tableFileFor; both report
 * trouble by throwing UsageError or Refused, which run turns into status 2 or 1.
 */
#include <ostream>

#include "cli/subcommands.h"
#include "lists/database.h"
#include "lists/layouts.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace tl::cli {

// Adds the first non-empty text operand and no further one: "Open error", "USE" and "A.DBF" give
// "Open error (USE): A.DBF".
std::string describe(const xbase::Error& e) {
  std::string s = e.description;
  if (!e.operation.empty()) s += " (" + e.operation + ")";
  for (const xbase::Value& v : e.operands)
    if (v.isText() && !v.str().empty()) {
      s += ": " + v.str();
      break;
    }
  return s;
}

std::string writeFailure(const std::string& target, const xbase::Status& s, const char* verb) {
  if (s.code() == xbase::Status::Code::NoSpace)
    return std::string("cannot ") + verb + " " + target + ": the disk is full";
  return std::string("cannot ") + verb + " " + target + ": " +
         (s.message().empty() ? s.toString() : s.message());
}

std::string writeFailure(const std::string& target, const xbase::Error& e) {
  return "cannot write " + target + ": " + e.description;
}

// Cuts at the last dot, so "A.B.DBF" gives "A.B"; a name whose last dot comes first, like ".DBF",
// stays whole.
std::string baseOf(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// The table extension is added only to a name without a dot.
std::string tableFileFor(xbase::Runtime& rt, const std::string& name) {
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    throw UsageError("'" + name + "': a database is named without a folder (run in its folder)");
  if (!validTableName(name)) throw UsageError("'" + name + "' is not a valid database name");
  if (name.find('.') != std::string::npos) return rt.env->resolve(name);
  return rt.env->resolve(name + xbase::kTableExt);
}

void openDatabase(xbase::Runtime& rt, const std::string& name) {
  const std::string file = tableFileFor(rt, name);
  if (!rt.env->exists(file)) throw Refused("no database " + file + " in this directory");
  const auto st = rt.env->stat(file);
  if (st.isOk() && (st.value().isDir || st.value().isSpecial))
    throw Refused(file + " is not a database file");
  // The area is selected before the table is opened and stays selected for the caller.
  rt.areas->select(kListArea);
  try {
    rt.areas->use(file);
  } catch (const xbase::Error& e) {
    throw Refused("cannot open " + file + ": " + describe(e) +
                  " (the table is damaged or its memo file .DBT is missing)");
  }
}

// Writes only when the whole percentage changes: of 3000, 1000 shows 33% and the next line comes
// at 1020. A total of zero returns before the division.
void ProgressLine::show(uint64_t done, uint64_t total) {
  if (!io_.progress || total == 0) return;
  const int pct = static_cast<int>(done * 100 / total);
  if (pct == last_) return;
  last_ = pct;
  io_.err << "\r" << what_ << ": " << pct << "%" << std::flush;
}

// Erases the line if one was shown; -1 stands for none shown, so the object can be used again.
void ProgressLine::done() {
  if (io_.progress && last_ >= 0) io_.err << "\r\033[K" << std::flush;
  last_ = -1;
}

}  // namespace tl::cli
