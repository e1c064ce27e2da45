#include "xbase/dbf/workarea.h"

#include "xbase/dbf/index.h"
#include "xbase/dbf/memo.h"
#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea_detail.h"
#include "xbase/env.h"

namespace xbase {

using namespace wa;

namespace wa {

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string trimBoth(std::string s) {
  s = trimRight(std::move(s));
  size_t i = s.find_first_not_of(" \t");
  return i == std::string::npos ? std::string() : s.substr(i);
}

bool hasExtension(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
         dot + 1 < name.size();
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.find('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

Error toError(const Status& s, const char* op, const std::string& file) {
  return errorFromStatus(s, op, file);
}

}  // namespace wa

// ---------------------------------------------------------------- names, open/close

std::string WorkArea::resolveNew(const std::string& file, const char* ext) const {
  std::string name = trimBoth(file);
  if (name.empty() || name.back() == '/' || name.back() == '\\') {
    owner_->reportFileError(2);
    throw Error(ErrorClass::Open, "open error", "CREATE", {Value::chr(name + ext)}, 2);
  }
  if (!hasExtension(name)) name += ext;
  // An existing file of that name (in any case) is replaced under its own name.
  return owner_->env()->resolve(name);
}

std::string WorkArea::resolveExisting(const std::string& file, const char* ext,
                                      const char* op) const {
  std::string name = trimBoth(file);
  if (!hasExtension(name)) name += ext;
  std::string path = owner_->env()->resolve(name);
  auto st = owner_->env()->stat(path);
  if (!st.isOk()) {
    owner_->reportFileError(st.status().dosCode());
    throw toError(st.status(), op, path);
  }
  if (st->isDir) {
    owner_->reportFileError(5);
    throw Error(ErrorClass::Open, "open error", op, {Value::chr(path)}, 5);
  }
  return path;
}

void WorkArea::open(std::unique_ptr<Table> t, const std::string& alias) {
  static uint64_t opened = 0;
  generation_ = ++opened;
  table_ = std::move(t);
  alias_ = alias;
  indexes_.clear();
  order_ = 0;
  found_ = false;
  locateCond_ = nullptr;
  keysLoaded_ = isNew_ = false;
  table_->setToday(owner_->today());
  bof_ = false;
  eof_ = table_->atPhantom();
  if (eof_) bof_ = true;
  skipHidden(1);
}

void WorkArea::closeTable() {
  if (!table_) return;
  // Closing always goes through; a failure to write what was pending is
  // reported afterwards, with the area already closed.
  std::unique_ptr<Error> failed;
  try {
    commit();
  } catch (const Error& e) {
    failed = std::make_unique<Error>(e);
  }
  // The table first: an index clears its change mark only once the table
  // holds what the index says. When the table cannot be written, the
  // indexes keep their mark and are built again at the next open.
  Status s = table_->flush();
  for (auto& oi : indexes_) {
    if (!s.isOk()) {
      oi.index->discard();
      continue;
    }
    Status f = oi.index->flush();
    if (s.isOk() && !f.isOk()) s = f;
  }
  indexes_.clear();
  Status c = table_->close();
  if (s.isOk()) s = c;
  std::string name = table_->path();
  table_.reset();
  alias_.clear();
  order_ = 0;
  bof_ = false;
  eof_ = true;
  found_ = false;
  locateCond_ = nullptr;
  if (failed) throw *failed;
  if (!s.isOk()) throw toError(s, "CLOSE", name);
}

}  // namespace xbase
