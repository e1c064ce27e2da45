// tollery check: a table, its memo file and its index files checked against
// each other without changing a byte of them, and the salvage of what is
// readable into a new table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xbase/dbf/dbf_format.h"
#include "xbase/dbf/index_format.h"
#include "xbase/runtime.h"

namespace tl::cli {

// What the check found out about one table.
struct CheckResult {
  bool headerRead = false;  // the field list could be read: records can be salvaged
  xbase::DbfHeader header;
  uint64_t wholeRecords = 0;            // records of the header's count that are whole in the file
  std::vector<uint32_t> unreadable;     // records left out of a salvage (bad deletion flag)
  uint64_t memos = 0;                   // memo texts read
  std::vector<uint32_t> badMemoBlocks;  // memo blocks whose text cannot be read, sorted
  uint64_t indexEntries = 0;            // entries walked over every index
  std::vector<std::string> indexes;     // the index files checked
  // The key of the default index when its header could be read.
  std::string defaultKey;
  bool defaultUnique = false;
  uint64_t faults = 0;
};

// Checks the table `file` (a resolved path of the current folder) with its
// memo file and the index files `indexes` (with `firstIsDefault`, the first
// is its default index). Every fault goes to `report` as one line. Opens
// nothing for writing.
CheckResult checkTable(xbase::Runtime& rt, const std::string& file,
                       const std::vector<std::string>& indexes,
                       const std::function<void(const std::string&)>& report, bool firstIsDefault);

}  // namespace tl::cli
