/*
 * Sorts a subcommand's arguments into words and options in one pass, stopping at the first
 * mistake, which leaves `out` partly filled.
 */
#include "cli/options.h"

#include <algorithm>

namespace tl::cli {

std::string parseOptions(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                         Parsed& out) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" or a single-dash "-x" is a word too, as is whatever follows a bare "--".
    if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      out.words.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inlineValue;
    // The first '=' splits, so "--query=A=B" gives the name query and the value A=B.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const auto def =
        std::find_if(defs.begin(), defs.end(), [&](const OptionDef& s) { return name == s.name; });
    if (def == defs.end()) return "unknown option --" + name;
    if (out.options.count(name)) return "--" + name + " given twice";
    if (!def->takesValue) {
      if (inlineValue) return "--" + name + " takes no value";
      out.options[name] = "";
      continue;
    }
    if (inlineValue) {
      out.options[name] = *inlineValue;
    } else {
      if (i + 1 >= args.size()) return "--" + name + " needs a value";
      // Taken whatever it looks like, even with a leading "--"; ++i keeps the loop from reading it
      // again.
      out.options[name] = args[++i];
    }
  }
  return "";
}

}  // namespace tl::cli
