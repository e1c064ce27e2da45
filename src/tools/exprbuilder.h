// The expression builder: turns a field of the current table into a more
// complex expression one menu step at a time (extract, justify, change case,
// add or substitute text, convert, date arithmetic, calculations), with a
// test against the records, undo, help and secondary expressions built in a
// nested builder.
#pragma once

#include <string>

#include "ui/term.h"
#include "xbase/value.h"

namespace xbase {
class Registry;
}

namespace tl {

// BUILDEX: returns the built expression text. expName is shown as "Working
// on [...]"; oldExpress is the start expression; typeChange adds the actions
// that change the expression's type; fields and fdesc (arrays) are the names
// and descriptions offered for secondary expressions (all fields of the
// table when not both arrays). A logical start value, or no table open,
// returns the start expression at once.
std::string buildEx(Runtime& rt, const std::string& expName, const std::string& oldExpress,
                    bool typeChange, const xbase::Value& fields = {},
                    const xbase::Value& fdesc = {});

// Registers BUILDEX under its name for expression texts (ISLOADED("BUILDEX()")).
void registerExprBuilder(xbase::Registry& r);

}  // namespace tl
