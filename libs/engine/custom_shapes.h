// The user's custom shapes, defined from paths through the Edit menu and kept by the session.
#pragma once

#include <string>

#include "base/json_form.h"
#include "doc/vector.h"

namespace engine::edit_menu_cmds {

struct CustomShape {
  std::string name;
  doc::vector::Path path;
  friend bool operator==(const CustomShape&, const CustomShape&) = default;
};

}  // namespace engine::edit_menu_cmds

namespace base::json {

template <>
struct Form<engine::edit_menu_cmds::CustomShape> : RecordForm<engine::edit_menu_cmds::CustomShape> {
  using C = engine::edit_menu_cmds::CustomShape;
  static constexpr std::string_view name = "CustomShape";
  static constexpr auto fields = std::make_tuple(field<&C::name>("name"), field<&C::path>("path"));
};

}  // namespace base::json
