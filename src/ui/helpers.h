// Helpers that read the run time's names and expressions (VAR2CHAR, FILLARR,
// ISLOADED, GENVAL, ED_G_PIC, NBR2STR), and the registration of every helper
// that expression texts call.
#pragma once

#include <string>
#include <string_view>

#include "ui/term.h"
#include "xbase/value.h"

namespace xbase {
class Registry;
}

namespace tl {

// VAR2CHAR: the value of the variable, field or expression named by name, as
// text (a field keeps its own width and decimals).
std::string var2Char(Runtime& rt, std::string_view name);

// The same for a value already at hand.
std::string var2CharOf(Runtime& rt, const xbase::Value& v);

// NBR2STR: the number with " CR" after a positive and " DB" after a negative
// value, and " CZ" after zero.
std::string nbr2Str(Runtime& rt, const xbase::Value& n);

// FILLARR: fills the type (and length and decimals, when those arrays are
// given) of every name in names. Pass NIL for an array that is not given.
void fillArr(Runtime& rt, const xbase::Value& names, const xbase::Value& types,
             const xbase::Value& lengths = {}, const xbase::Value& decimals = {});

// ISLOADED: the text (a call such as "BUILDEX()") calls a program function.
bool isLoaded(Runtime& rt, std::string_view call);

// GENVAL: evaluates the condition; when false, shows message and returns false.
bool genVal(Runtime& rt, std::string_view condition, const xbase::Value& message);

// ED_G_PIC: the edit picture of the named field or variable.
std::string edGPic(Runtime& rt, std::string_view name);

// Registers the helpers and dialogs that expression texts call, under their
// upper-case names.
void registerUiFunctions(xbase::Registry& r);

}  // namespace tl
