// The input and printer functions that expressions may call: READVAR(),
// READINSERT([l]), READEXIT([l]), PROW(), PCOL(), SETPRC(row, col).
#pragma once

namespace xbase {

class Registry;

void registerInputFunctions(Registry& r);

}  // namespace xbase
