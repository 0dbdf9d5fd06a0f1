#include "ui/widgets/access_log.h"

#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context_data.h"

namespace ui::widgets {
namespace {

struct FrameLog {
  int pass = -1;
  std::vector<AccessEntry> entries;
};

context_data::Id log_id() {
  static const context_data::Id id = context_data::id_of("qv-access-log");
  return id;
}

}  // namespace

void announce(AccessEntry entry) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  // Held by pointer so that each entry appends instead of copying the frame's log.
  std::shared_ptr<FrameLog> log = context_data::get<std::shared_ptr<FrameLog>>(ctx, log_id()).value_or(nullptr);
  if (!log) {
    log = std::make_shared<FrameLog>();
    context_data::set(ctx, log_id(), log);
  }
  if (log->pass != ctx->FrameCount) {
    log->pass = ctx->FrameCount;
    log->entries.clear();
  }
  log->entries.push_back(std::move(entry));
}

std::vector<AccessEntry> access_log(const ImGuiContext* ctx) {
  auto log = context_data::get<std::shared_ptr<FrameLog>>(ctx, log_id());
  return log && *log ? (*log)->entries : std::vector<AccessEntry>{};
}

}  // namespace ui::widgets
