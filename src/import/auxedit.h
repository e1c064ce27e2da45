// The editors of the BBS names table (BCODE.TLF) and of the category table
// (FILETYPE.TLF): the table in the view port, with list printing and the
// removal of the marked records as extra actions.
#pragma once

#include "xbase/runtime.h"

namespace tl {

// Menu item 25, BBS Names Database: BCODE.TLF in name order.
void bbsNamesDatabase(xbase::Runtime& rt);

// Menu item 26, Category Database: FILETYPE.TLF in category order.
void categoryDatabase(xbase::Runtime& rt);

}  // namespace tl
