#include "monitor_profile.h"

#include <fmt/format.h>

#include "cms/profile.h"

namespace kelvanor::monitor_profile {

std::string property_name(std::size_t index) {
  return index == 0 ? std::string("_ICC_PROFILE") : fmt::format("_ICC_PROFILE_{}", index);
}

std::optional<CheckedProfile> check_profile(std::vector<std::uint8_t> bytes) {
  if (bytes.size() <= 131 || bytes.size() > kMaxProfileBytes) return std::nullopt;
  if (bytes[36] != 'a' || bytes[37] != 'c' || bytes[38] != 's' || bytes[39] != 'p') return std::nullopt;
  auto parsed = cms::profile::Profile::parse(bytes);
  if (!parsed) return std::nullopt;
  CheckedProfile p;
  p.description = parsed->description;
  p.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return p;
}

std::vector<engine::display_color::Display> displays_of(const std::vector<Monitor>& monitors,
                                                        std::vector<std::optional<std::vector<std::uint8_t>>> profiles) {
  std::vector<engine::display_color::Display> out;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    engine::display_color::Display d;
    d.screen = static_cast<std::uint32_t>(i);
    d.name = m.name.empty() ? fmt::format("Display {}", i) : m.name;
    d.x = m.x;
    d.y = m.y;
    d.width = m.width;
    d.height = m.height;
    if (i < profiles.size() && profiles[i]) {
      if (auto p = check_profile(std::move(*profiles[i]))) {
        d.icc = p->bytes;
        if (!p->description.empty()) d.color_space = p->description;
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace kelvanor::monitor_profile
