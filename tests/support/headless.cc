#include "support/headless.h"

#include <cstdio>

#include "xbase/screen/cp437.h"

namespace tltest {

Headless::Headless(std::string_view script) {
  rt.clock = &clock;
  rt.screen = &screen;
  rt.keys = &keys;
  if (!script.empty()) feed(script);
}

std::string Headless::line(int row) const {
  std::string s = screen.rowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Headless::at(int row, int col, int len) const {
  std::string raw;
  for (int c = col; c < col + len && c < xbase::Screen::Cols; ++c)
    raw += static_cast<char>(screen.cell(row, c).ch);
  return xbase::fromCp437(raw);
}

std::string Headless::attrs(int row) const {
  std::string s;
  for (int c = 0; c < xbase::Screen::Cols; ++c) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", screen.cell(row, c).attr);
    if (c) s += ' ';
    s += buf;
  }
  return s;
}

}  // namespace tltest
