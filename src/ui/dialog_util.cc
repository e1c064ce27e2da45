/*
 * Supplies the arithmetic, text and colour lookups used to lay out and paint dialog boxes; the
 * colour lookups fall back to a given default when nothing usable is set.
 */
#include "ui/dialog_util.h"

#include <algorithm>
#include <cmath>

#include "xbase/value.h"

namespace tl::dialog {

std::string separator(int inner) {
  return std::string(1, '\xC3') + std::string(static_cast<size_t>(std::max(inner, 0)), '\xC4') +
         '\xB4';
}

// Rounds down for negative values too: floorDiv(-3, 2) gives -2, where integer division gives -1.
int floorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

std::string schemeColour(Runtime& rt, const char* name, const char* fallback) {
  ensureColourScheme(rt);
  xbase::Value v = memVar(rt, name);
  return v.isChar() && !v.str().empty() ? v.str() : fallback;
}

std::string popColour(Runtime& rt) { return schemeColour(rt, "C_POPCOL", "N/BG,N/W,,,BG+/N"); }
std::string popMenuColour(Runtime& rt) {
  return schemeColour(rt, "C_POPMENU", "N/BG,W+/N,,,BG+/N");
}

std::string pick(const std::vector<std::string>& colours, size_t k, const char* fallback) {
  // k must be at least 1; the size test guards only the upper end.
  return k <= colours.size() && !colours[k - 1].empty() ? colours[k - 1] : fallback;
}

int longest(const std::vector<std::string>& v) {
  size_t n = 0;
  for (const auto& s : v) n = std::max(n, s.size());
  return static_cast<int>(n);
}

}  // namespace tl::dialog
