// The memo pad (EDITMEMO): a boxed editor for one memo field of the current
// record, with import of a text file into the memo (F5) and export of the
// memo to a text file (F6).
#pragma once

#include <string>

#include "xbase/runtime.h"

namespace tl {

// EDITMEMO: edits (or, when doEdit is false, shows) the memo field named
// name of the current record in a box (top, left, bottom, right; the rows
// 2-20 and columns 1-78 when any is negative, and widened to columns 1-78
// when narrower than 50 columns). lineWidth < 1: the box width less one.
// A saved text is written straight into the record. Returns "".
std::string editMemo(xbase::Runtime& rt, const std::string& name = "MEMO", int top = -1,
                     int left = -1, int bottom = -1, int right = -1, bool doEdit = true,
                     int lineWidth = 0);

// The most bytes a memo of the pad may hold (the editor's classic limit).
inline constexpr size_t kMemoPadLimit = 65535;

// The fixed texts of the memo pad.
inline constexpr const char* kTooBig = "File too big for existing memory";
inline constexpr const char* kNotFound = "File not found";
inline constexpr const char* kNotText = "Not a text file: it cannot go into a memo";
inline constexpr const char* kNoRecordForMemo = "No record here: there is no memo to save";

}  // namespace tl
