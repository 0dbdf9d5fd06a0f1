// The unsaved-changes prompt: before a document with unsaved changes closes (one document, Close All,
// Quit or the window's close button), ask whether to save it, discard its changes or cancel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "doc/ids.h"
#include "ui/frame_modules.h"

struct ImGuiContext;

namespace ui {
class KelvanorApp;
}

namespace ui::discard_ui {

enum class Reach : std::uint8_t { One, Others, All };
enum class Answer : std::uint8_t { Save, DontSave, Cancel };

struct Prompt {
  std::optional<doc::DocId> target;
  std::string command;  // the held command, run once every document is settled
  Json params;
  std::vector<doc::DocId> queue;  // documents still to ask about, the one asked about first
};

std::optional<Reach> reach(std::string_view id);

// Takes close, Close All and Quit when documents have unsaved changes; answers the command's result.
std::optional<Result> intercept(KelvanorApp& app, std::string_view id, Json& params);
void show(KelvanorApp& app, ImGuiContext* ctx);
// Moves on to the next document, or runs the held command once none is left.
void advance(KelvanorApp& app);
void apply(KelvanorApp& app, doc::DocId doc, Answer answer);
Result answer_control(KelvanorApp& app, std::string_view choice);
// The window's close request: held while documents have unsaved changes or saves run.
void guard_window_close(KelvanorApp& app);
Json inspect(const KelvanorApp& app);

}  // namespace ui::discard_ui
