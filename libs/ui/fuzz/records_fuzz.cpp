// Reads arbitrary JSON text as each interface record that comes back from the preferences or from
// automation requests, and merges it as remembered tool options: refusals are fine, crashes are not.
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "ui/state.h"
#include "ui/tool_memory.h"
#include "ui/tool_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  if (auto o = ui::state::tool_options_from_json(*v)) (void)ui::state::to_json(*o);
  (void)ui::state::panels_from_json(*v);
  (void)ui::state::dock_tabs_from_json(*v);
  (void)ui::state::camera_raw_scope_from_json(*v);
  ui::tool_memory::Memory memory;
  ui::state::ToolOptions live;
  (void)ui::tool_memory::restore(memory, live, *v);
  if (v->is_object()) {
    base::json::Value dialogs;
    std::uint64_t revision = 0;
    ui::state::remember_new_document(v->as_object(), dialogs, revision);
  }
  return 0;
}
