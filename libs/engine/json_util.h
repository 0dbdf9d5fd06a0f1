// Small builders of the JSON values the engine answers. Objects the engine builds keep their members in
// ascending byte order of their keys, whatever order they were filled in.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "base/json.h"

namespace engine {

using Json = base::json::Value;

// An object of the given members, sorted by key.
inline Json object(std::initializer_list<std::pair<std::string_view, Json>> members) {
  base::json::Object o;
  o.reserve(members.size());
  for (const auto& [k, v] : members) o.push_back({std::string(k), v});
  base::json::sort_by_key(o);
  return Json(std::move(o));
}

// Sets `key` in an object (replacing a member already there) and keeps the members sorted.
inline void set_member(Json& obj, std::string_view key, Json value) {
  if (auto* v = obj.find(key)) {
    *v = std::move(value);
    return;
  }
  obj.as_object().push_back({std::string(key), std::move(value)});
  base::json::sort_by_key(obj.as_object());
}

}  // namespace engine
