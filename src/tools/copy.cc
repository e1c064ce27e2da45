/*
 * Copies chosen records of the current table into a new table, after a dialogue that settles which
 * records and which file. copyRecords is the menu's way in and runs copyItOut with deleted records
 * hidden. copyItOut gets the target from coGetDbf, turns the user's choice into a RecordChoice and
 * hands both to copyTo, which does the writing. Nothing is written before the go-ahead question
 * has been answered with yes.
 */
#include "tools/copy.h"

#include <algorithm>
#include <iterator>

#include "app/errorsys.h"
#include "tools/command_steps.h"
#include "tools/filecheck.h"
#include "tools/selection.h"
#include "ui/dialog.h"
#include "ui/term.h"
#include "ui/text.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"
#include "xbase/screen/keys.h"

namespace tl {

using xbase::Value;
namespace key = xbase::key;

namespace {

// The program's own tables, which a typed name must not replace.
const char* const kOwnTables[] = {"TEMP.DBF", "QUERIES.DBF", "PLIST.DBF"};

// Copies the selected records of the current table into `file`.
void copyTo(Runtime& rt, const std::string& file, const RecordChoice& sel) {
  xbase::WorkArea& wa = rt.areas->current();
  plsWait(rt, true, "Copying....");
  std::string failure;
  try {
    // "All" needs no test per record; any other choice is decided by sel.matches against the
    // current work area.
    if (sel.kind == RecordChoice::Kind::All) wa.copyTo(file);
    else wa.copyTo(file, [&] { return sel.matches(rt, rt.areas->current()); });
  } catch (const xbase::Error& e) {
    // The copy is gone with the unwinding either way. A table or memo file
    // found damaged while it was read ends the command through its
    // handler, which names the damaged file (not the copy's) and closes a
    // damaged table.
    plsWait(rt, false);
    if (damagedRead(e)) throw;
    failure = e.description;
  }
  // On a failure the catch has already taken the notice down, so this line serves the copy that
  // went through.
  if (failure.empty()) plsWait(rt, false);
  if (!failure.empty())
    msg(rt, {Value::chr("The records could not be copied to " + file + ":"), Value::chr(failure)});
}

}  // namespace

// CO_GETDBF
std::string coGetDbf(Runtime& rt) {
  for (;;) {
    // The input is 12 wide, room for eight characters, a point and three more. "@!" turns letters
    // into capitals, which the search for ".DBF" below relies on: cust becomes CUST.DBF.
    Value name = Value::chr(std::string(12, ' '));
    popRead(rt, true, {{"Name of datafile to copy to : ", &name, "@!"}});
    std::string file = trimBoth(name.str());
    if (file.empty() || lastKey(rt) == key::Esc) return "";
    if (file.find(".DBF") == std::string::npos) file += ".DBF";
    std::string problem = typedFileProblem(rt, file);
    if (problem.empty() && std::any_of(std::begin(kOwnTables), std::end(kOwnTables),
                                       [&](const char* t) { return xbase::iequals(t, file); }))
      problem = kFileInUse;
    if (!problem.empty()) {
      msg(rt, {Value::chr(problem)});
      continue;
    }
    // A name not yet on disk is accepted without a question. Below, messYn is true for the first
    // choice, so true means "Use another name".
    if (!rt.env->exists(file)) return file;
    const bool another =
        messYn(rt, "Database " + file + " already exists - ",
               std::make_pair(std::string("Use another name"), std::string("Overwrite")));
    // Esc is no answer: the name is asked again.
    if (another || lastKey(rt) == key::Esc) continue;
    return file;
  }
}

// COPYITOUT
std::string copyItOut(Runtime& rt) {
  ensureColourScheme(rt);
  if (!rt.areas->current().used()) return "";
  const int how =
      menuV(rt, "Copy Records:",
            {"Tag records to copy", "Copy records meeting Query", "All records", "Forget it"});
  if (how == 0 || how == 4) return "";
  const std::string file = coGetDbf(rt);
  if (file.empty()) return "";
  RecordChoice sel;
  if (how == 1) {
    sel = tagSelection(runTagging(rt, 100));
    if (!messYn(rt, "Go ahead with copy?")) return "";
  } else if (how == 2) {
    // A QUERY_EXP that is not of character type counts as no query.
    const Value q = memVar(rt, "QUERY_EXP");
    std::string query = q.isChar() ? trimBoth(q.str()) : "";
    if (query.empty()) {
      if (!messYn(rt, "No Query set",
                  std::make_pair(std::string("Set one now?"), std::string("Forget it"))))
        return "";
      query = trimBoth(runQueryBuilder(rt));
      setPublicVar(rt, "QUERY_EXP", Value::chr(query));
    } else if (messYn(rt, "Modify current query expression?")) {
      query = trimBoth(runQueryBuilder(rt));
      setPublicVar(rt, "QUERY_EXP", Value::chr(query));
    }
    // Keys still waiting from the query dialogs would otherwise answer the go-ahead question.
    discardTypeahead(rt);
    // With an empty query sel stays as constructed, so the copy runs with the same selection as
    // "All records"; the other question tells the user so.
    if (!query.empty()) {
      if (!messYn(rt, "Go ahead with copy?")) return "";
      try {
        sel = queryMatches(rt, query);
      } catch (const xbase::Error& e) {
        msg(rt, {Value::chr("The query cannot be used:"), Value::chr(e.description)});
        return "";
      }
    } else if (!messYn(rt, "Go ahead with copy? (no query set)")) {
      return "";
    }
  } else if (!messYn(rt, "Go ahead with copy?")) {
    return "";
  }
  copyTo(rt, file, sel);
  return "";
}

// ToolProc returns nothing, so the lambda drops the text; it must capture nothing to convert to a
// plain function pointer.
void copyRecords(Runtime& rt) {
  withDeletedHidden(rt, [](Runtime& r) { copyItOut(r); });
}

}  // namespace tl
