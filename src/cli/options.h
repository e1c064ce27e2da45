// The arguments of a subcommand: positional words and --options.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl::cli {

struct OptionDef {
  const char* name;  // without the leading "--"
  bool takesValue;
};

struct Parsed {
  std::string command;
  std::vector<std::string> words;              // positional arguments
  std::map<std::string, std::string> options;  // name -> value ("" for a flag)

  bool has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
  }
};

// Fills `out` from `args`: "--name value", "--name=value", a flag "--name",
// and "--" ending the options. Returns "" or what is wrong.
std::string parseOptions(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                         Parsed& out);

// A usage error found by a subcommand (exit status 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An input the subcommand refuses (exit status 1).
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tl::cli
