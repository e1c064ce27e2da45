// The locate dialog (SEARCHME) and what it shares with the other record
// screens: the list of memo fields (SR_MFIG), the file pick list (POPEX), the
// file facts (FILEINFO), and the watch that lets Esc stop a long scan.
#pragma once

#include <string>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace xbase {
class Registry;
}

namespace tl {

// Watches the keyboard for Esc during a long pass over a table. stop() is
// called once per record; it looks at the keyboard only every few thousand
// records or every few tens of milliseconds, so the pass stays fast. A key
// other than Esc stays queued for whoever reads next.
class EscWatch {
 public:
  explicit EscWatch(xbase::Runtime& rt);
  // True once Esc was seen (and taken from the queue).
  bool stop() {
    if (stopped_) return true;
    if (++count_ < kEvery && (count_ & 255) != 0) return false;
    return poll();
  }
  bool stopped() const { return stopped_; }

 private:
  static constexpr long kEvery = 4096;  // records between two looks at the keyboard
  bool poll();
  xbase::Runtime& rt_;
  long count_ = 0;
  double last_ = 0;
  bool stopped_ = false;
};

// SEARCHME: asks what to look for, builds the condition and moves the record
// pointer to the first record that satisfies it (or continues the last
// search). names, types and lengths are arrays of the fields offered; when
// any is missing every field of the table is offered. Returns "".
std::string searchMe(xbase::Runtime& rt, const xbase::Value& names = {},
                     const xbase::Value& types = {}, const xbase::Value& lengths = {});

// SR_MFIG: fills memoFields with the names of the memo fields among fields
// (types holds their type letters), in order, and returns their number.
int srMfig(std::vector<std::string>& memoFields, const std::vector<std::string>& fields,
           const std::vector<char>& types);

// POPEX: a pick list of the files matching skeleton (sorted); the chosen
// name with the skeleton's directory part in front, "" for Esc or no match.
std::string popEx(xbase::Runtime& rt, const std::string& skeleton,
                  const std::string& title = "Select: ");

// FILEINFO(name, what): 1 the size in bytes, 2 the date, 3 the time
// ("hh:mm:ss"); NIL for a file that does not exist.
xbase::Value fileInfo(xbase::Runtime& rt, const std::string& name, int what = 1);

// Registers the functions of the locate dialog, the memo pad, the lookup
// list and the tagging grid that expression texts call.
void registerLocateFunctions(xbase::Registry& r);

// The fixed texts of the dialog.
inline constexpr const char* kNoMatch = "No match found...";
inline constexpr const char* kUserAborted = "User aborted search..";
inline constexpr const char* kNoMoreMatches = "No more matches... ";
inline constexpr const char* kLooking = "Looking....";
inline constexpr const char* kSearchFailed = "The search stopped on a record it cannot read:";

}  // namespace tl
