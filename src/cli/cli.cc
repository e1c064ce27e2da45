/*
 * Turns the command-line arguments into one call of a subcommand and its outcome into an exit
 * status. main builds a run time without a screen over the current directory, prepares it through
 * setUp and hands the arguments to run. There the first argument selects a row of a static table,
 * the rest are parsed against that row's options, and the row's function does the job. Such a
 * function returns its status or throws, and run turns the exception into a line on the error
 * stream and a status. The same table supplies the usage and help texts.
 */
#include "cli/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/app_state.h"
#include "cli/options.h"
#include "cli/subcommands.h"
#include "xbase/error.h"
#include "xbase/runtime/host.h"

namespace tl::cli {

namespace {

// One row of the table behind dispatch, option parsing and help. Its texts are printed as they
// stand, so a change to the options needs the same change in synopsis and help.
struct Subcommand {
  const char* name;
  const char* synopsis;  // after "tollery NAME "
  const char* help;      // the rest of its --help
  // In the rows below the flag is true for options whose synopsis shows a value, such as --db
  // NAME, and false for bare ones such as --append.
  std::vector<OptionDef> options;
  int (*run)(xbase::Runtime&, const Parsed&, Streams&);
};

// The table is built on the first call and lives until the program ends, so run may keep a
// reference and an iterator into it. The order of the rows is the order in which overview lists
// the names.
const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> table = {
      {"load",
       "LISTING... --db NAME [--ext ZIP,ARC,...] --rate BPS [--bbs CODE]\n"
       "        [--category NAME] [--layout auto|fixed|files-bbs|descript-ion] [--append]",
       "Loads one or many BBS file listings into one list database (NAME.DBF with its\n"
       "default index NAME.NTX). --ext lists the extensions of the program lines to\n"
       "take (needed for --layout fixed, the menu's rules); --rate is the modem speed\n"
       "of the download times; --append adds to an existing database.\n",
       {{"db", true},
        {"ext", true},
        {"rate", true},
        {"bbs", true},
        {"category", true},
        {"layout", true},
        {"append", false}},
       runLoad},
      {"count",
       "NAME --query EXPR",
       "Prints the number of records of NAME.DBF (not marked for deletion) for which\n"
       "the expression EXPR is true. Exit status 1 when none is.\n",
       {{"query", true}},
       runCount},
      {"export",
       "NAME [--query EXPR] [--fields F,...] --format csv|jsonl|sqlite [--out FILE]",
       "Writes the records of NAME.DBF (not marked for deletion; with --query those\n"
       "for which EXPR is true) in record order, in UTF-8: CSV (RFC 4180, a header\n"
       "row), JSON lines (one object a record), or an SQLite database with one table\n"
       "named after the database (the memo as a text column). Without --out, CSV and\n"
       "JSON lines go to the standard output; --out FILE is written beside and renamed\n"
       "into place when whole.\n",
       {{"query", true}, {"fields", true}, {"format", true}, {"out", true}},
       runExport},
      {"list",
       "NAME [--query EXPR] [--fields F,...]",
       "Prints the records of NAME.DBF (not marked for deletion; with --query those\n"
       "for which EXPR is true) in the order of its default index NAME.NTX (built when\n"
       "missing), one line each, in columns; by default every field but the memo,\n"
       "whose first line --fields NOTES shows. Exit status 1 when none is listed.\n",
       {{"query", true}, {"fields", true}},
       runList},
      {"import-csv",
       "FILE --db NAME",
       "Reads a CSV file (RFC 4180, UTF-8) with a header row into a new list database\n"
       "NAME.DBF with its default index. The header names list fields: FNAME SIZE DATE\n"
       "COMMENTS DT BBS CATALOG NOTES (FILENAME and DESCRIPTION are taken too); dates\n"
       "as YYYY-MM-DD, YYYYMMDD or MM/DD/YY. A ragged row, a quote left open or a value\n"
       "that does not fit refuses the file, and nothing is created.\n",
       {{"db", true}},
       runImportCsv},
      {"have",
       "NAME DIR [--mark | --want FILE]",
       "Compares NAME.DBF with the files under the folder DIR (recursively, names\n"
       "without regard to case): prints the file names of the records you have;\n"
       "--mark marks those records for deletion; --want FILE writes the want list of\n"
       "the records you lack (in index order, as the menu's want list).\n",
       {{"mark", false}, {"want", true}},
       runHave},
      {"check",
       "NAME [--index F,...] [--repair [--out NEWNAME]]",
       "Checks NAME.DBF, its memo file NAME.DBT, its default index NAME.NTX and the\n"
       "index files named by --index against each other without changing them: the\n"
       "header, the record count against the file size, the memo text of every memo\n"
       "field, every record's key in each index and the index in order. Prints each\n"
       "fault in a line and exit status 1 when there is one. --repair also writes the\n"
       "readable records into a new table NAME_R.DBF (or NEWNAME.DBF) with a new\n"
       "default index; the damaged files stay as they are.\n",
       {{"index", true}, {"repair", false}, {"out", true}},
       runCheck},
  };
  return table;
}

// The caller picks the stream: standard output when help was asked for, the error stream after a
// usage error. A synopsis of two lines brings its own indent for the second.
void usageLine(std::ostream& os, const Subcommand& s) {
  os << "usage: tollery " << s.name << " " << s.synopsis << "\n";
}

void overview(std::ostream& os) {
  os << "usage: tollery                 the screen program, in the current directory\n"
        "       tollery SUBCOMMAND ...   a job without the screen:\n";
  for (const Subcommand& s : subcommands()) os << "         " << s.name << "\n";
  os << "'tollery SUBCOMMAND --help' tells more.\n";
}

}  // namespace

// The error handler is cleared after install has run, so one that install sets does not stay in
// force.
void setUp(xbase::Runtime& rt, Installer install) {
  install(rt);
  // Without a handler a run-time error is thrown on to the subcommand,
  // which reports it on stderr instead of asking on a screen.
  rt.errors.setHandler({});
}

// The order of the tests matters: a missing name, general help and an unknown name are settled
// before the rest is looked at, and a subcommand's --help before its options are parsed.
int run(xbase::Runtime& rt, const std::vector<std::string>& args, Streams io) {
  if (args.empty()) {
    overview(io.err);
    return kUsage;
  }
  // Help that was asked for is a success on standard output; the same text after an empty command
  // line goes to the error stream with status 2.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    overview(io.out);
    return kOk;
  }
  const auto& table = subcommands();
  // The name must match in full and in case: neither "COUNT" nor "cou" finds "count".
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const Subcommand& s) { return args[0] == s.name; });
  if (it == table.end()) {
    io.err << "tollery: unknown subcommand '" << args[0] << "'\n";
    overview(io.err);
    return kUsage;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // --help wins at any place after the name, even where a value would stand: "count LIST --query
  // --help" prints the help. Coming before the parser, it also works when required arguments are
  // missing. The short -h is recognised here only as the first argument.
  if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
    usageLine(io.out, *it);
    io.out << "\n" << it->help;
    return kOk;
  }
  Parsed parsed;
  // An empty string from parseOptions means success; otherwise it is the reason, shown with the
  // usage line.
  if (std::string why = parseOptions(rest, it->options, parsed); !why.empty()) {
    io.err << "tollery " << it->name << ": " << why << "\n";
    usageLine(io.err, *it);
    return kUsage;
  }
  parsed.command = it->name;
  // Handlers are tried from top to bottom, so std::exception has to stay last: placed earlier, it
  // would also take the types derived from it. A UsageError gives status 2 and the usage line, the
  // others status 1 and the message alone.
  try {
    return it->run(rt, parsed, io);
  } catch (const UsageError& e) {
    io.err << "tollery " << it->name << ": " << e.what() << "\n";
    usageLine(io.err, *it);
    return kUsage;
  } catch (const Refused& e) {
    io.err << "tollery " << it->name << ": " << e.what() << "\n";
    return kRefused;
  } catch (const xbase::Error& e) {
    io.err << "tollery " << it->name << ": " << describe(e) << "\n";
    return kRefused;
  } catch (const xbase::ProgramEnd& e) {
    io.err << "tollery " << it->name << ": " << e.message << "\n";
    return kRefused;
  } catch (const std::exception& e) {
    io.err << "tollery " << it->name << ": " << e.what() << "\n";
    return kRefused;
  }
}

int main(int argc, char** argv, Installer install) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Catches what fails outside run's own handlers, such as current_path when the directory is
  // gone, or the set-up of the run time.
  try {
    xbase::HeadlessOptions ho;
    ho.workDir = std::filesystem::current_path().string();
    auto host = xbase::Host::headless(ho);
    AppState app;
    // Must come before setUp, whose installer expects rt.app to point at the state.
    host->rt().app = &app;
    setUp(host->rt(), install);
    // Descriptor 2 is standard error, where progress is drawn; redirected to a file, it gets no
    // progress line.
    Streams io{std::cout, std::cerr, isatty(2) == 1};
    const int status = run(host->rt(), args, io);
    std::cout.flush();
    return status;
  } catch (const std::exception& e) {
    std::cerr << "tollery: " << e.what() << "\n";
    return kRefused;
  }
}

}  // namespace tl::cli
