// The input of the fuzz targets that read a table with its memo and index
// files: up to three parts separated by the 4-byte marker "\xFF\xFE|\x00",
// in the order .DBF, .DBT, .NTX (missing parts are absent files).
#pragma once

#include <string>
#include <string_view>

struct FileParts {
  std::string part[3];
  int count = 0;  // how many parts the input holds (1 to 3)
};

inline FileParts splitFileParts(std::string_view in) {
  static const std::string_view marker("\xFF\xFE|\x00", 4);
  FileParts p;
  while (p.count < 3) {
    const size_t at = in.find(marker);
    p.part[p.count++] = std::string(in.substr(0, at));
    if (at == std::string_view::npos) break;
    in.remove_prefix(at + marker.size());
  }
  return p;
}
