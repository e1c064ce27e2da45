// Shared set-up for the table tests: an in-memory file system, the work
// areas on it, and a small key compiler (field names joined with '+',
// DTOS(f), UPPER(f), DESCEND(x)) standing in for the expression engine.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xbase/dbf/table.h"
#include "xbase/dbf/workarea.h"
#include "xbase/env.h"

namespace xbase::testing {

// Only trailing spaces go, so text read back from a padded character field compares equal to what
// was put in; leading spaces stay.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Takes the text apart once, by recursion; the returned closures read the current record anew at
// each call and keep the areas pointer, so the work areas must outlive them. DESCEND is tried
// before the split at '+', so DESCEND(A+B) inverts the joined key. DTOS and UPPER come after it,
// so DTOS(D)+DTOS(E) becomes two calls.
inline KeyFn compileKey(WorkAreas* areas, std::string text) {
  text = upper(text);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Matches by prefix and last character: DTOS(DATE) leaves DATE in inner. On a mismatch inner is
  // untouched.
  auto wrapped = [&](const char* fn, std::string* inner) {
    std::string p = std::string(fn) + "(";
    if (text.rfind(p, 0) == 0 && text.back() == ')') {
      *inner = text.substr(p.size(), text.size() - p.size() - 1);
      return true;
    }
    return false;
  };
  std::string inner;
  if (wrapped("DESCEND", &inner)) {
    KeyFn k = compileKey(areas, inner);
    return [k]() {
      Value v = k();
      if (v.isNum()) return Value::num(-v.num(), v.width(), v.decimals());
      // The day number is negated, so later dates sort first and the key turns numeric.
      if (v.isDate()) return Value::num(-double(v.day()), 10, 0);
      std::string s = v.str();
      // Complementing each byte reverses the order: 'A' (65) becomes 190 and 'B' (66) becomes 189.
      for (char& c : s) c = char(255 - uint8_t(c));
      return Value::chr(s);
    };
  }
  if (text.find('+') != std::string::npos) {
    std::vector<KeyFn> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t n = text.find('+', pos);
      // The last part ends at the text's end, which puts pos one past the size and ends the loop.
      if (n == std::string::npos) n = text.size();
      parts.push_back(compileKey(areas, text.substr(pos, n - pos)));
      pos = n + 1;
    }
    return [parts]() {
      std::string s;
      // Parts are joined untrimmed, so any field padding stays in the key.
      for (const auto& p : parts) s += p().str();
      return Value::chr(s);
    };
  }
  if (wrapped("DTOS", &inner)) {
    KeyFn k = compileKey(areas, inner);
    return [k]() {
      Value v = k();
      int y, m, d;
      ymdFromDay(v.day(), y, m, d);
      char buf[16];
      // An empty date gives eight spaces, as wide as a real one and sorting before any digit.
      if (v.day() == 0) return Value::chr("        ");
      snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
      return Value::chr(buf);
    };
  }
  if (wrapped("UPPER", &inner)) {
    KeyFn k = compileKey(areas, inner);
    return [k]() { return Value::chr(upper(k().str())); };
  }
  if (text == "RECNO()") return [areas]() { return Value::num(areas->current().recno(), 7, 0); };
  std::string name = text;
  // The name is looked up at each call, in whichever area is then current.
  return [areas, name]() { return areas->current().get(name); };
}

class DbfTest : public ::testing::Test {
 protected:
  DbfTest() : areas(&env, &sets) {
    areas.setKeyCompiler([this](const std::string& t) { return compileKey(&areas, t); });
    // A fixed date keeps results independent of the clock.
    areas.setToday([] { return dayFromYmd(2024, 3, 15); });
  }
  WorkArea& wa() { return areas.current(); }
  KeyFn key(const std::string& t) { return compileKey(&areas, t); }
  CondFn cond(std::function<bool(WorkArea&)> f) {
    return [this, f]() { return f(areas.current()); };
  }
  // Field list of the list database.
  static std::vector<FieldDesc> listLayout() {
    return {{"FNAME", 'C', 12, 0},    {"SIZE", 'C', 7, 0},  {"DATE", 'D', 8, 0},
            {"COMMENTS", 'C', 52, 0}, {"DT", 'C', 5, 0},    {"BBS", 'C', 2, 0},
            {"CATALOG", 'C', 15, 0},  {"NOTES", 'M', 10, 0}};
  }
  void addNames(const std::vector<std::string>& names) {
    for (const auto& n : names) {
      wa().appendBlank();
      wa().put("FNAME", Value::chr(n));
    }
  }
  // FNAME of every record in the current order, from the top.
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (wa().goTop(); !wa().eof(); wa().skip(1)) out.push_back(trimmed(wa().get("FNAME").str()));
    return out;
  }
  std::vector<std::string> orderBackward() {
    std::vector<std::string> out;
    for (wa().goBottom(); !wa().bof() && !wa().eof(); wa().skip(-1))
      out.push_back(trimmed(wa().get("FNAME").str()));
    return out;
  }
  MemEnv env;
  Sets sets;
  // Declared last, so it is destroyed before the env and sets it points to.
  WorkAreas areas;
};

}  // namespace xbase::testing
