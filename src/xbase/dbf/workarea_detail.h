// What the work-area files share: name helpers, the Status-to-Error mapping,
// and the scope that selects an area while its expressions run. (A new table
// is written through TablePair of table.h.)
#pragma once

#include <algorithm>
#include <memory>
#include <new>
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

// Runs f; running out of memory (an index build over more keys than memory
// holds) becomes the database error "not enough memory", which the handlers
// show, instead of ending the program. What f wrote goes through scratch
// files, so the files stay as they were.
template <class F>
void memoryGuard(const char* op, F&& f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    throw Error(ErrorClass::Db, "not enough memory", op);
  }
}

}  // namespace wa
}  // namespace xbase
