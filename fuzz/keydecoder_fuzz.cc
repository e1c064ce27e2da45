// Terminal input is outside bytes: any byte string must decode to valid key
// codes without a crash, and the held part of a sequence must stay small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xbase/screen/decoder.h"
#include "xbase/screen/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xbase::KeyDecoder d;
  // The first byte decides where the input is cut into reads, with waits
  // (timeouts) between them, as a terminal delivers it.
  std::size_t step = size ? (data[0] % 7) + 1 : 1;
  for (std::size_t i = 1; i < size; i += step) {
    std::size_t n = i + step <= size ? step : size - i;
    d.feed(std::string_view(reinterpret_cast<const char*>(data + i), n));
    if (data[i] & 0x80) d.timeout();
    while (d.hasKey()) {
      int k = d.next();
      bool named = k >= -9 && k <= 255;
      bool alt = xbase::key::altLetter(k) != 0;
      if (!(named || alt || k == xbase::key::ShiftTab) || k == 0) std::abort();
    }
  }
  d.timeout();
  while (d.hasKey()) d.next();
  return 0;
}
