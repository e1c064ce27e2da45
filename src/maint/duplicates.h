// Duplicate removal: records whose first field repeats the next record's in
// index order are marked and packed away (DUPCK), and the records marked for
// deletion are removed for good (DUMPRECS).
#pragma once

#include <string>

#include "xbase/runtime.h"

namespace xbase {
class Registry;
}

namespace tl {

// DUPCK: from the current record to the end, in the current order, marks
// every record whose first field equals the next record's exactly (in a run
// of equal keys all but the last), then packs when any was found. Records
// above the current one are not examined. Ends on the first record.
std::string dupCk(xbase::Runtime& rt);

// DUMPRECS: packs the table when any record is marked for deletion. Ends on
// the first record; returns true.
bool dumpRecs(xbase::Runtime& rt);

// Menu item 16: DUPCK on the open database, then its index list reopened.
void removeDuplicates(xbase::Runtime& rt);

// Registers DUMPRECS() for expression texts (the view port's extra action).
void registerDuplicateFunctions(xbase::Registry& r);

}  // namespace tl
