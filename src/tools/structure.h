// The structure editor: a table's field list edited on a full-screen form
// (add, delete, undelete, move, alphabetize fields), then a new table
// created from it or the existing table rewritten under it with its records.
#pragma once

#include <string>
#include <vector>

#include "xbase/dbf/dbf_format.h"
#include "xbase/runtime.h"

namespace tl {

// The editor keeps at most this many fields and remembers this many deleted ones.
inline constexpr int kMaxEditorFields = 500;
inline constexpr int kMaxDeletedFields = 300;
// Beyond these, other dBase III programs may refuse the table: the editor
// warns before saving such a structure.
inline constexpr int kPortableFields = 128;
inline constexpr int kPortableRecordSize = 4000;

// MODIFY: lets the user pick a table (or create one) and edit its structure.
// Returns the table's file name (with ".DBF") when that file exists
// afterwards, else "". Works in a free work area; the caller's area, the
// screen, exact comparison and the READ exit setting are as before.
std::string modify(xbase::Runtime& rt);

// The menu item's form of MODIFY (the result is not needed there).
void modifyStructure(xbase::Runtime& rt);

// Writes the table `file` (a name of the current directory) with `fields`.
// keepRecords: the existing table is rewritten with its records (beside it,
// then renamed over it), and its default index, whose key may name a field
// that is gone, is removed first (the next open builds it again).
// Otherwise a new empty table replaces any file of that name, with its memo
// file and default index. Returns the lines of a message when it failed
// (nothing changed then), else nothing.
std::vector<std::string> writeStructure(xbase::Runtime& rt, const std::string& file,
                                        const std::vector<xbase::FieldDesc>& fields,
                                        bool keepRecords);

}  // namespace tl
