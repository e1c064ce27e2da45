// Changing the structure of a table while keeping its records.
//
// The new table is written beside the old one under a scratch name and
// renamed over it in one step, so whatever moment the process ends, the file
// holds either the old table or the new one, whole. The memo file is shared:
// the records keep their memo block numbers, so the old .DBT serves the new
// table as it is and is never rewritten (a table that gains its first memo
// field gets an empty .DBT, put in place before the table is swapped).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xbase/dbf/dbf_format.h"
#include "xbase/env.h"
#include "xbase/status.h"

namespace xbase {

struct RestructureOptions {
  DayNumber today = 0;  // the update date written in the header (0: the system's date)
  // Told the number of records written so far, every few thousand records.
  std::function<void(uint32_t done, uint32_t total)> progress;
};

// The bytes a rewrite needs on the disk beside the table (the new table file
// and, when one is created, an empty memo file).
uint64_t restructureSpaceNeeded(uint32_t records, const std::vector<FieldDesc>& fields);

// Rewrites the table at `path` with `fields`. Fields are matched by name,
// without regard to case: a kept field keeps its values (text cut or padded
// to the new width, numbers written again for a new width or decimals, a
// value of another type converted where it can be and blank otherwise), a
// field that is gone loses them and a new field is blank in every record.
// Deletion marks stay. Status Invalid for a field list the format cannot
// hold; a failure leaves the old table untouched.
Status restructure(Env* env, const std::string& path, const std::vector<FieldDesc>& fields,
                   const RestructureOptions& options = {});

}  // namespace xbase
