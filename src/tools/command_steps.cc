#include "tools/command_steps.h"

#include <vector>

#include "app/app_state.h"
#include "lists/database.h"
#include "ui/scopes.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/error.h"
#include "xbase/screen/screen.h"
#include "xbase/strings.h"

namespace tl {

using xbase::Runtime;
using xbase::Value;

namespace {

// Runs `f` under a procedure name, so that an error inside it is reported as
// arising there.
template <class F>
decltype(auto) inProc(Runtime& rt, const char* name, F&& f) {
  xbase::ProcScope scope(rt.errors, name);
  return f();
}

}  // namespace

void withDeletedHidden(Runtime& rt, ToolProc copyItOut) {
  DeletedHidden deleted(rt);
  copyItOut(rt);
}

void appendThenReopen(Runtime& rt, ToolProc appendIt) {
  appendIt(rt);
  AppState& app = appState(rt);
  if (app.dbfName.empty() || !rt.areas->current().used()) return;
  rt.errors.guard([&] { rt.areas->use(tableFileOf(rt, app.dbfName)); });
  if (!rt.areas->current().used()) return;
  inProc(rt, "TL_OPENEM", [&] { tlOpenEm(rt); });
}

void newIndexFirst(Runtime& rt, std::string (*bldNdx)(Runtime&), ToolProc openIndexes) {
  const std::string name = bldNdx(rt);
  if (!name.empty()) {
    AppState& app = appState(rt);
    const std::string file = name + xbase::kIndexExt;
    // An index built over one that is already in the list moves to the
    // front instead of appearing twice: the same file opened twice in one
    // work area keeps two sets of pages, and edits then spoil it.
    std::vector<std::string> rest;
    for (const std::string& n : app.tlAcNdx)
      if (!n.empty() && xbase::upper(n) != xbase::upper(file)) rest.push_back(n);
    app.tlAcNdx.fill(std::string());
    for (size_t i = 0; i < rest.size() && i < app.tlAcNdx.size(); ++i) app.tlAcNdx[i] = rest[i];
    app.pushIndex(file);
    app.ndxOrder = 1;
  }
  // The builder closes the work area's indexes: the index list is opened
  // again whatever it returned, so no later edit leaves one of them stale.
  inProc(rt, "TL_OPENEM", [&] { openIndexes(rt); });
}

void thenReopenIndexes(Runtime& rt, ToolProc dupCk, ToolProc openIndexes) {
  dupCk(rt);
  inProc(rt, "TL_OPENEM", [&] { openIndexes(rt); });
}

void queryInForce(Runtime& rt, std::string (*query)(Runtime&)) { setQuery(rt, query(rt)); }

void withCursorOff(Runtime& rt, ToolProc sumDt) {
  CursorOff off(rt);
  sumDt(rt);
}

}  // namespace tl
