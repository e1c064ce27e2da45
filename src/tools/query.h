// The query builder: a selection condition over the fields of the current
// table built from menus (field, operator, value, connectors), counted,
// viewed record by record, edited as text, and stored in QUERIES.DBF.
// The condition text lives in the memory variable QUERY_EXP, which the other
// tools evaluate record by record (through EVALQ or directly).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/term.h"
#include "xbase/value.h"

namespace xbase {
class Registry;
class WorkArea;
}  // namespace xbase

namespace tl {

// QUERY: runs the builder on the current table and returns the query
// expression (also left in QUERY_EXP). flds, fdes and types are the fields
// offered (names, descriptions, type letters); unless all three are arrays,
// every field of the table is offered under its own name. quitTo is added to
// the last menu entry, "Quit ".
std::string query(Runtime& rt, const xbase::Value& flds = {}, const xbase::Value& fdes = {},
                  const xbase::Value& types = {}, const std::string& quitTo = "");

// Menu item 17: the builder over the open database; QUERY_EXP takes the result.
void queryBuilder(Runtime& rt);

// The longest query expression.
inline constexpr size_t kQueryLimit = 220;

// A query text is accepted when it compiles and gives a logical value on the
// current record of the current table (a blank record when it has none).
bool queryFits(Runtime& rt, std::string_view text);

// SFQ_CNTAIN: any of the ";"-separated items (up to the first empty one)
// occurs in text.
bool sfqCntain(std::string_view text, std::string_view items);

// SFQ_MAKECH: the value of a field or expression as the viewer shows it:
// character as is, date as text, number without leading blanks, logical
// ".T." or ".F", memo as empty.
std::string sfqMakeCh(Runtime& rt, std::string_view name);

// Visits every record of the table in natural order from the first and
// calls onMatch for each one on which the condition is true (on a large
// table the condition may be tested on several threads first, and onMatch
// then called once a match after it: onMatch must not look at the record). Every so many
// records it calls progress(visited, matched); an Esc typed meanwhile stops
// the scan (false returned); other keys typed ahead stay in the queue. Errors of the condition are
// raised.
bool scanMatches(Runtime& rt, xbase::WorkArea& wa, const std::string& condition,
                 const std::function<void()>& onMatch,
                 const std::function<void(long visited, long matched)>& progress = {});

// Registers SFQ_CNTAIN, SFQ_LIKE, SFQ_MAKECH, EVALQ and QUERY for expression
// texts: stored queries are evaluated by several tools, not only the builder.
void registerQueryFunctions(xbase::Registry& r);

// The messages of the builder.
inline constexpr const char* kQueryMismatch = "That query doesn't seem to match this database";

}  // namespace tl
