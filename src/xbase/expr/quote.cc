#include "xbase/expr/quote.h"

namespace xbase {

std::optional<std::string> quoteLiteral(std::string_view value) {
  auto wrap = [&](char open, char close) {
    std::string s;
    s.reserve(value.size() + 2);
    s += open;
    s += value;
    s += close;
    return s;
  };
  if (value.find('"') == std::string_view::npos) return wrap('"', '"');
  if (value.find('\'') == std::string_view::npos) return wrap('\'', '\'');
  // The lexer ends a [ ] literal at the first ]; an opening [ inside is
  // harmless, but keep it out too so the text reads back unambiguously.
  if (value.find(']') == std::string_view::npos) return wrap('[', ']');
  return std::nullopt;
}

}  // namespace xbase
