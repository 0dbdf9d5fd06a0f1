// Feeds arbitrary bytes to the window-state reader and its start-up check. Neither may crash; a state that
// was read writes back to a text that reads to the same state.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kelvanor::ui_state::check_text(text);
  auto state = kelvanor::ui_state::read_state(text);
  if (state && !kelvanor::ui_state::check_text(text)) {
    std::string again = kelvanor::ui_state::write_state(*state, text);
    auto back = kelvanor::ui_state::read_state(again);
    if (!back || back->inner_position_pixels != state->inner_position_pixels ||
        back->inner_size_points != state->inner_size_points || back->fullscreen != state->fullscreen ||
        back->zoom_factor != state->zoom_factor)
      std::abort();
  }
  return 0;
}
