#include "engine/doc_report.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "doc/document.h"
#include "engine/adjust_params.h"
#include "engine/channel_list.h"
#include "engine/commands.h"
#include "engine/session.h"
#include "io/linked.h"

namespace engine::inspect {

namespace {

using base::json::Array;

// A 32-bit float widened to a number; null when it is not finite.
Json number(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }

Json point(const std::array<double, 2>& p) { return Json(Array{Json(p[0]), Json(p[1])}); }

// [x, y, width, height], a non-positive extent written as 0.
Json rect(const geom::Rect& r) {
  return Json(Array{Json(r.x0), Json(r.y0), Json(std::max<std::int64_t>(r.width(), 0)),
                    Json(std::max<std::int64_t>(r.height(), 0))});
}

template <class Ids>
Json id_list(const Ids& ids) {
  Array out;
  for (auto id : ids) out.emplace_back(id.value);
  return Json(std::move(out));
}

Json rgba(const std::array<float, 4>& c) {
  Array out;
  for (float v : c) out.push_back(number(v));
  return Json(std::move(out));
}

constexpr std::string_view kModeNames[] = {"Bitmap", "Grayscale", "Indexed", "Rgb",
                                           "Cmyk",   "Lab",       "Multichannel", "Duotone"};
constexpr std::string_view kKindNames[] = {"Pixel", "Group", "Adjustment", "Fill", "Type", "Shape", "Smart Object"};
constexpr std::string_view kEffectNames[] = {"Drop Shadow",   "Inner Shadow",     "Outer Glow",     "Inner Glow",
                                             "Stroke",        "Color Overlay",    "Gradient Overlay",
                                             "Pattern Overlay", "Satin",          "Bevel & Emboss"};
constexpr std::string_view kKnockoutNames[] = {"none", "shallow", "deep"};

std::uint32_t depth_bits(color::SampleType t) {
  switch (t) {
    case color::SampleType::U16:
      return 16;
    case color::SampleType::F32:
      return 32;
    case color::SampleType::U8:
      break;
  }
  return 8;
}

bool enabled_of(const doc::effects::Effect& e) {
  return std::visit(
      [](const auto& fx) {
        if constexpr (requires { fx.common.enabled; }) return fx.common.enabled;
        else return fx.enabled;
      },
      static_cast<const doc::effects::EffectKinds&>(e));
}

Json smart_source(const doc::SmartObject& so, const doc::Document& owner) {
  if (const auto* e = std::get_if<doc::SmartEmbedded>(&so.source))
    return object({{"fileName", Json(e->file_name)}, {"kind", Json("embedded")}});
  const auto& linked = std::get<doc::SmartLinked>(so.source);
  // A reference that names a file the PSD file embedded is described as embedded.
  if (auto name = io::linked::embedded_file_name(owner.metadata, linked.path))
    return object({{"fileName", Json(std::move(*name))}, {"kind", Json("embedded")}, {"uuid", Json(linked.path)}});
  return object({{"kind", Json("linked")}, {"path", Json(linked.path)}});
}

Json artboard_json(const doc::comps::Artboard& a) {
  std::string_view background = "custom";
  if (std::holds_alternative<doc::comps::BackgroundWhite>(a.background)) background = "white";
  else if (std::holds_alternative<doc::comps::BackgroundBlack>(a.background)) background = "black";
  else if (std::holds_alternative<doc::comps::BackgroundTransparent>(a.background)) background = "transparent";
  return object({{"background", Json(background)}, {"preset", Json(a.preset)}, {"rect", rect(a.rect)}});
}

void add_kind_members(Json& out, const doc::Layer& layer, std::span<const doc::LayerId> selected,
                      const doc::Document& owner) {
  const auto& content = layer.content;
  if (const auto* t = std::get_if<doc::TextLayer>(&content)) {
    set_member(out, "text", object({{"font", Json(t->font_family)}, {"sizePt", number(t->size_pt)}, {"text", Json(t->text)}}));
  } else if (const auto* so = std::get_if<doc::SmartObject>(&content)) {
    Array filters;
    for (const auto& f : so->smart_filters)
      filters.push_back(object({{"blend", Json(color::blend::label(f.blend))},
                                {"command", Json(f.command)},
                                {"opacity", number(f.opacity)},
                                {"params", f.params.value()},
                                {"visible", Json(f.visible)}}));
    set_member(out, "smartFilters", Json(std::move(filters)));
    set_member(out, "smartFiltersEnabled", Json(so->filters_enabled));
    set_member(out, "smartSource", smart_source(*so, owner));
  } else if (const auto* a = std::get_if<doc::adjust::Adjustment>(&content)) {
    set_member(out, "adjustment",
               object({{"kind", Json(commands::adjustment_kind(*a))}, {"params", adjust_params::to_params(*a)}}));
  } else if (const auto* g = content.group()) {
    Array children;
    for (auto it = g->children.rbegin(); it != g->children.rend(); ++it)
      children.push_back(layer_sel(*it, selected, owner));
    set_member(out, "children", Json(std::move(children)));
    set_member(out, "expanded", Json(g->expanded));
    if (g->artboard) set_member(out, "artboard", artboard_json(*g->artboard));
  }
}

void add_blending_members(Json& out, const doc::Layer& layer) {
  if (layer.excluded_channels & 0xf) {
    Array flags;
    for (int n = 0; n < 4; ++n) flags.emplace_back(((layer.excluded_channels >> n) & 1u) == 0);
    set_member(out, "channels", Json(std::move(flags)));
  }
  const auto& adv = layer.advanced;
  if (adv.blend_interior || !adv.blend_clipped || !adv.transparency_shapes || adv.layer_mask_hides_effects ||
      adv.vector_mask_hides_effects || adv.knockout != doc::advanced::Knockout::None)
    set_member(out, "advancedBlending",
               object({{"blendClipped", Json(adv.blend_clipped)},
                       {"blendInterior", Json(adv.blend_interior)},
                       {"knockout", Json(kKnockoutNames[std::min<std::size_t>(adv.knockout.value, 2)])},
                       {"layerMaskHidesEffects", Json(adv.layer_mask_hides_effects)},
                       {"transparencyShapes", Json(adv.transparency_shapes)},
                       {"vectorMaskHidesEffects", Json(adv.vector_mask_hides_effects)}}));
  const doc::blend_if::BlendRange plain;
  Array ranges;
  for (std::size_t i = 0; i < layer.blend_if.ranges.size(); ++i) {
    const auto& pair = layer.blend_if.ranges[i];
    if (pair[0] == plain && pair[1] == plain) continue;
    auto levels = [](const doc::blend_if::BlendRange& r) {
      return Json(Array{Json(r.black[0]), Json(r.black[1]), Json(r.white[0]), Json(r.white[1])});
    };
    ranges.push_back(object({{"channel", Json(i)}, {"thisLayer", levels(pair[0])}, {"underlying", levels(pair[1])}}));
  }
  if (!ranges.empty()) set_member(out, "blendIf", Json(std::move(ranges)));
  if (!layer.effects.items.empty()) {
    Array items;
    for (const auto& e : layer.effects.items)
      items.push_back(object({{"enabled", Json(enabled_of(e))}, {"kind", Json(kEffectNames[e.index()])}}));
    set_member(out, "effects", object({{"enabled", Json(layer.effects.enabled)}, {"items", Json(std::move(items))}}));
  }
  if (layer.video) {
    const auto& v = *layer.video;
    Json source = std::holds_alternative<doc::video::VideoBlank>(v.source)
                      ? Json("blank")
                      : object({{"file", Json(std::get<doc::video::VideoFile>(v.source).path)}});
    set_member(out, "video", object({{"fps", number(v.fps)},
                                     {"frames", Json(v.frames.size())},
                                     {"showAltered", Json(v.show_altered)},
                                     {"source", std::move(source)}}));
  }
}

}  // namespace

Json layer_sel(const doc::Layer& layer, std::span<const doc::LayerId> selected, const doc::Document& owner) {
  Json bounds(nullptr);
  if (const raster::Surface* s = layer.surface()) bounds = rect(s->content_bounds());
  bool is_selected = std::find(selected.begin(), selected.end(), layer.id) != selected.end();
  Json out = object({
      {"blend", Json(color::blend::label(layer.blend))},
      {"bounds", std::move(bounds)},
      {"clipped", Json(layer.clipped)},
      {"fill", number(layer.fill_opacity)},
      {"hasMask", Json(layer.mask.has_value())},
      {"hasVectorMask", Json(layer.vector_mask.has_value())},
      {"id", Json(layer.id.value)},
      {"kind", Json(kKindNames[layer.content.index()])},
      {"labelColor", Json(layer.label.id())},
      {"linkGroup", layer.link_group ? Json(*layer.link_group) : Json(nullptr)},
      {"name", Json(layer.name)},
      {"opacity", number(layer.opacity)},
      {"selected", Json(is_selected)},
      {"vectorMaskEnabled", layer.vector_mask ? Json(layer.vector_mask->enabled) : Json(nullptr)},
      {"visible", Json(layer.visible)},
  });
  add_kind_members(out, layer, selected, owner);
  add_blending_members(out, layer);
  return out;
}

Json session(const Session& s) {
  Array docs;
  for (std::size_t i = 0; i < s.docs.size(); ++i) {
    const DocState& st = s.docs[i];
    docs.push_back(object({{"dirty", Json(st.dirty())},
                           {"height", Json(st.doc->height)},
                           {"index", Json(i)},
                           {"name", Json(st.doc->name)},
                           {"path", st.path ? Json(*st.path) : Json(nullptr)},
                           {"revision", Json(st.revision)},
                           {"width", Json(st.doc->width)}}));
  }
  return object({{"active", s.active ? Json(*s.active) : Json(nullptr)},
                 {"background", rgba(s.tools.background)},
                 {"documents", Json(std::move(docs))},
                 {"foreground", rgba(s.tools.foreground)}});
}

Json document(const DocState& state) {
  const doc::Document& d = *state.doc;
  const std::vector<doc::LayerId> selected = state.selected_layers();

  Array layers;
  for (auto it = d.layers.rbegin(); it != d.layers.rend(); ++it) layers.push_back(layer_sel(*it, selected, d));

  Array history;
  for (auto& label : state.history.entries()) history.emplace_back(std::move(label));
  Array snapshots;
  for (const auto& snap : state.snapshots) snapshots.push_back(object({{"id", Json(snap.id)}, {"name", Json(snap.name)}}));
  Array comps;
  for (const auto& c : d.layer_comps) comps.push_back(object({{"id", Json(c.id)}, {"name", Json(c.name)}}));

  const auto& m = d.measurement;
  Json ruler(nullptr);
  if (m.ruler)
    ruler = object({{"end", point(m.ruler->end)},
                    {"protractor", m.ruler->protractor ? point(*m.ruler->protractor) : Json(nullptr)},
                    {"start", point(m.ruler->start)}});
  std::uint64_t marks = 0;
  for (const auto& g : m.count_groups) marks += g.points.size();
  Json measurement = object({{"count", Json(marks)},
                             {"countGroups", Json(m.count_groups.size())},
                             {"ruler", std::move(ruler)},
                             {"scale", Json(m.scale.describe())}});

  Array notes;
  for (const auto& n : d.notes)
    notes.push_back(object({{"author", Json(n.author)}, {"position", point(n.position)}, {"text", Json(n.text)}}));

  Json timeline(nullptr);
  if (d.timeline)
    timeline = object({{"current", Json(d.timeline->current)},
                       {"duration", Json(d.timeline->duration)},
                       {"fps", number(d.timeline->fps)}});

  Json variables(nullptr);
  const auto& vars = d.variables;
  if (!vars.defs.empty() || !vars.data_sets.empty()) {
    Array defs, sets;
    for (const auto& def : vars.defs) defs.push_back(object({{"layer", Json(def.layer.value)}, {"name", Json(def.name)}}));
    for (const auto& set : vars.data_sets) sets.emplace_back(set.name);
    variables = object({{"active", vars.active ? Json(*vars.active) : Json(nullptr)},
                        {"dataSets", Json(std::move(sets))},
                        {"defs", Json(std::move(defs))}});
  }

  Json selection_bounds(nullptr);
  if (d.selection) {
    geom::Rect b = d.selection->content_bounds();
    selection_bounds = b.is_empty() ? rect(geom::Rect{}) : rect(b);
  }

  return object({
      {"activeLayer", state.active ? Json(state.active->value) : Json(nullptr)},
      {"canRedo", Json(!state.history.redo_states().empty())},
      {"canUndo", Json(!state.history.undo_states().empty())},
      {"channels", channel_cmds::channels_json(state)},
      {"depth", Json(depth_bits(d.depth))},
      {"hasSelection", Json(d.selection.has_value())},
      {"height", Json(d.height)},
      {"history", Json(std::move(history))},
      // Isolation of layers comes with the layer filters of the Layers panel; none is isolated yet.
      {"isolatedLayers", Json(Array{})},
      {"lastAppliedComp", d.last_applied_comp ? Json(*d.last_applied_comp) : Json(nullptr)},
      {"layerComps", Json(std::move(comps))},
      {"layerMaskView", mask_view_cmds::view_json(state)},
      {"layers", Json(std::move(layers))},
      {"measurement", std::move(measurement)},
      {"mode", Json(kModeNames[static_cast<std::size_t>(d.mode)])},
      {"name", Json(d.name)},
      {"notes", Json(std::move(notes))},
      {"path", state.path ? Json(*state.path) : Json(nullptr)},
      {"quickMask", Json(d.quick_mask.has_value())},
      {"resolution", number(d.resolution_dpi)},
      {"revision", Json(state.revision)},
      {"selectedLayers", id_list(selected)},
      {"selectionBounds", std::move(selection_bounds)},
      {"snapshots", Json(std::move(snapshots))},
      // Painting symmetry comes with the symmetry commands; no document has it yet.
      {"symmetry", Json(nullptr)},
      {"timeline", std::move(timeline)},
      {"variables", std::move(variables)},
      {"width", Json(d.width)},
  });
}

}  // namespace engine::inspect

namespace engine::core_cmds {

Result<Json> session_inspect(Session& s, const Json&) { return inspect::session(s); }

Result<Json> document_inspect(Session& s, const Json& params) {
  const Json* v = params.is_object() ? params.find("document") : nullptr;
  if (!v) {
    const DocState* st = s.active_doc();
    if (!st) return std::unexpected(EngineError::no_document());
    return inspect::document(*st);
  }
  if (v->type() != base::json::Type::UInt)
    return std::unexpected(commands::bad("document.inspect", "`document` must be an index"));
  if (v->as_uint() >= s.docs.size())
    return std::unexpected(EngineError::message(fmt::format("no document at index {}", v->as_uint())));
  return inspect::document(s.docs[static_cast<std::size_t>(v->as_uint())]);
}

}  // namespace engine::core_cmds
