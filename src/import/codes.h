// What a load takes from the settings and the auxiliary tables: the BBS code
// and the category of the records (GET_BBS), the modem speed (Set Baud
// Rate) and the extension list (Extension Includer).
#pragma once

#include <string>

#include "xbase/runtime.h"

namespace xbase {
class Registry;
}

namespace tl {

// GET_BBS: kind 1 picks a BBS code from BCODE.TLF (two characters), kind 2 a
// category from FILETYPE.TLF (fifteen characters); "??" when the user
// cancels or the table is empty. The caller's work area is selected again.
std::string getBbs(xbase::Runtime& rt, int kind);

// Opens an auxiliary table (BCODE.TLF or FILETYPE.TLF) in the selected work
// area under its own name as alias, or, when a table of the user's holds
// that alias in another area, under "AUX_" and the name.
void useAuxTable(xbase::Runtime& rt, const std::string& table);

// Set Baud Rate: the modem speed C_RATE, chosen from the five speeds (the
// box comes back until one is chosen), then the settings are saved.
void setBaudRate(xbase::Runtime& rt);

// Extension Includer: a new extension list C_EXT, three characters at a
// time until an empty entry; Esc keeps the old list. The settings are saved.
void extIncluder(xbase::Runtime& rt);

// Registers the functions expression texts may call: STOD (date text to
// date) and CALC_DT (download time of a SIZE text at C_RATE).
void registerImportFunctions(xbase::Registry& r);

}  // namespace tl
