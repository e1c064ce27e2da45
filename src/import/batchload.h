// Loading whole listings straight into an open list database, streaming:
// the file is read in chunks and every program line becomes a record as it
// is read, so memory does not grow with the listing. The command line's
// load runs on it; the layout decides how a line is cut.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/listwriter.h"
#include "import/loadin.h"
#include "xbase/status.h"

namespace xbase {
class Env;
}

namespace tl {

enum class Layout {
  Auto,         // recognised per listing from its lines
  Fixed,        // the menu's fixed-column rules, continuation lines dropped
  FilesBbs,     // NAME.EXT [size] [date] description, continuation lines kept
  DescriptIon,  // name or "long name", then the description
};

// "auto", "fixed", "files-bbs", "descript-ion"; nothing for another text.
std::optional<Layout> parseLayout(std::string_view text);
const char* layoutName(Layout l);

// True when the first bytes of a file look like text (no control bytes 1-6
// or 8 before the first NUL), the test the menu's load applies.
bool looksLikeText(std::string_view head);

struct ListingResult {
  xbase::Status status;           // a failed read
  uint64_t lines = 0;             // lines read
  uint64_t records = 0;           // records written
  Layout layout = Layout::Fixed;  // the layout used (auto: the one recognised)
};

// Reads the listing `path` and writes its program lines through `out`.
// `extList` is a C_EXT list text; with the fixed layout it is the menu's
// acceptance test, with the others a line whose name has another extension
// is skipped too when the list is not empty.
ListingResult loadListing(xbase::Env& env, const std::string& path, RecordSink& out,
                          std::string_view extList, Layout layout, const Progress& progress = {});

// Progress of a load of many listings: the listing being written, the bytes
// of it read and its size.
using ListingsProgress = std::function<void(size_t listing, uint64_t done, uint64_t total)>;

// How a load of many listings shares its work.
struct LoadOptions {
  unsigned threads = 0;           // worker threads; 0: one per core, at most 8; 1: none
  uint64_t pieceBytes = 2 << 20;  // the size of the pieces the listings are read in
};

// Loads the listings in their order through `out`, with the records
// loadListing would give for each. When the table takes batches and more
// than one thread is allowed, the listings are cut into pieces at line
// starts where no entry runs over, read on worker threads and written here
// in order; at most two pieces per worker wait for the writer, so memory
// does not grow with the listings. Stops after the first listing that
// fails (its result is the last). A failure of the table is thrown as it
// would be without the workers.
std::vector<ListingResult> loadListings(xbase::Env& env, const std::vector<std::string>& paths,
                                        ListWriter& out, std::string_view extList, Layout layout,
                                        const ListingsProgress& progress = {},
                                        const LoadOptions& options = {});

}  // namespace tl
