// Browse edit: the full-screen grid over the table in the selected work area
// (one row per record, one column per field) with letter-key commands, the
// record form that edits or adds a whole record, and the delete/undelete
// choice. The grid is the run time's DBEDIT driven by the browse's user
// function.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/term.h"
#include "xbase/value.h"

namespace tl {

// EDITDB: browses the table in the selected work area. addOk allows editing
// (E, A, D and Enter); size, fields and descr (numeric, array, array) name
// the columns offered and their headings, used only when all three are
// given with those types; bypassAsk skips the question whether to browse all
// fields or pick some. A missing or wrongly typed argument takes its default.
// Returns an empty text (also when no table is open).
std::string editDb(Runtime& rt, const xbase::Value& addOk = {}, const xbase::Value& size = {},
                   const xbase::Value& fields = {}, const xbase::Value& descr = {},
                   const xbase::Value& bypassAsk = {});

// Menu item 14, Browse Edit: the browse with editing allowed.
void browseEdit(Runtime& rt);

// GENED: the record form over the fields (all fields of the table when not
// given) with their descriptions; adds a record when isAppend. Returns true
// when a record was saved. Box rows default from the field count.
bool genEd(Runtime& rt, bool isAppend = false, std::optional<int> boxTop = {},
           std::optional<int> boxBot = {},
           const std::optional<std::vector<std::string>>& fields = {},
           const std::optional<std::vector<std::string>>& descr = {});

// DELREC: asks to delete (or, on a deleted record, to recall) the current
// record. 1 deleted, -1 recalled, 0 nothing done (also with no table open or
// no record under the pointer).
int delRec(Runtime& rt);

// V_EDITD: the hint box of an in-place edit, above or below the cursor row.
// Returns the box record for unBox.
std::string vEditD(Runtime& rt);

// DB_NAVIG: the navigation key help, for five seconds or until a key.
void dbNavig(Runtime& rt);

// DO_MEM_ED: the F3 key of the record form; var is the name of the input the
// key was pressed in (HOLD_MEMO<n> stands on the n-th memo line of the page).
void doMemEd(Runtime& rt, const std::string& proc, int line, const std::string& var);

// GETAKEY: the way the key that ended a READ moves the record form: "FWD",
// "BWD", "ESC" or "CTW".
std::string getAKey(int key);

// ABORT: asks whether to abandon the record form; true for "Abort".
bool askAbort(Runtime& rt);

// The texts of the browse that the user sees.
inline constexpr const char* kBrowseHelp = "(Q)uit     (G)oto    (L)ocate   (V)ertical View ";
inline constexpr const char* kBrowseEditHelp = "  (E)dit   (A)dd    (D)elete";
inline constexpr const char* kNoRecordToSave = "No record here: nothing was saved";

}  // namespace tl
