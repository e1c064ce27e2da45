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

}  // namespace xbase
