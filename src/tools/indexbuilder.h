// The index builder: composes an index key for the current table from its
// fields (each refined through the expression builder on Alt-E), shows the
// records in the order of that key, and builds an index file under a name
// the user gives, ascending or descending, with an optional progress count.
#pragma once

#include <string>
#include <vector>

#include "ui/term.h"
#include "xbase/value.h"

namespace xbase {
class Registry;
}

namespace tl {

// BLDNDX([FIELDS, FDESC]): runs the builder on the table of the selected work
// area and returns the name (without extension) of the last index file built
// in this run, or "" (also at once when no table is open). The indexes open
// on entry are closed; after a build the new index is the only one open.
std::string bldNdx(Runtime& rt, const xbase::Value& fields = {}, const xbase::Value& fdesc = {});

// Menu item 12: the builder over the open database, then the steps of
// newIndexFirst (command_steps.h).
void newIndex(Runtime& rt);

// The key part of one picked field by its type: the name itself (C), dtos()
// (D), nbr2str() (N), iif(...,"T","F") (L); "" for a memo field.
std::string keyPart(const std::string& name, char type);

// The most parts a key is made of, and the longest key text an index file
// records.
inline constexpr int kMaxKeyParts = 20;
inline constexpr size_t kMaxKeyText = 255;

// Registers SFIX_V (the progress call older key texts may still hold; it
// gives "") and BLDNDX for expression texts.
void registerIndexBuilder(xbase::Registry& r);

}  // namespace tl
