// A headless terminal for the widget tests, with a key (F10) that takes a
// picture of the screen while a widget waits, so a test can see a box that
// is gone again when the widget returns.
#pragma once

#include <string>
#include <vector>

#include "support/headless.h"
#include "ui/helpers.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/library.h"
#include "xbase/memvar.h"
#include "xbase/screen/cp437.h"
#include "xbase/screen/keys.h"

namespace tl {

struct UiHeadless : tltest::Headless {
  explicit UiHeadless(std::string_view script = {}) : tltest::Headless(script) {
    rt.vars = &vars;
    keys.setKey(xbase::key::F10, [this](int, const xbase::WaitPlace&) {
      shots.push_back(Shot{text(), screen.cells()});
    });
  }
  struct Shot {
    std::string text;
    std::array<xbase::Cell, 25 * 80> cells;
    // One row as UTF-8.
    std::string line(int row) const {
      size_t start = 0;
      for (int r = 0; r < row; ++r) start = text.find('\n', start) + 1;
      return text.substr(start, text.find('\n', start) - start);
    }
    // Columns [col, col + len) of a row.
    std::string at(int row, int col, int len) const {
      std::string raw;
      for (int c = col; c < col + len && c < 80; ++c)
        raw += static_cast<char>(cells[row * 80 + c].ch);
      return xbase::fromCp437(raw);
    }
    uint8_t attr(int row, int col) const { return cells[row * 80 + col].attr; }
  };
  std::vector<Shot> shots;
  xbase::MemVars vars;
};

// The run time an expression needs: registry, evaluator, variables.
struct ExprHeadless : UiHeadless {
  explicit ExprHeadless(std::string_view script = {}) : UiHeadless(script), eval(rt) {
    rt.functions = &registry;
    rt.eval = &eval;
    xbase::registerBuiltins(registry);
    registerUiFunctions(registry);
  }
  xbase::Value run(std::string_view text) { return eval.eval(text); }
  xbase::Registry registry;
  xbase::Evaluator eval;
};

}  // namespace tl
