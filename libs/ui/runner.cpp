#include <algorithm>
#include <array>
#include <cmath>

#include "engine/channel_routing.h"
#include "ui/app.h"
#include "ui/i18n/catalog.h"

namespace ui {

namespace {

using engine::channel_cmds::ChannelTarget;

// Zoom levels of the view commands, in document-to-screen factors.
constexpr std::array<float, 25> ZOOM_LADDER{0.01f, 0.015f, 0.02f, 0.03f, 0.04f, 0.05f, 0.0625f, 0.0833f, 0.125f,
                                            0.1667f, 0.25f,  0.3333f, 0.5f, 0.6667f, 1.0f, 2.0f,    3.0f,  4.0f,
                                            5.0f,   6.0f,   7.0f,   8.0f,  12.0f,  16.0f, 32.0f};

float zoom_step(float zoom, bool up) {
  if (!(zoom > 0)) zoom = 1;
  if (up) {
    for (float z : ZOOM_LADDER)
      if (z > zoom * 1.0001f) return z;
    return ZOOM_LADDER.back();
  }
  for (auto it = ZOOM_LADDER.rbegin(); it != ZOOM_LADDER.rend(); ++it)
    if (*it < zoom * 0.9999f) return *it;
  return ZOOM_LADDER.front();
}

bool script_events_on(const KelvanorApp& app) {
  auto v = app.pref("scriptEvents.enabled");
  return v && v->is_bool() && v->as_bool();
}

void set_script_events(KelvanorApp& app, bool on) {
  app.set_pref("scriptEvents.enabled", Json(on));
  app.session.apply_prefs();
}

const doc::Layer* target_layer(const engine::DocState& d) {
  if (!d.active) return nullptr;
  return d.doc->layer(*d.active);
}

}  // namespace

std::expected<doc::DocId, std::string> KelvanorApp::active_doc_id() const {
  const auto* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document"));
  return d->doc->id;
}

Result KelvanorApp::run(std::string_view id, Json params) {
  if (auto r = modules.intercept(InterceptSlot::DeleteLayerPrompt, *this, id, params)) return std::move(*r);
  if (auto r = modules.intercept(InterceptSlot::MaskTrashPrompt, *this, id, params)) return std::move(*r);

  const bool install = automation_driven && session.hook == nullptr && services.automation_step_check != nullptr;
  if (install) session.hook = services.automation_step_check;
  Result r = run_command(id, std::move(params));
  if (install) session.hook = nullptr;

  if (r && id.size() >= 14 && id.starts_with("channel.target")) {
    if (const auto* d = session.active_doc()) {
      ui.mask_edit = d->view.target.kind == ChannelTarget::Kind::LayerMask;
      ui.vector_mask_edit = d->view.target.kind == ChannelTarget::Kind::VectorMask;
    }
    sync_mask_targets();
  }
  return r;
}

Result KelvanorApp::run_command(std::string_view id, Json params) {
  if (automation_driven && services.automation_command_check) {
    if (auto refused = services.automation_command_check(std::string(id), params); !refused) {
      set_status(refused.error(), true);
      return std::unexpected(refused.error());
    }
  }
  for (auto slot : {InterceptSlot::PanelDocking, InterceptSlot::FreeTransform, InterceptSlot::Crop})
    if (auto r = modules.intercept(slot, *this, id, params)) return std::move(*r);

  const bool events_off = automation_driven && script_events_on(*this);
  if (events_off) set_script_events(*this, false);
  const double start = now_ms();
  const bool imported = std::exchange(clipboard_imported, false);

  auto finish = [&](Result r) -> Result {
    perf.last_command = std::string(id);
    perf.last_command_ms = now_ms() - start;
    if (r) {
      sync_views();
      if (ui.status_error) set_status({}, false);
    } else if (r.error() != "cancelled") {
      set_status(r.error(), true);
    }
    if (events_off) set_script_events(*this, true);
    return r;
  };

  if (id == "edit.paste" || id == "edit.pasteSpecial.pasteInPlace" || id == "file.newFromClipboard") {
    if (!imported) import_os_clipboard();
  }

  params = with_mask_target(id, std::move(params));
  const bool path_given = (id.starts_with("layer.newFillLayer.") || id.starts_with("layer.newAdjustmentLayer.")) &&
                          params.is_object() && params.find("path") && !params.find("path")->is_null();
  bool on_target = false;
  if (const auto* d = session.active_doc(); d && d->active) {
    on_target = true;
    if (params.is_object()) {
      if (const Json* layer = params.find("layer"); layer && layer->is_integer()) {
        bool negative = layer->type() == base::json::Type::Int && layer->as_int() < 0;
        if (!negative) {
          std::uint64_t v = layer->type() == base::json::Type::Int ? static_cast<std::uint64_t>(layer->as_int())
                                                                   : layer->as_uint();
          on_target = v == d->active->value;
        }
      }
    }
  }

  Result r = std::unexpected(std::string());
  if (id == "view.zoomIn" || id == "view.zoomOut" || id == "view.fitOnScreen" || id == "view.actualPixels") {
    sync_views();
    if (!session.active_doc()) return finish(std::unexpected(std::string("no document")));
    std::size_t index = *session.active;
    if (index >= ui.views.size()) return finish(std::unexpected(std::string("no document view")));
    auto& v = ui.views[index];
    v.fill_pending = false;
    if (id == "view.zoomIn" || id == "view.zoomOut") {
      v.fit_pending = false;
      v.zoom = zoom_step(v.zoom, id == "view.zoomIn");
    } else if (id == "view.fitOnScreen") {
      v.fit_pending = true;
    } else {
      v.fit_pending = false;
      v.zoom = 1.0f;
    }
    session.journal.emplace_back(std::string(id), params);
    return finish(Json(nullptr));
  }
  r = jobs_ui::run(*this, id, params);
  if (r) {
    if (id == "layer.layerMask.hideAll" || id == "layer.layerMask.revealAll" || id == "layer.layerMask.hideSelection" ||
        id == "layer.layerMask.revealSelection" || id == "layer.layerMask.fromTransparency") {
      ui.mask_edit = true;
      ui.vector_mask_edit = false;
      ui.properties_mask_focus.reset();
    } else if (id.starts_with("layer.newFillLayer.") || id.starts_with("layer.newAdjustmentLayer.")) {
      ui.mask_edit = true;
      ui.vector_mask_edit = false;
      const auto* d = session.active_doc();
      if (d && d->active)
        ui.properties_mask_focus = d->active->value;
      else
        ui.properties_mask_focus.reset();
      if (ui.dockable_layout) {
        Json p = engine::object({{"panel", Json("properties")}});
        (void)modules.intercept(InterceptSlot::PanelDocking, *this, "window.panel.activate", p);
      } else {
        ui.panels.properties = true;
        ui.dock_tabs.properties = 0;
      }
      if (path_given) ui.paths_selection = "layer";
    } else if (id == "layer.vectorMask.add" || id == "layer.vectorMask.hideAll" || id == "layer.vectorMask.revealAll") {
      if (on_target) {
        ui.vector_mask_edit = true;
        ui.mask_edit = false;
      }
    } else if (id == "layer.vectorMask.fromPath" || id == "layer.vectorMask.currentPath") {
      if (on_target) {
        ui.vector_mask_edit = true;
        ui.mask_edit = false;
        ui.paths_selection = "layer";
      }
    } else if (id == "select.toWorkPath") {
      ui.paths_selection = "work";
    }
    if (id == "edit.cut" || id == "edit.copy" || id == "edit.copyMerged") {
      clipboard_from_os = false;
      export_os_clipboard();
    }
  }
  return finish(std::move(r));
}

Json KelvanorApp::with_mask_target(std::string_view id, Json params) const {
  if (!engine::channel_cmds::routed(id) && id != "layer.translate" && id != "select.float") return params;
  if (params.is_object() && params.find("target")) return params;
  if (!layer_mask_targeted()) return params;
  if (params.is_object()) {
    engine::set_member(params, "target", Json("mask"));
    return params;
  }
  return engine::object({{"target", Json("mask")}});
}

bool KelvanorApp::layer_mask_targeted() const {
  const auto* d = session.active_doc();
  if (!d) return false;
  const doc::Layer* layer = target_layer(*d);
  if (!layer || !layer->mask) return false;
  auto kind = d->view.target.kind;
  if (kind != ChannelTarget::Kind::Composite && kind != ChannelTarget::Kind::LayerMask) return false;
  if (kind == ChannelTarget::Kind::LayerMask || ui.mask_edit) return true;
  // An adjustment layer has nothing to paint but its mask.
  return std::holds_alternative<doc::adjust::Adjustment>(layer->content);
}

void KelvanorApp::sync_mask_targets() {
  if (auto* d = session.active_doc()) {
    auto& target = d->view.target;
    if (target.kind == ChannelTarget::Kind::VectorMask) {
      ui.vector_mask_edit = true;
      ui.mask_edit = false;
    } else if (target.kind == ChannelTarget::Kind::LayerMask) {
      ui.mask_edit = true;
      ui.vector_mask_edit = false;
    }
    const doc::Layer* layer = target_layer(*d);
    if (ui.vector_mask_edit) {
      bool keep = layer && layer->vector_mask && !std::holds_alternative<doc::LayerContent::Shape>(layer->content);
      if (!keep) ui.vector_mask_edit = false;
    }
    if (ui.mask_edit) {
      if (!layer || !layer->mask) {
        ui.mask_edit = false;
        if (target.kind == ChannelTarget::Kind::LayerMask) target = ChannelTarget{};
        ui.properties_mask_focus.reset();
      } else if (ui.properties_mask_focus && *ui.properties_mask_focus != layer->id.value) {
        ui.properties_mask_focus.reset();
      }
    } else {
      if (target.kind == ChannelTarget::Kind::LayerMask) target = ChannelTarget{};
      ui.properties_mask_focus.reset();
    }
  }
  bool targeted = layer_mask_targeted();
  if (targeted != session.tools.mask_colors_active) session.tools.set_mask_editing(targeted);
}

}  // namespace ui
