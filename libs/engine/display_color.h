// The displays of the machine with their colour profiles, as the platform's profile reader reports them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::display_color {

// One screen: its number, names, bounds in points (y measured downward from the top of the first
// display) and its ICC profile when the platform gave a valid one.
struct Display {
  std::uint32_t screen = 0;
  std::string name;
  std::optional<std::string> color_space;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> icc;
};

}  // namespace engine::display_color
