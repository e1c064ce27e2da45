// Record tagging (TAGIT): a grid of the current table's records with a
// check-mark column, in which the space bar tags and untags the current
// record. The tagged record numbers go into a tag array that the caller
// supplies: newest first, the empty elements after the filled ones.
// PURGEM deletes the records tagged in such a grid.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace tl {

// TAGIT(TAGGED, FIELDS, FLD_NAM, TITLE): runs the tagging grid over the table
// of the selected work area. `fields` (an array of field names or
// expressions) gives the columns, `headings` their headings (the names
// themselves when not an array); all fields when `fields` is not an array.
// False at once when `tagged` is not an array; true otherwise.
bool tagIt(xbase::Runtime& rt, const xbase::Value& tagged, const xbase::Value& fields = {},
           const xbase::Value& headings = {}, const std::string& title = "");

// IS_IT_TAG(RECNO): the number is in the tag array of the grid running now.
bool isItTag(uint32_t recno);

// PURGEM(DOPACK): tags records in the grid and deletes them after a
// question; with doPack, offers to pack the table afterwards.
void purgem(xbase::Runtime& rt, bool doPack = false);

// The filled elements of a tag array, in the array's order (newest first).
std::vector<uint32_t> taggedRecords(const xbase::Value& tagged);
// The same as a set, for a pass over many records.
std::unordered_set<uint32_t> tagSet(const xbase::Value& tagged);

// The sizes of the callers' tag arrays.
inline constexpr int kTagsForTally = 200;
inline constexpr int kTagsForPurge = 100;

// The fixed texts of the grid.
inline constexpr const char* kMaxTagged = "Maximum records tagged";
inline constexpr const char* kTaggedMark = "[TAGGED    ]";
inline constexpr const char* kNotTaggedMark = "[NOT TAGGED]";

}  // namespace tl
