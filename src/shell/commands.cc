/*
 * Holds the pull-down menu as one table and runs the item the user picks. menuSetup() and
 * dispatch() read the same rows, and dispatch() finds a row by its place, so the order of the rows
 * must agree with their item numbers. A chosen row passes its guard, then its check, then the test
 * for a missing function, and only then runs. A refusal at one of these steps shows a message and
 * leaves the command unstarted.
 */
#include "shell/commands.h"

#include "app/app_state.h"
#include "app/notices.h"
#include "import/auxedit.h"
#include "import/codes.h"
#include "import/loadin.h"
#include "lists/database.h"
#include "maint/duplicates.h"
#include "maint/markdelete.h"
#include "maint/tally.h"
#include "maint/wantlist.h"
#include "tools/append.h"
#include "tools/browse.h"
#include "tools/copy.h"
#include "tools/globrep.h"
#include "tools/indexbuilder.h"
#include "tools/labels.h"
#include "tools/lister.h"
#include "tools/query.h"
#include "tools/structure.h"
#include "tools/viewer.h"
#include "tools/viewport.h"
#include "xbase/dbf/workarea.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/strings.h"

namespace tl {

using xbase::Runtime;

namespace {

// The own checks, each with its refusal.

// Add Records works on the open database.
bool databaseOpen(Runtime& rt) {
  // The answer comes from the program's own flag, not from the work area: a table in use without
  // isFOpen set is still refused.
  if (appState(rt).isFOpen) return true;
  infos(rt, kNeedDbf);
  return false;
}

// Copy Records needs an open database with records in it.
bool databaseHasRecords(Runtime& rt) {
  xbase::WorkArea& wa = rt.areas->current();
  // used() is asked before lastrec(), so the count is read only from an area that has a table. A
  // table with 0 records is refused with the same message as a closed one.
  if (appState(rt).isFOpen && wa.used() && wa.lastrec() > 0) return true;
  infos(rt, kCopyRefused);
  return false;
}

// Tally Downtimes sums the DT field of a list database.
bool hasDownloadTimes(Runtime& rt) {
  xbase::WorkArea& wa = rt.areas->current();
  // A missing field gives a negative index, while 0 is the first field, hence >= 0. sumDt()
  // repeats this test because SUM_DT() in an expression text reaches it without passing here.
  if (wa.used() && wa.fieldIndex("DT") >= 0) return true;
  infos(rt, kNotTollery);
  return false;
}

// In the table kDbf stands on items 10 to 22 and kOwn on items 3 and 4; the rest carry kNone.
constexpr Guard kNone = Guard::None;
constexpr Guard kDbf = Guard::OpenDatabase;
constexpr Guard kOwn = Guard::Own;

// The menu, item by item. `run` is nullptr for a command not built yet.
MenuCommand gTable[] = {
    // item prompt trigger pos help
    //   guard check proc run
    {1, " Open Database ", "O", 2, "Open an existing Tollery database",  //
     kNone, nullptr, "GET_FILE", [](Runtime& rt) { openDatabase(rt); }},
    {2, " Make Database ", "M", 2, "Create USER DEFINE or TOLLERY structed database file",  //
     kNone, nullptr, "MAKE_TL", [](Runtime& rt) { makeTl(rt, modifyStructure); }},
    {3, " Add Records ", "A", 2, "Add records to existing Tollery database",  //
     kOwn, databaseOpen, "APPENDIT", appendRecords},
    {4, " Copy Records ", "C", 2, "Make a copy of an existing Tollery",  //
     kOwn, databaseHasRecords, "COPYITOUT", copyRecords},
    {5, "-", "-", 2, "", kNone, nullptr, nullptr, nullptr},
    {6, " Load Text File ", "L", 2, "Convert a program text file listing to Tollery format",  //
     kNone, nullptr, "GET_TXTF", loadTextFile},
    {7, "-", "-", 2, "", kNone, nullptr, nullptr, nullptr},
    {8, " Delete Database(s) ", "D", 2, "Delete One or More Databases",  //
     kNone, nullptr, "DBF_DEL", [](Runtime& rt) { dbfDel(rt); }},
    {9, " Zap Database ", "Z", 2, "Remove all records from a database...leave database intact",  //
     kNone, nullptr, "GET_FILE", [](Runtime& rt) { zapCommand(rt); }},
    {10, " (Reindex) ", "R", 3, "Reindex a Database index",  //
     kDbf, nullptr, nullptr, reindexDatabase},
    {11, " Set Index Order ", "S", 2, "Set the controlling index",  //
     kDbf, nullptr, "TL_ORDER", tlOrder},
    {12, " New Index ", "N", 2, "Create a new index and make active",  //
     kDbf, nullptr, "BLDNDX", newIndex},
    {13, " Global Update ", "G", 2, "Update a selected field in all records with new data",  //
     kDbf, nullptr, "GLOBREP", globalUpdate},
    {14, " Browse Edit ", "B", 2, "Browse records in column format",  //
     kDbf, nullptr, "EDITDB", browseEdit},
    {15, " Vertical Edit ", "V", 2, "View database records one at a time in vertical format",  //
     kDbf, nullptr, "VIEWPORT", verticalEdit},
    {16, " Remove Duplicates ", "R", 2, "Remove duplicate records from the active database",  //
     kDbf, nullptr, "DUPCK", removeDuplicates},
    {17, " Query Builder ", "Q", 2, "Build a query based on inputted criteria",  //
     kDbf, nullptr, "QUERY", queryBuilder},
    {18, " Print Lists ", "P", 2, "Print reports to screen, file, or printer and several formats",
     kDbf, nullptr, "LISTER", printLists},
    {19, " Format/Print Labels ", "F", 2, "Create and print or store labels",  //
     kDbf, nullptr, "CLABEL", formatPrintLabels},
    {20, " Tally Downtimes ", "T", 2, "Calculate time required to download 1 or more programs",
     kDbf, hasDownloadTimes, "SUM_DT", tallyDowntimes},
    {21, " Want Lists Builder ", "W", 2,
     "Tag wanted programs for download and store in readable file",  //
     kDbf, nullptr, "FLIST", wantListsBuilder},
    {22, " Global Mark-Delete ", "G", 2, "Mark records for later deletion during Browse function",
     kDbf, nullptr, nullptr, markDelete},
    {23, " View Files ", "V", 2, "View contents of a file in the current directory",  //
     kNone, nullptr, "FILEREAD", viewFiles},
    {24, " Set Baud Rate ", "S", 2, "Set Baud rate of your modem for Tollery to calc downtimes",
     kNone, nullptr, nullptr, setBaudRate},
    {25, " BBS Names Database ", "B", 2,
     "Record BBS names for use in locating program file sources",  //
     kNone, nullptr, nullptr, bbsNamesDatabase},
    {26, " Category Database ", "C", 2,
     "Record list of file categories for classifying your files",  //
     kNone, nullptr, nullptr, categoryDatabase},
    {27, " Extension Includer ", "E", 2, "Create and store file type extensions read during loads",
     kNone, nullptr, nullptr, extIncluder},
    {28, " Exit Tollery ", "x", 3, "Exit Tollery and return to the DOS prompt",  //
     kNone, nullptr, nullptr, nullptr},
};

// The first character is enough because the prompts of real commands start with a blank; a new
// prompt must not start with a dash.
bool isSeparator(const MenuCommand& c) { return c.prompt[0] == '-'; }


}  // namespace

// The span views gTable itself, not a copy: a row changed through it is what the next dispatch()
// or menuSetup() uses.
std::span<MenuCommand> commandTable() { return gTable; }

// Item 1 is gTable[0] and item 28 is gTable[27]. The number is not checked here, so callers test
// the range first.
MenuCommand& command(int item) { return gTable[item - 1]; }

std::vector<std::string> notAvailableNotice(int item) {
  // The range test must stay in front, since command() indexes the table directly. Item 16 gives
  // "Remove Duplicates: this command is not available yet."; separators and numbers outside 1 to
  // 28 get the general name.
  std::string name = item >= 1 && item <= 28 && !isSeparator(command(item))
                         ? xbase::trimBoth(command(item).prompt)
                         : std::string("This command");
  return {"", name + ": this command is not available yet.", ""};
}

bool menuSetup(Runtime& rt, PullDownMenu& m) {
  std::vector<PdmItem> items;
  // Separators are passed along too, so the menu receives its items in full table order; they
  // differ by the false in the last field.
  for (const MenuCommand& c : commandTable())
    items.push_back(PdmItem{c.prompt, c.trigger, c.triggerPos, c.help, !isSeparator(c)});
  return pdmSetup(rt, m, items);
}

void dispatch(Runtime& rt, int item) {
  // 5 and 7 are separators and 28 is the main loop's own; nothing runs.
  if (item < 1 || item >= 28) return;
  const MenuCommand& c = command(item);
  if (isSeparator(c)) return;
  // Only OpenDatabase is settled here. None and Own both go on to the check below, so a row marked
  // Own is held back by its check function alone.
  switch (c.guard) {
    case Guard::None: break;
    case Guard::OpenDatabase:
      if (!appState(rt).isFOpen) {
        infos(rt, kNeedDbf);
        return;
      }
      break;
    case Guard::Own: break;
  }
  // An own check comes after the open-database guard (Tally Downtimes has both).
  if (c.check && !c.check(rt)) return;
  // Tested after the guards, so an unbuilt command that needs a database asks for the database
  // first and shows this notice only once one is open.
  if (!c.run) {
    infos(rt, notAvailableNotice(item));
    return;
  }
  if (c.proc) {
    // Errors inside the command are reported as arising there
    // ("Proc GET_FILE line 0, ...").
    xbase::ProcScope scope(rt.errors, c.proc);
    c.run(rt);
  } else {
    c.run(rt);
  }
}

}  // namespace tl
