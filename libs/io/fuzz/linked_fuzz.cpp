// Feeds arbitrary bytes to the linked-layer block reader as one block, looking up a fixed id and an id
// taken from the input: every answer is a name or none, never a read outside the bytes.
#include <cstdint>
#include <string_view>

#include "io/linked.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> block(data, size);
  (void)io::linked::find_in_block(block, "id");
  if (size > 0) {
    std::size_t n = data[0] % 8;
    if (n < size) (void)io::linked::find_in_block(block.subspan(1), std::string_view(reinterpret_cast<const char*>(data + 1), n));
  }
  return 0;
}
