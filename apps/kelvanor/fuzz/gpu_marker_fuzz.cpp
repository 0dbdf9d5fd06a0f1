// Feeds arbitrary bytes to the two readers of start-up files another run or another program may have left
// damaged: the GPU start-up marker and the GPU preferences. Neither may crash; a marker read back from its
// own JSON is the same marker.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gpu_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto m = kelvanor::gpu_startup::read_marker(text);
  if (kelvanor::gpu_startup::read_marker(kelvanor::gpu_startup::marker_json(m)) != m) std::abort();
  (void)kelvanor::gpu_startup::read_gpu_prefs(text);
  (void)kelvanor::gpu_startup::make_plan(kelvanor::gpu_startup::read_gpu_prefs(text), false, std::nullopt, m);
  return 0;
}
