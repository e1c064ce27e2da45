// CSV bytes through the reader, whole and in two chunks at a point the
// first byte picks: both must give the same records and the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv.h"

namespace {

struct Outcome {
  std::vector<std::vector<std::string>> rows;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome read(std::string_view text, size_t cut) {
  Outcome o;
  tl::CsvReader r([&](const std::vector<std::string>& f, uint64_t line) {
    if (line == 0) std::abort();
    o.rows.push_back(f);
    return true;
  });
  bool ok = r.feed(text.substr(0, cut));
  if (ok) ok = r.feed(text.substr(cut));
  if (ok) r.finish();
  o.error = r.error();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = text.empty() ? 0 : data[0] % (text.size() + 1);
  if (!(read(text, text.size()) == read(text, cut))) std::abort();
  return 0;
}
