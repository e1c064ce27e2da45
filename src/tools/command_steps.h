// The steps a menu command takes around its tool, for the tools still to
// come. A tool's file defines its menu function (the `run` of its row in
// src/shell/commands.cc) as one of these with its own entry point, e.g.
//   void copyRecords(xbase::Runtime& rt) { withDeletedHidden(rt, copyItOut); }
#pragma once

#include <string>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

using ToolProc = void (*)(xbase::Runtime&);

// Copy Records: the copy runs with SET DELETED ON (deleted records are not
// copied); the switch goes back off on every way out.
void withDeletedHidden(xbase::Runtime& rt, ToolProc copyItOut);

// Add Records: after the append tool the database is opened again with its
// indexes, so the status panel and the index list stay true.
void appendThenReopen(xbase::Runtime& rt, ToolProc appendIt);

// New Index: the index built (its name without extension, "" when none) goes
// to the front of the index list and controls; the indexes of the list are
// reopened in every case.
void newIndexFirst(xbase::Runtime& rt, std::string (*bldNdx)(xbase::Runtime&),
                   ToolProc openIndexes);

// Remove Duplicates: the tool, then the indexes of the index list reopened.
void thenReopenIndexes(xbase::Runtime& rt, ToolProc dupCk, ToolProc openIndexes);

// Query Builder: the query built is the query in force.
void queryInForce(xbase::Runtime& rt, std::string (*query)(xbase::Runtime&));

// Tally Downtimes: the tally runs with the cursor off.
void withCursorOff(xbase::Runtime& rt, ToolProc sumDt);

}  // namespace tl
