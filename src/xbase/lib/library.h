// The run time's built-in function library, registered by group.
#pragma once

namespace xbase {

class Registry;

// Every group below.
void registerBuiltins(Registry& r);

void registerStringFunctions(Registry& r);  // lib/string_funcs.cc
void registerNumberFunctions(Registry& r);  // lib/number_funcs.cc
void registerDateFunctions(Registry& r);    // lib/date_funcs.cc
void registerTableFunctions(Registry& r);   // lib/table_funcs.cc
void registerMiscFunctions(Registry& r);    // lib/misc_funcs.cc
// Files, screen and keyboard functions, when those subsystems are built in.
void registerFileFunctions(Registry& r);    // lib/file_funcs.cc
void registerScreenFunctions(Registry& r);  // lib/screen_funcs.cc

// The expression function library that built expressions call (ALLBUT,
// SUBPLUS, ARRANGE, CENTR, PROPER, CRUNCH, STRETCH, TRUEVAL, NOZDIV,
// STARTSW, ENDSWITH, DATECALC, BEGEND, DOYEAR, WOMONTH, WOYEAR, DTOW,
// DTDIFF, DAYSIN, SET_DATE). They are registered as the program's own
// functions (TYPE() reports "UI" for them); the program calls this at
// start-up. Not part of registerBuiltins.
void registerExpressionLibrary(Registry& r);  // lib/exprlib_funcs.cc

}  // namespace xbase
