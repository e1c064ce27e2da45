// Listing bytes through the line splitting, the acceptance test and the
// cutting, with the date and download-time conversions. The first byte picks
// the extension list (a fixed one, or one made from the input), the rest is
// the listing. Every cut record must have the widths the list record stores.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "import/dates.h"
#include "import/extlist.h"
#include "import/listing.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The line rules byte by byte, to hold the chunked splitter against.
std::vector<std::string> referenceLines(const char* p, size_t n) {
  std::vector<std::string> lines;
  std::string line;
  bool afterCr = false, any = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == 0) continue;
    if (c == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      any = false;
    } else if (c == 26) {
      break;
    } else {
      any = true;
      if (line.size() < tl::kLineWidth) line.push_back(c);
    }
  }
  if (any || !line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string exts = tl::kExtListStart;
  if (data[0] & 1) {
    // Extensions taken from the input itself, three bytes each.
    const size_t n = std::min<size_t>(size - 1, 12);
    for (size_t i = 1; i + 3 <= 1 + n; i += 3)
      exts += tl::extListEntry(std::string_view(bytes + i, 3));
  } else {
    for (const char* e : {"ZIP", "EXE", "DOC", "LBR", "TXT"}) exts += tl::extListEntry(e);
  }
  const long bps = tl::bytesPerSecond(tl::kModemSpeeds[data[0] % 5]);

  tl::LineSplitter splitter;
  tl::CutFields f;
  std::vector<std::string> seen;
  auto onLine = [&](std::string_view line) {
    check(line.size() <= tl::kLineWidth);
    seen.emplace_back(line);
    if (!tl::acceptLine(line, exts)) return;
    std::string padded(line);
    padded.resize(tl::kLineWidth, ' ');
    tl::cutLine(padded, f);
    check(f.fname.size() == tl::kFnameWidth);
    check(f.size.size() == tl::kSizeWidth);
    check(f.comments.size() <= tl::kLoadCommentsWidth);
    check(f.dateText.size() <= 8);
    const xbase::DayNumber d = tl::stodDate(f.dateText);
    check(d >= 0);
    const std::string dt = tl::downloadTime(f.size, bps);
    check(!dt.empty() && dt.find(':') != std::string::npos);
  };
  // Feed in uneven chunks so line ends across chunk borders are exercised.
  size_t i = 1, chunk = 1 + data[0] % 7;
  while (i < size && splitter.feed(bytes + i, std::min(chunk, size - i), onLine)) {
    i += chunk;
    chunk = chunk * 3 % 61 + 1;
  }
  splitter.finish(onLine);
  check(seen == referenceLines(bytes + 1, size - 1));
  // The date readers on the raw input as well.
  tl::stodDate(std::string_view(bytes, std::min<size_t>(size, 16)));
  tl::readYmd(std::string_view(bytes, std::min<size_t>(size, 8)));
  return 0;
}
