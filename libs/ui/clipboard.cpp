#include "ui/clipboard.h"

#include <cstring>
#include <new>

#include "base/blake3.h"
#include "ui/app.h"
#include "ui/i18n/catalog.h"

namespace ui::clipboard {

Digest digest(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  auto d = base::blake3::hash(rgba);
  std::uint64_t a = 0, b = 0;
  std::memcpy(&a, d.data(), 8);
  std::memcpy(&b, d.data() + 8, 8);
  return {(static_cast<std::uint64_t>(width) << 32) | height, a, b};
}

std::expected<std::vector<std::uint8_t>, std::string> export_buffer(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4;
  if (bytes > MAX_EXPORT_BYTES)
    return std::unexpected(std::string("the image is too large for the system clipboard"));
  try {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("not enough memory to copy the image to the system clipboard"));
  }
}

bool valid_image(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  return width > 0 && height > 0 && static_cast<std::uint64_t>(width) * height * 4 == bytes;
}

}  // namespace ui::clipboard

namespace ui {

base::json::Object KelvanorApp::new_document_fields() {
  base::json::Object fields = state::UiState::new_document_fields();
  auto dialogs = pref("dialogs");
  const Json* remembered = dialogs && dialogs->is_object() ? dialogs->find("file.new") : nullptr;
  if (remembered && remembered->is_object()) {
    for (std::string_view key : {"width", "height", "resolution", "mode", "depth", "background", "__unit", "__resUnit"}) {
      const Json* v = remembered->find(key);
      if (!v || !state::remembered_new_document_value(key, *v)) continue;
      bool replaced = false;
      for (auto& m : fields)
        if (m.key == key) {
          m.value = *v;
          replaced = true;
        }
      if (!replaced) fields.push_back({std::string(key), *v});
    }
    base::json::sort_by_key(fields);
  }
  import_os_clipboard();
  return fields;
}

}  // namespace ui
