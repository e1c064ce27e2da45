// Opening, creating, ordering, emptying and deleting list databases, and the
// index list of the current database (TL_ACNDX with NDX_ORDER and
// NDX_STRING in the AppState).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xbase/runtime.h"

namespace tl {

struct AppState;

// Texts of the commands.
inline constexpr const char* kNoDatabaseFound =
    "No Database Found In Directory Or None Yet Created.";
inline constexpr const char* kCannotOpen1 = "File Could Not Be Accessed! File Is Corrupt Or The ";
inline constexpr const char* kCannotOpen2 = "Associated Memo File <.DBT> Is Missing.";
inline constexpr const char* kIndexingNotice = "INDEXING.........index time based on file size";
inline constexpr const char* kBadFileName = "Not A Valid File Name...Try Again!";

// The base name of a table file picked from the directory: the name without
// its ".DBF" extension, kept whole (names of any length are possible here,
// and a cut name may belong to another table or to none).
std::string tableBaseName(const std::string& fileName);

// The file to open for DBFNAME: after Open Database it is the base name,
// whose file is that name with ".DBF" (also when the base holds a point, as
// "MY.LIST" of MY.LIST.DBF); after a load it is the file name itself.
std::string tableFileOf(xbase::Runtime& rt, const std::string& dbfName);

// The message that refuses a new table named `name` because another table
// of the folder has the same base name (MYLIST.D beside MYLIST.DBF): the two
// would share one memo file and one default index. "" when the name is free.
std::string sharedFilesMessage(xbase::Runtime& rt, const std::string& name);

// A name typed for a new table is a bare file name of the current
// directory: no path separators, drive letters, wildcards or control
// characters, and no leading point (so neither "." nor "..").
bool validTableName(const std::string& name);

// The names of the index list in use: the filled entries, at most three.
std::vector<std::string> openIndexNames(const AppState& app);

// Puts `q` in force as the query of the current database (QUERY_EXP; empty:
// no query).
void setQuery(xbase::Runtime& rt, const std::string& q);

// GET_FILE: offers the *.DBF files of the current directory, opens the chosen
// one in the current work area (building its default index when it has
// none) and makes it the current database. True when one was opened.
bool getFile(xbase::Runtime& rt, const std::string& title);

// TL_OPENEM: opens the first (up to) three indexes of the index list on the
// current table and makes the one at NDX_ORDER controlling.
void tlOpenEm(xbase::Runtime& rt);

// TL_ORDER: lets the user choose the controlling index among the open ones.
void tlOrder(xbase::Runtime& rt);

// MAKE_TL: creates a list database of the standard structure under a typed
// name. "User Define" runs the structure editor when one is given.
void makeTl(xbase::Runtime& rt, const std::function<void(xbase::Runtime&)>& structureEditor = {});

// DBF_DEL: marks tables in a pick list and erases them, with their memo file
// and default index, after a confirmation. False when there is no table.
bool dbfDel(xbase::Runtime& rt);

// Zap Database, after GET_FILE: removes every record of the current table.
void zapDatabase(xbase::Runtime& rt);

// The picker of items 1 and 9 (GET_FILE; a test may give a stand-in).
using DatabasePicker = bool (*)(xbase::Runtime&, const std::string& title);
// Menu item 1, Open Database: closes every table, then GET_FILE.
void openDatabase(xbase::Runtime& rt, DatabasePicker pick = getFile);
// Menu item 9, Zap Database: GET_FILE, then empties the table picked.
void zapCommand(xbase::Runtime& rt, DatabasePicker pick = getFile);

// (Reindex): rebuilds every open index of the current table.
void reindexDatabase(xbase::Runtime& rt);

// Builds the default index of the table open in the current work area: keyed
// on its first field, in the file `base` + ".NTX".
void buildDefaultIndex(xbase::Runtime& rt, const std::string& base);

// The text an input box returned, or nothing when it was left with Esc.
// Shared by the commands that ask for a table name.
std::optional<std::string> askUpper(xbase::Runtime& rt, const std::string& title,
                                    const std::string& prompt, int width);

}  // namespace tl
