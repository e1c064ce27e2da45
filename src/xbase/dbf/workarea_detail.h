// What the work-area files share: name helpers, the Status-to-Error mapping,
// the scope that selects an area while its expressions run, and the scratch
// table that a new table is written to before it is renamed into place.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/status.h"

namespace xbase {

// While keys and conditions of an area are evaluated, that area is the
// selected one, so unqualified field names in the expression refer to it.
class SelectScope {
 public:
  SelectScope(WorkAreas* w, int n) : w_(w), saved_(w->selected_) { w_->selected_ = n; }
  ~SelectScope() { w_->selected_ = saved_; }

 private:
  WorkAreas* w_;
  int saved_;
};

namespace wa {

std::string trimRight(std::string s);
std::string trimBoth(std::string s);
bool hasExtension(const std::string& name);
std::string baseName(const std::string& path);

// Errors raised from a failed Status. Files that cannot be opened or created
// are open errors with their DOS code; damage and write failures are
// database errors.
Error toError(const Status& s, const char* op, const std::string& file);

// A new table written under a scratch name and renamed into place at the end,
// so a failure leaves whatever file was there before.
struct ScratchTable {
  Env* env;
  std::string finalPath, tmpPath;
  std::unique_ptr<Table> t;
  ~ScratchTable() {
    if (t) {
      std::string memo = t->hasMemo() ? t->memoPath() : std::string();
      t.reset();
      (void)env->remove(tmpPath);
      if (!memo.empty()) (void)env->remove(memo);
    }
  }
  std::string finalMemo() const {
    size_t dot = finalPath.rfind('.');
    size_t slash = finalPath.rfind('/');
    std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? finalPath.substr(0, dot) : finalPath;
    std::string ext = finalPath.substr(base.size());
    bool lower = ext.size() > 1 && std::none_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return env->resolve(base + (lower ? ".dbt" : ".DBT"));
  }
  // A failure on the scratch files is told under the names they stand for.
  Status named(const Status& s) const {
    return s.renamed(tmpPath, finalPath).renamed(Table::memoPathOf(tmpPath), finalMemo());
  }
  Status finish() {
    bool memo = t->hasMemo();
    std::string tmpMemo = t->memoPath();
    Status c = t->close();
    if (!c.isOk()) return named(c);
    t.reset();
    if (memo) {
      std::string to = finalMemo();
      Status s = env->replaceWith(tmpMemo, to);
      if (!s.isOk()) {
        (void)env->remove(tmpPath);
        return s;
      }
    }
    return env->replaceWith(tmpPath, finalPath);
  }
};

}  // namespace wa
}  // namespace xbase
