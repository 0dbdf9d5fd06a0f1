#include "doc/style.h"

namespace doc {

void Effects::translate(std::int32_t dx, std::int32_t dy) {
  if (!reference) return;
  reference->first += dx;
  reference->second += dy;
}

std::string debug_text(const Effects& e, bool alternate) {
  namespace json = base::json;
  json::Debug d(alternate);
  d.list("Effects {", "}", true, 4, [&](std::size_t i) {
    switch (i) {
      case 0:
        d.put("enabled: ");
        json::Form<bool>::debug(e.enabled, d);
        break;
      case 1:
        d.put("items: ");
        json::Form<std::vector<effects::Effect>>::debug(e.items, d);
        break;
      case 2:
        d.put("psd_raw: ");
        if (!e.psd_raw) {
          d.put("None");
        } else {
          d.list("Some(", ")", false, 1, [&](std::size_t) { json::Form<std::vector<std::uint8_t>>::debug(*e.psd_raw, d); });
        }
        break;
      default:
        d.put("reference: ");
        json::Form<std::optional<std::pair<double, double>>>::debug(e.reference, d);
        break;
    }
  });
  return d.take();
}

}  // namespace doc
