#include "engine/availability.h"

#include <fmt/format.h>

#include "engine/session.h"

namespace engine {

namespace brush_cmds {
commands::Availability always(const Session&) { return std::nullopt; }
}  // namespace brush_cmds

namespace color_cmds {
commands::Availability has_doc(const Session& s) {
  if (!s.active_doc()) return "no document open";
  return std::nullopt;
}
}  // namespace color_cmds

namespace layer_style {
commands::Availability has_layer(const Session& s) {
  auto l = active_layer_of(s);
  if (!l) return l.error();
  return std::nullopt;
}
}  // namespace layer_style

namespace vector_cmds {
commands::Availability has_selection(const Session& s) {
  const auto* d = s.active_doc();
  if (!d || !d->doc->selection) return "no selection";
  return std::nullopt;
}
}  // namespace vector_cmds

namespace commands {
std::string kind_with_article(const doc::Layer& layer) {
  switch (layer.content.index()) {
    case 0: return "a Pixel";
    case 1: return "a Group";
    case 2: return "an Adjustment";
    case 3: return "a Fill";
    case 4: return "a Type";
    case 5: return "a Shape";
    default: return "a Smart Object";
  }
}
}  // namespace commands

namespace extra_cmds {
commands::Availability has_pixels(const Session& s) {
  auto l = active_layer_of(s);
  if (!l) return l.error();
  if (std::holds_alternative<raster::Surface>((*l)->content)) return std::nullopt;
  return fmt::format("active layer is {} layer, not a pixel layer", commands::kind_with_article(**l));
}
}  // namespace extra_cmds

namespace history_cmds {
commands::Availability can_undo(const Session& s) {
  const auto* d = s.active_doc();
  if (!d || d->history.undo_states().empty()) return "nothing to undo";
  return std::nullopt;
}
commands::Availability can_redo(const Session& s) {
  const auto* d = s.active_doc();
  if (!d || d->history.redo_states().empty()) return "nothing to redo";
  return std::nullopt;
}
}  // namespace history_cmds

namespace commands {

namespace {
// A channel or the Quick Mask is what pixel commands of the active document write to.
bool channel_targeted(const Session& s) {
  const auto* d = s.active_doc();
  if (!d) return false;
  using K = channel_cmds::ChannelTarget::Kind;
  const auto& t = d->view.target;
  if (t.kind == K::Alpha && t.index < d->doc->channels.size()) return true;
  return t.kind == K::Composite && d->doc->quick_mask.has_value();
}
}  // namespace

Availability has_pixel_or_channel(const Session& s) {
  if (channel_targeted(s)) return std::nullopt;
  return extra_cmds::has_pixels(s);
}

Availability has_paintable(const Session& s) {
  if (channel_targeted(s)) return std::nullopt;
  auto l = active_layer_of(s);
  if (!l) return l.error();
  if (std::holds_alternative<raster::Surface>((*l)->content) || (*l)->mask) return std::nullopt;
  return fmt::format("active layer is {} layer without a mask", kind_with_article(**l));
}

}  // namespace commands

}  // namespace engine
