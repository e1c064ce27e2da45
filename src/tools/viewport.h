// The view port: the current record of the selected table as a vertical
// form (one row per field, description left, value right) with a menu pane
// of record actions: stepping, searching, a grid, hardcopy, memos, a query,
// the field order, editing and adding with validations and lookups,
// delete/undelete and the caller's extra actions.
#pragma once

#include <string>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

// VIEWPORT(ALLOWED, DE_FLDS, DE_DESC, DE_PICS, DE_VALS, DE_LOOKS, DE_OTHERS,
// DE_EDIT, DE_CARRY): the parallel field arrays configure the form (names,
// descriptions, pictures, validations "condition;message" with "@@" for the
// edited value, lookups "SMALLS arguments" split at ";", edit flags);
// others are "label;expression" extra actions. A missing or wrongly typed
// argument takes its default (editing allowed, every field of the table,
// pictures by type, no validation, no lookup, no extra actions, every field
// editable, carry-forward on). "Field Order" rearranges the caller's arrays
// in place. Returns "" when the user quits.
std::string viewPort(xbase::Runtime& rt, const xbase::Value& allowed = {},
                     const xbase::Value& flds = {}, const xbase::Value& desc = {},
                     const xbase::Value& pics = {}, const xbase::Value& vals = {},
                     const xbase::Value& looks = {}, const xbase::Value& others = {},
                     const xbase::Value& edit = {}, const xbase::Value& carry = {});

// Menu item 15, Vertical Edit: the view port over every field of the open
// table, editable, from the first record and without a query, with the
// extra actions Reports, Display Download Times and Remove Duplicates;
// afterwards no query again and the first record.
void verticalEdit(xbase::Runtime& rt);

// The same glue around another view port (tests use a stand-in).
using ViewPortProc = void (*)(xbase::Runtime&, bool editable, const xbase::Value& flds,
                              const xbase::Value& fdes, const xbase::Value& fpic,
                              const xbase::Value& fval, const xbase::Value& floo,
                              const xbase::Value& others, const xbase::Value& fedit);
void verticalEdit(xbase::Runtime& rt, ViewPortProc viewPort);

// The fixed texts of the view port.
inline constexpr const char* kNoKey = "No index files open - no KEY present";
inline constexpr const char* kNoMemos = "No memo fields detected";
inline constexpr const char* kNoLookup = "No lookup defined for this field..";

}  // namespace tl
