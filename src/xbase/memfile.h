// Memory-variable files (.MEM): SAVE TO and RESTORE FROM.
//
// A file is a sequence of records, each a 32-byte header and the value,
// followed by one byte 26. Header: name (upper case, zero-ended, 11 bytes),
// type letter with the high bit set (C N D L), 4 unused bytes, two length
// bytes (character: value length counting the closing zero, low byte first;
// numeric: width and decimals; date and logical: 1 and 0), 14 unused bytes.
// Values: text and a zero byte; numbers and dates as 8-byte little-endian
// IEEE doubles; logicals one byte 1/0. Arrays and other types are not saved.
// Reading stops at a header shorter than 32 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace xbase {

class MemVars;
struct Runtime;

struct MemRecord {
  std::string name;
  Value value;
};

// Encodes records (of types C N D L; others are skipped) with the final 26.
// A number that carries no width is saved with the width STR would give it;
// one without decimals with `fractionDecimals` when it has a fraction.
std::string encodeMemFile(const std::vector<MemRecord>& records, int fractionDecimals = 2);
// Decodes a file image. A damaged file (no name, unknown type, value running
// past the end) raises Error(ErrorClass::Misc, "corrupted memory file") whose
// first operand is the offset of the damaged record.
std::vector<MemRecord> decodeMemFile(std::string_view bytes);

// The visible variables whose names match (or, with except, do not match)
// the pattern, in name order, as SAVE writes them.
std::vector<MemRecord> collectMemVars(MemVars& vars, std::string_view pattern = "*",
                                      bool except = false);

// SAVE TO path [ALL LIKE/EXCEPT pattern]. The file is written under a
// temporary name and renamed into place. Raises "open error" (ErrorClass::Open)
// when it cannot be written.
void saveMemFile(Runtime& rt, const std::string& path, std::string_view pattern = "*",
                 bool except = false);
// RESTORE FROM path [ADDITIVE]. Without additive every variable is released
// first; restored variables become publics at the outermost level and
// privates of the current activation otherwise. Raises "open error" when the
// file cannot be read and "corrupted memory file" when it is damaged (the
// variables read before the damage stay restored).
void restoreMemFile(Runtime& rt, const std::string& path, bool additive);

}  // namespace xbase
