// Quote-safe string literals for expression texts that the program builds
// from values a user typed or picked (search conditions, queries, conversion
// expressions). The expression language has no escape character, so a value
// is put between the first delimiter it does not contain: "...", '...' or
// [...]. A value that holds all three kinds cannot be written as one literal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xbase {

// The literal for `value`, or nothing when the value holds ", ' and ] (or [)
// so that no delimiter fits.
std::optional<std::string> quoteLiteral(std::string_view value);

// The message to show when quoteLiteral gives nothing.
inline constexpr const char* kUnquotableValue = "A value cannot hold all of \" ' and ] together.";

}  // namespace xbase
