// The session's side of the preset store: attaching what the store holds, writing changes back, and
// loading the stored tips of a brush.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "engine/session.h"

namespace engine {

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string unicode_lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
      .toLower()
      .toUTF8String(out);
  return out;
}

// The stored tip references among the brush's three image slots, in order: tip, dual brush tip, texture.
std::vector<paint::tile::StoredTile*> stored_refs(paint::brush::BrushSettings& b) {
  std::vector<paint::tile::StoredTile*> out;
  for (auto* t : {&b.tip, &b.dual_brush.tip})
    if (auto* s = std::get_if<paint::tile::StoredTile>(t)) out.push_back(s);
  if (auto* s = std::get_if<paint::tile::StoredTile>(&b.texture.pattern)) out.push_back(s);
  return out;
}

// Replaces each embedded image of the three slots whose tip the store holds by a reference to it;
// true when one was replaced.
bool link_embedded(const preset_store::PresetStore& store, paint::brush::BrushSettings& b) {
  bool linked = false;
  for (auto* t : {&b.tip, &b.dual_brush.tip}) {
    auto* e = std::get_if<paint::brush::Sampled>(t);
    if (!e) continue;
    if (auto ref = preset_store::link_stored_tips(store, e->tile)) {
      *t = std::move(*ref);
      linked = true;
    }
  }
  if (auto* e = std::get_if<paint::tile::GrayTile>(&b.texture.pattern))
    if (auto ref = preset_store::link_stored_tips(store, *e)) {
      b.texture.pattern = std::move(*ref);
      linked = true;
    }
  return linked;
}

}  // namespace

std::vector<std::string> Session::attach_preset_store(preset_store::Opened opened) {
  auto& list = tools.brush_presets;
  std::erase_if(list, [&](const paint::brush::BrushPreset& p) {
    return p.builtin && std::any_of(opened.hidden_builtins.begin(), opened.hidden_builtins.end(),
                                    [&](const std::string& h) { return ascii_iequal(h, p.name); });
  });
  for (auto& stored : opened.presets) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return ascii_iequal(p.name, stored.name); });
    if (it == list.end()) list.push_back(std::move(stored));
    else if (it->builtin) *it = std::move(stored);
    // A user preset of that name already in the session wins.
  }
  if (!opened.order.empty()) {
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < opened.order.size(); ++i) position[unicode_lower(opened.order[i])] = i;
    auto key = [&](const paint::brush::BrushPreset& p) {
      auto it = position.find(unicode_lower(p.name));
      return it == position.end() ? std::numeric_limits<std::size_t>::max() : it->second;
    };
    std::vector<std::pair<std::size_t, paint::brush::BrushPreset>> keyed;
    keyed.reserve(list.size());
    for (auto& p : list) keyed.emplace_back(key(p), std::move(p));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.clear();
    for (auto& [k, p] : keyed) list.push_back(std::move(p));
  }
  preset_store = std::move(opened.store);
  if (!actions.actions.empty()) {
    for (auto& a : opened.actions)
      if (std::none_of(actions.actions.begin(), actions.actions.end(), [&](const auto& b) { return b.name == a.name; }))
        actions.actions.push_back(std::move(a));
    actions.bump();
  } else {
    actions.actions = std::move(opened.actions);
    actions.revision = 1;
    // The library is exactly what the store holds: nothing to write back.
    if (preset_store) preset_store->actions_revision = 1;
  }
  tools.presets_revision += 1;
  sync_preset_store();
  (void)load_brush_tips(tools.brush);
  std::vector<std::string> warnings = std::move(opened.warnings);
  if (preset_store) {
    for (auto& w : preset_store->warnings) warnings.push_back(std::move(w));
    preset_store->warnings.clear();
  }
  return warnings;
}

void Session::sync_preset_store() {
  if (!preset_store) return;
  if (preset_store->presets_revision != tools.presets_revision) {
    preset_store->sync(tools.brush_presets);
    preset_store->presets_revision = tools.presets_revision;
    if (link_embedded(*preset_store, tools.brush)) tools.brush_revision += 1;
  }
  preset_store->sync_actions(actions.actions, actions.revision);
}

std::optional<std::string> Session::load_brush_tips(paint::brush::BrushSettings& brush) {
  for (auto* ref : stored_refs(brush)) {
    if (ref->loaded) continue;
    if (!preset_store) return fmt::format("brush tip {} is not available: no preset store is attached", ref->key);
    auto tile = preset_store->load_tile(*ref);
    if (!tile) return std::move(tile.error());
    ref->loaded = std::move(*tile);
  }
  return std::nullopt;
}

}  // namespace engine
