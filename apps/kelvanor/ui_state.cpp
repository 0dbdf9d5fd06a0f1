#include "ui_state.h"

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <system_error>

#include "logging.h"

namespace kelvanor::ui_state {

namespace fs = std::filesystem;
using base::json::Type;
using base::json::Value;

namespace {

std::string number_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  return fmt::format("{}", d);
}

std::optional<std::array<double, 2>> pair_of(const Value* v) {
  if (v == nullptr || !v->is_array() || v->as_array().size() != 2) return std::nullopt;
  const auto& a = v->as_array();
  if (!a[0].is_number() || !a[1].is_number()) return std::nullopt;
  return std::array<double, 2>{a[0].as_double(), a[1].as_double()};
}

std::optional<Value> parse_object(std::string_view text) {
  auto v = base::json::parse(text, {.raw = false, .max_depth = 128});
  if (!v || !v->is_object()) return std::nullopt;
  return std::move(*v);
}

}  // namespace

std::optional<std::string> floats_sane(const Value& v, int depth) {
  if (depth > kMaxDepth) return "nested too deeply";
  switch (v.type()) {
    case Type::Object:
      for (const auto& m : v.as_object())
        if (auto p = floats_sane(m.value, depth + 1)) return p;
      return std::nullopt;
    case Type::Array:
      for (const auto& e : v.as_array())
        if (auto p = floats_sane(e, depth + 1)) return p;
      return std::nullopt;
    case Type::UInt:
    case Type::Int:
    case Type::Double:
    case Type::Float: {
      // JSON writes 800 and 800.0 alike, so every number is a stored measure and is checked.
      double d = v.as_double();
      if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude) return fmt::format("value {}", number_text(d));
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

const Value* field(const Value& v, std::string_view name) { return v.is_object() ? v.find(name) : nullptr; }

std::optional<std::string> check_text(std::string_view text) {
  auto root = parse_object(text);
  if (!root) return std::nullopt;
  for (const auto& m : root->as_object()) {
    if (auto p = floats_sane(m.value, 1)) return fmt::format("{}: {}", m.key, *p);
    if (m.key == kMemoryKey) {
      const Value* opts = field(m.value, "options");
      const Value* zoom = opts ? field(*opts, "zoom_factor") : nullptr;
      if (zoom != nullptr && zoom->is_number()) {
        double z = zoom->as_double();
        if (!(z >= kMinZoom && z <= kMaxZoom)) return fmt::format("{}: zoom factor {}", m.key, number_text(z));
      }
    }
  }
  return std::nullopt;
}

std::optional<WindowState> read_state(std::string_view text) {
  auto root = parse_object(text);
  if (!root) return std::nullopt;
  WindowState s;
  if (const Value* w = field(*root, "window")) {
    s.inner_position_pixels = pair_of(field(*w, "inner_position_pixels"));
    s.inner_size_points = pair_of(field(*w, "inner_size_points"));
    if (const Value* f = field(*w, "fullscreen"); f && f->is_bool()) s.fullscreen = f->as_bool();
  }
  if (const Value* m = field(*root, kMemoryKey))
    if (const Value* o = field(*m, "options"))
      if (const Value* z = field(*o, "zoom_factor"); z && z->is_number()) s.zoom_factor = z->as_double();
  return s;
}

std::string write_state(const WindowState& s, std::string_view previous) {
  Value root = parse_object(previous).value_or(Value::object());
  auto pair = [](const std::optional<std::array<double, 2>>& p) -> Value {
    if (!p) return nullptr;
    Value a = Value::array();
    a.push_back((*p)[0]);
    a.push_back((*p)[1]);
    return a;
  };
  Value w = Value::object();
  w["fullscreen"] = s.fullscreen;
  w["inner_position_pixels"] = pair(s.inner_position_pixels);
  w["inner_size_points"] = pair(s.inner_size_points);
  root["window"] = std::move(w);
  Value* mem = root.find(kMemoryKey);
  if (mem == nullptr || !mem->is_object()) {
    root[kMemoryKey] = Value::object();
    mem = root.find(kMemoryKey);
  }
  Value* opts = mem->find("options");
  if (opts == nullptr || !opts->is_object()) {
    (*mem)["options"] = Value::object();
    opts = mem->find("options");
  }
  (*opts)["zoom_factor"] = s.zoom_factor;
  root.normalize();
  return base::json::to_pretty_string(root);
}

std::optional<std::string> read_file(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec || size > kMaxFileBytes || !fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

void validate(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return;
  auto reason = check_text(*text);
  if (!reason) return;
  logging::warn("kelvanor::ui_state", fmt::format("ignoring saved window layout {}: {}", path.string(), *reason));
  std::error_code ec;
  if (!fs::remove(path, ec) && ec)
    logging::warn("kelvanor::ui_state", fmt::format("could not remove {}: {}", path.string(), ec.message()));
}

bool centred(const std::optional<fs::path>& path) {
  if (!path) return true;
  auto text = read_file(*path);
  if (!text) return true;
  auto s = read_state(*text);
  return !s || !s->inner_position_pixels;
}

WindowOptions restored_window(WindowOptions o) {
  if (o.inner_size && o.min_inner_size) {
    std::array<double, 2> old = *o.inner_size, now = old;
    for (int i = 0; i < 2; ++i) now[i] = std::fmax(old[i], (*o.min_inner_size)[i]);
    if (now != old) {
      if (o.position)
        for (int i = 0; i < 2; ++i) (*o.position)[i] -= (now[i] - old[i]) / 2;
      o.inner_size = now;
    }
  }
  o.fullscreen = false;
  return o;
}

}  // namespace kelvanor::ui_state
