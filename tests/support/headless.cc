/*
 * Wires a virtual clock, an in-memory screen and a scripted keyboard into one runtime, then turns
 * screen cells back into text that tests can compare. Keys fed at construction or later wait in
 * the backend until they are read. Every reading method works on the live screen buffer, so its
 * result holds for the moment of the call.
 */
#include "support/headless.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "xbase/screen/cp437.h"

namespace tltest {

Headless::Headless(std::string_view script) {
  // The runtime gets plain addresses of this object's members, valid only while the object lives
  // and stays in place.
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
  // Stops at the right edge: five columns asked for two before the edge give two cells.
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


std::vector<std::string> Headless::region(int top, int left, int bottom, int right) const {
  std::vector<std::string> out;
  // Both edges are included, so left 10 and right 12 ask for three columns.
  for (int r = top; r <= bottom; ++r) out.push_back(at(r, left, right - left + 1));
  return out;
}

namespace {
std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

std::string readKeyScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read key script " + path);
  std::string line, script;
  while (std::getline(in, line)) {
    // getline removes only the '\n'; the '\r' of a CRLF file would otherwise end up in the key
    // script.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;
    script += line;
  }
  return script;
}

::testing::AssertionResult screenShows(const Headless& h, int fromRow,
                                       const std::vector<std::string>& lines) {
  std::string diffs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int row = fromRow + static_cast<int>(i);
    std::string want = trimRight(lines[i]);
    std::string got = row < xbase::Screen::Rows ? h.line(row) : std::string("<off screen>");
    if (want != got)
      diffs += "row " + std::to_string(row) + ":\n  want |" + want + "|\n  got  |" + got + "|\n";
  }
  if (diffs.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diffs << "the screen:\n" << h.text();
}

}  // namespace tltest
