/*
 * Links expression texts to the C++ helpers. The first half evaluates names through rt.eval and
 * derives texts, lengths, decimals and edit pictures from the values, with var2CharOf as the
 * shared conversion to text. registerUiFunctions then adds a lambda per helper name, which unpacks
 * the argument span with intArg, textArg and argOr, calls the C++ function and wraps its result as
 * a Value. Functions that give nothing back return an empty text or a default Value.
 */
#include "ui/helpers.h"

#include <algorithm>
#include <span>

#include "ui/arrays.h"
#include "ui/dialog.h"
#include "ui/screen_helpers.h"
#include "ui/text.h"
#include "xbase/expr/evaluator.h"
#include "xbase/expr/registry.h"
#include "xbase/lib/format.h"
#include "xbase/lib/picture.h"

namespace tl {

using xbase::Value;

std::string var2CharOf(Runtime& rt, const Value& v) { return valueText(v, rt.sets); }

std::string var2Char(Runtime& rt, std::string_view name) {
  return var2CharOf(rt, rt.eval->eval(name));
}

std::string nbr2Str(Runtime& rt, const Value& n) {
  std::string s = xbase::transform(n, "@CX", rt.sets);
  // The picture marks positive and negative values, so zero needs its own suffix here.
  if (n.isNum() && n.num() == 0) s += " CZ";
  return s;
}

// Types are written for the text elements of names; lengths and decimals are worked out only when
// lengths is an array, so decimals given alone are just reset to 0.
void fillArr(Runtime& rt, const Value& names, const Value& types, const Value& lengths,
             const Value& decimals) {
  const int n = aLeng(names);
  // Gives null for a value that is not an array or an index outside it, so arrays shorter than
  // names are filled as far as they reach.
  auto slot = [](const Value& a, int i) -> Value* {
    if (!a.isArray() || !a.arr() || i < 1 || i > static_cast<int>(a.arr()->size())) return nullptr;
    return &(*a.arr())[static_cast<size_t>(i - 1)];
  };
  const bool withLengths = lengths.isArray();
  const bool withDecimals = decimals.isArray();
  // The loop below writes decimals only for numeric values, so this reset leaves 0 for the rest,
  // even past the end of names.
  if (withDecimals)
    for (Value& d : *decimals.arr()) d = Value::num(0);
  auto decimalsOf = [](const std::string& text) {
    // "12.50" has its point at index 2 and 5 characters, so 5 - 2 - 1 = 2 decimals.
    size_t point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  };
  for (int i = 1; i <= n; ++i) {
    Value* nameSlot = slot(names, i);
    if (!nameSlot || !nameSlot->isText()) continue;
    const std::string name = trimBoth(nameSlot->str());
    std::string type = rt.eval->typeOf(name);
    if (Value* t = slot(types, i)) *t = Value::chr(type);
    if (!withLengths) continue;
    Value* len = slot(lengths, i);
    Value* dec = slot(decimals, i);
    // An undefined name keeps its type U but is not evaluated, and its length stays as it was.
    if (type == "U") continue;
    if (type == "D" || type == "L" || type == "M") {
      if (len) *len = Value::num(type == "D" ? 8 : type == "L" ? 1 : 10);
      continue;
    }
    const Value v = rt.eval->eval(name);
    const std::string text = var2CharOf(rt, v);
    if (type == "N" || type == "C") {
      if (len) *len = Value::num(static_cast<double>(type == "C" ? v.str().size() : text.size()));
      if (type == "N" && withDecimals && dec) *dec = Value::num(decimalsOf(text));
      continue;
    }
    // An expression: its value decides.
    if (len) *len = Value::num(static_cast<double>(text.size()));
    // Replaces the code typeOf gave with the letter of the value itself; without a lengths array
    // this point is not reached and the first code stays.
    if (Value* t = slot(types, i)) *t = Value::chr(std::string(1, v.typeLetter()));
    if (v.isNum() && withDecimals && dec) *dec = Value::num(decimalsOf(text));
  }
}

bool isLoaded(Runtime& rt, std::string_view call) { return rt.eval->typeOf(call) == "UI"; }

bool genVal(Runtime& rt, std::string_view condition, const Value& message) {
  if (rt.eval->test(condition)) return true;
  msg(rt, {message});
  return false;
}

std::string edGPic(Runtime& rt, std::string_view name) {
  const Value v = rt.eval->eval(name);
  // A 100-character text gives "@KS78", which caps the visible width at 78.
  if (v.isChar()) return "@KS" + std::to_string(std::min<size_t>(v.str().size(), 78));
  if (v.isNum()) {
    // Leading blanks count as digit places: "  12.50" has its point at index 4 and 7 characters,
    // giving "9999.99".
    std::string form = xbase::strOf(v, rt.sets);
    size_t point = form.find('.');
    if (point == std::string::npos) return std::string(form.size(), '9');
    return std::string(point, '9') + "." + std::string(form.size() - point - 1, '9');
  }
  return {};
}

namespace {

using Args = std::span<Value>;

// A missing or non-numeric argument gives the fallback; a fraction is cut toward zero.
int intArg(const Args& a, size_t i, int fallback = 0) {
  return i < a.size() && a[i].isNum() ? static_cast<int>(a[i].num()) : fallback;
}
std::string textArg(const Args& a, size_t i) {
  return i < a.size() && a[i].isText() ? a[i].str() : std::string();
}
Value argOr(const Args& a, size_t i) { return i < a.size() ? a[i] : Value(); }
Value num(double d) { return Value::num(d); }
Value chr(std::string s) { return Value::chr(std::move(s)); }
Value logic(bool b) { return Value::logic(b); }

// The length argument of CENTER, LJUST and RJUST: missing means the length
// of the text as passed.
int lengthArg(Runtime& rt, const Args& a) {
  if (a.size() > 1 && a[1].isNum()) return static_cast<int>(a[1].num());
  // A number is measured by its formatted text; for character text -1 leaves the length to the
  // called function.
  if (!a.empty() && a[0].isNum()) return static_cast<int>(xbase::strOf(a[0], rt.sets).size());
  return -1;
}

}  // namespace

// The two numbers after each name bound its argument count. Several lambdas read a[0] or a[1]
// without a size test and so depend on the lower bound.
void registerUiFunctions(xbase::Registry& r) {
  r.add("ATT", 5, 6, [](Runtime& rt, Args a) {
    std::optional<uint8_t> ch;
    // Only the first character of the sixth argument counts; an empty text leaves ch unset.
    if (a.size() == 6 && a[5].isText() && !a[5].str().empty())
      ch = static_cast<uint8_t>(a[5].str()[0]);
    att(rt, intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3), intArg(a, 4), ch);
    return Value();
  });
  r.add("CLS", 0, 2, [](Runtime& rt, Args a) {
    if (a.empty()) cls(rt);
    else {
      std::string ch = a.size() > 1 ? textArg(a, 1) : " ";
      cls(rt, intArg(a, 0), ch.empty() ? ' ' : static_cast<uint8_t>(ch[0]));
    }
    return chr("");
  });
  r.add("PRNT", 3, 4, [](Runtime& rt, Args a) {
    prnt(rt, intArg(a, 0), intArg(a, 1), textArg(a, 2), intArg(a, 3));
    return Value();
  });
  r.add("ISCURSOR", 0, 0, [](Runtime& rt, Args) { return logic(isCursor(rt)); });
  r.add("ISEXACT", 0, 0, [](Runtime& rt, Args) { return logic(isExact(rt)); });
  r.add("ISPRN", 0, 1, [](Runtime& rt, Args a) { return logic(isPrn(rt, intArg(a, 0))); });
  r.add("CURD", 0, 0, [](Runtime& rt, Args) { return chr(curD(rt)); });
  r.add("STANDARD", 0, 0, [](Runtime& rt, Args) { return num(standard(rt)); });
  r.add("ENHANCED", 0, 0, [](Runtime& rt, Args) { return num(enhanced(rt)); });
  r.add("UNSELECTED", 0, 0, [](Runtime& rt, Args) { return num(unselected(rt)); });
  r.add("TAKEOUT", 3, 3,
        [](Runtime&, Args a) { return chr(takeOut(textArg(a, 0), textArg(a, 1), intArg(a, 2))); });
  // Called once per record by queries: the texts are read in place.
  r.add("_WILDCARD", 2, 2, [](Runtime&, Args a) {
    // The views point into the argument values, so they are valid only while those live; a
    // non-text argument reads as empty.
    auto view = [&](size_t i) {
      return a[i].isText() ? std::string_view(a[i].str()) : std::string_view();
    };
    return logic(wildcard(view(0), view(1)));
  });
  r.add("ADDSPACE", 2, 2,
        [](Runtime&, Args a) { return chr(addSpace(textArg(a, 0), intArg(a, 1))); });
  r.add("CENTER", 1, 2, [](Runtime& rt, Args a) { return chr(center(a[0], lengthArg(rt, a))); });
  r.add("CTRPOS", 1, 3, [](Runtime&, Args a) {
    return num(ctrPos(textArg(a, 0), intArg(a, 1, 0), intArg(a, 2, 79)));
  });
  r.add("LJUST", 1, 2, [](Runtime& rt, Args a) { return chr(lJust(a[0], lengthArg(rt, a))); });
  r.add("RJUST", 1, 2, [](Runtime& rt, Args a) { return chr(rJust(a[0], lengthArg(rt, a))); });
  r.add("VAR2CHAR", 1, 1, [](Runtime& rt, Args a) { return chr(var2Char(rt, textArg(a, 0))); });
  r.add("VARLEN", 1, 1,
        [](Runtime& rt, Args a) { return num(static_cast<double>(var2CharOf(rt, a[0]).size())); });
  r.add("NBR2STR", 1, 1, [](Runtime& rt, Args a) { return chr(nbr2Str(rt, a[0])); });
  r.add("ALENG", 1, 1, [](Runtime&, Args a) { return num(aLeng(a[0])); });
  r.add("BIGELEM", 1, 1, [](Runtime&, Args a) { return num(bigElem(a[0])); });
  r.add("ALONGEST", 1, 3,
        [](Runtime&, Args a) { return num(aLongest(a[0], intArg(a, 1, 1), intArg(a, 2, 0))); });
  r.add("ASTORE", 1, 13, [](Runtime&, Args a) {
    std::vector<Value> values(a.begin() + 1, a.end());
    return logic(aStore(a[0], values));
  });
  r.add("DELARRAY", 1, 1, [](Runtime&, Args a) {
    delArray(a[0]);
    return chr("");
  });
  r.add("AKOUNT", 2, 2, [](Runtime&, Args a) { return num(aKount(a[0], a[1])); });
  r.add("FILLARR", 2, 4, [](Runtime& rt, Args a) {
    fillArr(rt, a[0], a[1], argOr(a, 2), argOr(a, 3));
    return chr("");
  });
  r.add("ISLOADED", 1, 1, [](Runtime& rt, Args a) { return logic(isLoaded(rt, textArg(a, 0))); });
  r.add("ISPART", 1, 10, [](Runtime& rt, Args a) {
    std::vector<Value> candidates(a.begin() + 1, a.end());
    return logic(isPart(a[0], candidates, rt.sets.exact));
  });
  r.add("GENVAL", 2, 2, [](Runtime& rt, Args a) { return logic(genVal(rt, textArg(a, 0), a[1])); });
  r.add("ED_G_PIC", 1, 1, [](Runtime& rt, Args a) { return chr(edGPic(rt, textArg(a, 0))); });
  // The notices a validity condition may show.
  r.add("MSG", 0, 9, [](Runtime& rt, Args a) {
    // A leading number is the time limit in seconds and is not shown as a line: MSG(3, "Done")
    // passes one line and 3 seconds.
    if (!a.empty() && a[0].isNum()) msg(rt, std::vector<Value>(a.begin() + 1, a.end()), a[0].num());
    else msg(rt, std::vector<Value>(a.begin(), a.end()));
    return chr("");
  });
  r.add("MESSYN", 0, 5, [](Runtime& rt, Args a) {
    if (a.empty()) return chr("");
    std::optional<std::pair<std::string, std::string>> prompts;
    std::optional<int> top, left;
    // The type of the second argument tells the order: MESSYN("Go?", "Y", "N", 5, 10) puts the
    // prompts first, MESSYN("Go?", 5, 10, "Y", "N") the corner. With only two arguments the second
    // is ignored.
    if (a.size() > 2) {
      if (a[1].isText()) {
        prompts = std::make_pair(textArg(a, 1), textArg(a, 2));
        // With four arguments the fourth is ignored, since a corner needs both numbers.
        if (a.size() == 5) {
          top = intArg(a, 3);
          left = intArg(a, 4);
        }
      } else {
        top = intArg(a, 1);
        left = intArg(a, 2);
        if (a.size() == 5) prompts = std::make_pair(textArg(a, 3), textArg(a, 4));
      }
    }
    return logic(messYn(rt, textArg(a, 0), prompts, top, left));
  });
}

}  // namespace tl
