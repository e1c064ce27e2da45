// Load Text File: a BBS file listing becomes a new list database. GET_TXTF
// picks and checks the listing; LOADIN stages its program lines in a scratch
// table, asks for the new table's name and the BBS code and category, and
// cuts every staged line into a list record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "import/listwriter.h"
#include "xbase/runtime.h"
#include "xbase/status.h"

namespace xbase {
class WorkArea;
}

namespace tl {

// Texts of the load.
inline constexpr const char* kNoTextFiles = "No TEXT Files Detected In Directory.";
inline constexpr const char* kNonText = "File Appears To Be A Non-Text File!";
inline constexpr const char* kNoExtensions =
    "First You Must Define INCLUDE EXTENSIONS From UTILS Menu!!!";
inline constexpr const char* kNoProgramLines = "No Text Lines Were Found Containing Program Names";

// GET_TXTF: offers the *.TXT files, checks that the chosen one opens, reads
// and looks like text; sets TXTNAME and returns true when it does.
bool getTxtf(xbase::Runtime& rt);

// LOADIN: loads the listing named by TXTNAME into a new list database.
void loadIn(xbase::Runtime& rt);

// Menu item 6, Load Text File: GET_TXTF, then LOADIN (under its own name in
// error messages) when a listing was picked.
void loadTextFile(xbase::Runtime& rt);

// The name of the staging table for a load: a scratch name of the program
// (see Env::tempNameFor) whose table and memo file do not exist, so that no
// existing file is ever written to or erased, and a stop halfway leaves
// nothing a pick list would offer.
std::string stagingTableName(xbase::Runtime& rt);

// Progress of a long pass: work done and the whole (bytes or records).
using Progress = std::function<void(uint64_t done, uint64_t total)>;

struct StageResult {
  xbase::Status status;   // a failed read of the listing
  uint64_t lines = 0;     // lines read
  uint64_t accepted = 0;  // lines staged
};

// First pass: appends every line of the listing file that passes the
// acceptance test to the staging table open in `staging`.
StageResult stageListing(xbase::Runtime& rt, xbase::WorkArea& staging, const std::string& listing,
                         std::string_view extList, const Progress& progress = {});

// Second pass: cuts every staged line into a record of the list database
// open in `list`. Returns the number of records written.
uint64_t convertStaged(xbase::WorkArea& staging, xbase::WorkArea& list, const LoadCodes& codes,
                       const Progress& progress = {});

}  // namespace tl
