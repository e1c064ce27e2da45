// The check of a file name the user typed for a file the program writes: a
// bare name of the current folder that is none of the files the program
// itself holds open or keeps (tables in use with their memo and index
// files, the settings file, the BBS names and category tables).
#pragma once

#include <string>

#include "xbase/runtime.h"

namespace tl {

// "" when the name may be written; otherwise the message to show.
std::string typedFileProblem(xbase::Runtime& rt, const std::string& name);

// The same for a text file the program writes (a report, a want list, a
// hardcopy, an exported memo): also refused is an existing table, memo file
// or index file of the folder, open or not, which the text would replace
// (another database's table would be lost, its memo file left behind).
std::string textFileProblem(xbase::Runtime& rt, const std::string& name);

inline constexpr const char* kNotAFileName = "Not A Valid File Name...Try Again!";
inline constexpr const char* kFileInUse = "That File Is In Use By Tollery...Try Another Name!";

}  // namespace tl
