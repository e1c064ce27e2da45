// The tables of the program: the list database, the two auxiliary tables
// with their index files, and the staging table of a load. Field lists are
// in the form BLDDBF reads ("Name,Type,Length,Decimals" joined by ":").
#pragma once

namespace tl {

// A list database made by a load (COMMENTS 52 wide) and by Make Database
// with the standard structure (COMMENTS 50 wide); otherwise alike.
inline constexpr const char* kLoadFieldList =
    "Fname,C,12:Size,C,7:Date,D,8:Comments,C,52:DT,C,5:BBS,C,2:CATALOG,C,15:NOTES,M:";
inline constexpr const char* kMakeFieldList =
    "Fname,C,12:Size,C,7:Date,D,8:Comments,C,50:DT,C,5:BBS,C,2:CATALOG,C,15:NOTES,M:";

// The BBS names table and its index (rebuilt at every use with the key
// that suits the use).
inline constexpr const char* kBbsTable = "BCODE.TLF";
inline constexpr const char* kBbsIndex = "BCODE.NDF";
inline constexpr const char* kBbsFieldList = "BBS,C,25:BBSCODE,C,2";
inline constexpr const char* kBbsKeyByName = "BBS+\" \"+BBSCODE";
inline constexpr const char* kBbsKeyByCode = "BBSCODE+\" \"+BBS";

// The category table and its index.
inline constexpr const char* kCategoryTable = "FILETYPE.TLF";
inline constexpr const char* kCategoryIndex = "FILETYPE.NDF";
inline constexpr const char* kCategoryFieldList = "Catalog,C,15";
inline constexpr const char* kCategoryKey = "CATALOG";

// The staging table of a load: one LINE per accepted listing line.
inline constexpr const char* kStagingTable = "TEMP.DBF";
inline constexpr const char* kStagingFieldList = "Line,C,150";

// The fixed work areas.
inline constexpr int kListArea = 1;     // the current list database
inline constexpr int kStagingArea = 4;  // the staging table during a load
inline constexpr int kAuxArea = 9;      // BBS names or category table in use

}  // namespace tl
