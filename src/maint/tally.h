// The download-time tally (SUM_DT): adds up the download times stored in the
// DT fields of the current list database, of tagged records or of all, and
// shows the total in hours, minutes and seconds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace xbase {
class Registry;
}

namespace tl {

// SUM_DT: the tally dialog over the table of the current work area. Returns
// "" (false when it was left with Esc).
xbase::Value sumDt(xbase::Runtime& rt);

// Menu item 20: the tally.
void tallyDowntimes(xbase::Runtime& rt);

// The seconds of one stored download time: the minutes before the colon
// and the seconds after it ("138:5" is 138 minutes 5 seconds); blank is 0.
long downloadSeconds(std::string_view dt);

// The six lines of the result box for a total of `seconds`.
std::vector<std::string> tallyLines(long seconds, bool tagged);

// Registers SUM_DT() for expression texts.
void registerTallyFunctions(xbase::Registry& r);

inline constexpr const char* kTallyTitle = "CALCULATE DOWNTIME";

}  // namespace tl
