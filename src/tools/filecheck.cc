/*
 * Decides whether a typed name may be written by gathering the bare names of files the program
 * keeps or has open and comparing them without regard to case. The text-file check runs that test
 * first, then looks at the extension and the folder.
 */
#include "tools/filecheck.h"

#include <string_view>
#include <vector>

#include "lists/database.h"
#include "lists/layouts.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace tl {

namespace {

// The name without its folder.
std::string baseOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The name with its extension replaced.
std::string withExt(const std::string& name, const char* ext) {
  // The extension starts at the last dot, so A.B.DBF keeps A.B; ext must bring its own dot.
  const size_t dot = name.find_last_of('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

}  // namespace

std::string typedFileProblem(xbase::Runtime& rt, const std::string& name) {
  // Path separators, drives, wildcards and "..": only names of this folder.
  if (!validTableName(name)) return kNotAFileName;
  std::vector<std::string> kept = {"COLORS.MEM", kBbsTable, kBbsIndex, kCategoryTable,
                                   kCategoryIndex};
  // Without work areas only the fixed names are refused.
  if (rt.areas) {
    for (int n = 1; n <= xbase::WorkAreas::kAreas; ++n) {
      xbase::WorkArea& wa = rt.areas->area(n);
      if (!wa.used()) continue;
      const std::string table = baseOf(wa.fileName());
      kept.push_back(table);
      kept.push_back(withExt(table, xbase::kMemoExt));
      // Index files are numbered from 1.
      for (int i = 1; i <= wa.indexCount(); ++i) kept.push_back(baseOf(wa.indexFile(i)));
    }
  }
  for (const std::string& k : kept)
    if (xbase::iequals(k, name)) return kFileInUse;
  return "";
}

std::string textFileProblem(xbase::Runtime& rt, const std::string& name) {
  if (std::string why = typedFileProblem(rt, name); !why.empty()) return why;
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return "";
  const std::string ext = name.substr(dot);
  // A new name with one of these extensions passes; only an existing file is refused.
  for (const char* kind : {xbase::kTableExt, xbase::kMemoExt, xbase::kIndexExt})
    if (xbase::iequals(ext, kind) && rt.env && rt.env->exists(name)) return kFileInUse;
  return "";
}

}  // namespace tl
