// Memory-variable file bytes through the reader. A damaged file must end in
// an xbase::Error; what the reader accepts must encode and decode again to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xbase/error.h"
#include "xbase/memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<xbase::MemRecord> recs;
  try {
    recs = xbase::decodeMemFile(bytes);
  } catch (const xbase::Error&) {
    return 0;
  }
  std::string once = xbase::encodeMemFile(recs);
  std::string twice = xbase::encodeMemFile(xbase::decodeMemFile(once));
  if (once != twice) std::abort();
  return 0;
}
