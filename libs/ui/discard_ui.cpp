#include "ui/discard_ui.h"

#include <algorithm>

#include <imgui.h>

#include "ui/app.h"
#include "ui/i18n/catalog.h"
#include "ui/widgets/buttons.h"

namespace ui::discard_ui {

namespace {

std::optional<std::size_t> index_of(const KelvanorApp& app, doc::DocId id) {
  for (std::size_t i = 0; i < app.session.docs.size(); ++i)
    if (app.session.docs[i].doc->id == id) return i;
  return std::nullopt;
}

std::optional<std::size_t> param_index(const Json& params) {
  const Json* d = params.is_object() ? params.find("document") : nullptr;
  if (!d) return std::nullopt;
  if (d->type() == base::json::Type::UInt) return static_cast<std::size_t>(d->as_uint());
  if (d->type() == base::json::Type::Int && d->as_int() >= 0) return static_cast<std::size_t>(d->as_int());
  return std::nullopt;
}

// The documents of the command's reach that have unsaved changes, in document order.
std::vector<doc::DocId> dirty_in_reach(const KelvanorApp& app, Reach r, std::optional<std::size_t> target) {
  std::vector<doc::DocId> out;
  for (std::size_t i = 0; i < app.session.docs.size(); ++i) {
    bool in = r == Reach::All || (r == Reach::One && target == i) || (r == Reach::Others && target != i);
    if (in && app.session.docs[i].dirty()) out.push_back(app.session.docs[i].doc->id);
  }
  return out;
}

bool waiting_for_save(const KelvanorApp& app) { return app.pending_dialog.has_value() || !app.jobs.saves.empty(); }

void activate(KelvanorApp& app, doc::DocId id) {
  if (auto i = index_of(app, id)) app.session.set_active(*i);
}

}  // namespace

std::optional<Reach> reach(std::string_view id) {
  if (id == "file.close" || id == "file.revert") return Reach::One;
  if (id == "file.closeOthers") return Reach::Others;
  if (id == "file.closeAll" || id == "file.exit") return Reach::All;
  return std::nullopt;
}

std::optional<Result> intercept(KelvanorApp& app, std::string_view id, Json& params) {
  auto r = reach(id);
  if (!r) return std::nullopt;
  std::optional<std::size_t> target = param_index(params);
  if (!target && app.session.active && *app.session.active < app.session.docs.size()) target = app.session.active;
  if (target && *target >= app.session.docs.size() && *r == Reach::One) return std::nullopt;
  auto queue = dirty_in_reach(app, *r, target);
  if (queue.empty()) return std::nullopt;
  Prompt p;
  if (target && *target < app.session.docs.size()) p.target = app.session.docs[*target].doc->id;
  p.command = std::string(id);
  p.params = params;
  p.queue = std::move(queue);
  if (!app.discard_prompt || (id == "file.exit" && app.discard_prompt->command != id)) {
    if (*r != Reach::One) activate(app, p.queue.front());
    app.discard_prompt = std::move(p);
  } else if (app.discard_prompt->command != id) {
    app.set_status(std::string(i18n::t("Answer the unsaved-changes prompt first")), true);
  }
  return Result(Json(nullptr));
}

void advance(KelvanorApp& app) {
  if (!app.discard_prompt) return;
  auto& p = *app.discard_prompt;
  const Reach r = reach(p.command).value_or(Reach::One);
  if (!p.queue.empty()) {
    doc::DocId id = p.queue.front();
    p.queue.erase(p.queue.begin());
    if (r != Reach::One) {
      if (auto i = index_of(app, id)) {
        auto closed = app.invoke_unguarded("file.close", engine::object({{"document", Json(*i)}}));
        if (!closed) app.set_status(closed.error(), true);
      }
      if (!app.discard_prompt) return;
    }
  }
  auto& q = *app.discard_prompt;
  if (q.queue.empty() && r != Reach::One) {
    // Documents that gained unsaved changes while the prompt was open (a job finishing, an automation
    // edit) are asked about too before the held command closes them.
    std::optional<std::size_t> target = q.target ? index_of(app, *q.target) : std::nullopt;
    q.queue = dirty_in_reach(app, r, target);
  }
  if (!q.queue.empty()) {
    if (r != Reach::One) activate(app, q.queue.front());
    return;
  }
  Prompt held = std::move(*app.discard_prompt);
  app.discard_prompt.reset();
  if (held.command == "file.exit") {
    app.quit_confirmed = true;
    app.window_close_asked = true;
    return;
  }
  Result result = Json(nullptr);
  if (held.target) {
    if (auto i = index_of(app, *held.target))
      result = app.invoke_unguarded(held.command, engine::object({{"document", Json(*i)}}));
    else if (r == Reach::All)
      result = app.invoke_unguarded(held.command, Json::object());
  } else {
    result = app.invoke_unguarded(held.command, held.params);
  }
  if (!result) app.set_status(result.error(), true);
}

void apply(KelvanorApp& app, doc::DocId doc, Answer answer) {
  switch (answer) {
    case Answer::Cancel:
      app.discard_prompt.reset();
      return;
    case Answer::DontSave:
      advance(app);
      return;
    case Answer::Save: {
      activate(app, doc);
      auto r = app.invoke_unguarded("file.save", Json::object());
      if (!r) {
        if (r.error() != "cancelled") app.set_status("Couldn't save: " + r.error(), true);
        return;
      }
      if (r->is_object() && r->find("fileDialog")) {
        // The dialog's save moves the prompt on; a cancelled dialog leaves it.
        file_dialog::after_file_dialog(app, [doc](KelvanorApp& a, Result res) {
          if (!res) {
            if (res.error() != "cancelled") a.set_status("Couldn't save: " + res.error(), true);
            return;
          }
          if (!a.discard_prompt || a.discard_prompt->queue.empty() || a.discard_prompt->queue.front() != doc) return;
          auto i = index_of(a, doc);
          if (i && a.session.docs[*i].dirty()) return;  // a background save or a copy: not saved yet
          advance(a);
        });
        return;
      }
      if (r->is_object() && r->find("pending")) return;  // the job runner moves it on
      advance(app);
      return;
    }
  }
}

void show(KelvanorApp& app, ImGuiContext* ctx) {
  if (waiting_for_save(app) || !app.discard_prompt || app.discard_prompt->queue.empty()) return;
  auto& p = *app.discard_prompt;
  auto index = index_of(app, p.queue.front());
  if (!index) {
    advance(app);
    return;
  }
  ImGui::SetCurrentContext(ctx);
  const std::string& name = app.session.docs[*index].doc->name;
  const bool revert = p.command == "file.revert";
  std::string title = std::string(i18n::t(revert ? "Revert" : "Unsaved changes"));
  std::string message =
      revert ? i18n::fmt(i18n::t("Revert \u201c{name}\u201d to the last saved version? Your changes will be lost."),
                         {{"name", name}})
      : p.command == "file.exit"
          ? i18n::fmt(i18n::t("Do you want to save the changes you made to \u201c{name}\u201d before quitting?"),
                      {{"name", name}})
          : i18n::fmt(i18n::t("Do you want to save the changes you made to \u201c{name}\u201d before closing?"),
                      {{"name", name}});
  struct Btn {
    const char* label;
    widgets::ButtonRole role;
    input::Key key;
    Answer answer;
  };
  std::vector<Btn> buttons;
  if (revert)
    buttons = {{"Revert", widgets::ButtonRole::Primary, input::letter('R'), Answer::DontSave},
               {"Cancel", widgets::ButtonRole::Cancel, input::letter('C'), Answer::Cancel}};
  else
    buttons = {{"Yes", widgets::ButtonRole::Primary, input::letter('Y'), Answer::Save},
               {"No", widgets::ButtonRole::Alternate, input::letter('N'), Answer::DontSave},
               {"Cancel", widgets::ButtonRole::Cancel, input::letter('C'), Answer::Cancel}};
  std::optional<Answer> answer;
  ImGuiIO& io = ImGui::GetIO();
  const bool plain = !io.KeyCtrl && !io.KeyAlt && !io.KeyShift && !io.KeySuper;
  auto pressed = [&](input::Key k) {
    auto i = static_cast<int>(k);
    return io.KeysDown[i] && io.KeysDownDuration[i] == 0.0f;
  };
  if (plain && !io.WantTextInput)
    for (const auto& b : buttons)
      if (!answer && pressed(b.key)) answer = b.answer;
  const char* id = "discard-prompt";
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  bool open = true;
  if (ImGui::BeginPopupModal(id, &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar)) {
    ImGui::TextUnformatted(title.c_str());
    ImGui::Separator();
    ImGui::TextWrapped("%s", message.c_str());
    ImGui::Dummy(ImVec2(0, 12));
    // Each role appears once in a row, so the answered role names the button; the row translates labels.
    std::vector<widgets::DialogButton> row;
    for (const auto& b : buttons) row.push_back({b.label, 84, b.role, true});
    if (auto clicked = widgets::dialog_buttons(row); clicked && !answer)
      for (const auto& b : buttons)
        if (b.role == *clicked) answer = b.answer;
    if (pressed(input::Key::Escape)) answer = Answer::Cancel;
    else if (!answer && pressed(input::Key::Enter)) answer = buttons.front().answer;
    if (answer) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (answer) apply(app, p.queue.front(), *answer);
}

void guard_window_close(KelvanorApp& app) {
  if (!app.window_close_asked) return;
  app.window_close_asked = false;
  Json none(nullptr);
  if (app.quit_confirmed || !intercept(app, "file.exit", none)) {
    if (!app.jobs.saves.empty() || app.printing()) {
      app.jobs.close_when_saved = true;
    } else if (app.services.terminate_later) {
      app.services.terminate_later();
    } else {
      app.close_window = true;
    }
  }
}

Result answer_control(KelvanorApp& app, std::string_view choice) {
  if (!app.discard_prompt || app.discard_prompt->queue.empty())
    return std::unexpected(std::string("no unsaved-changes prompt is open"));
  if (waiting_for_save(app)) return std::unexpected(std::string("the unsaved-changes prompt is waiting for a save to finish"));
  const bool revert = app.discard_prompt->command == "file.revert";
  std::optional<Answer> a;
  if (choice == "save" && !revert) a = Answer::Save;
  if (choice == "dontSave") a = Answer::DontSave;
  if (choice == "cancel") a = Answer::Cancel;
  if (!a)
    return std::unexpected("unknown choice `" + std::string(choice) + "`: " +
                           (revert ? "dontSave or cancel" : "save, dontSave or cancel"));
  apply(app, app.discard_prompt->queue.front(), *a);
  return engine::object({{"open", Json(app.discard_prompt.has_value())},
                         {"fileDialog", Json(app.pending_dialog.has_value())}});
}

Json inspect(const KelvanorApp& app) {
  if (!app.discard_prompt || app.discard_prompt->queue.empty()) return Json(nullptr);
  auto i = index_of(app, app.discard_prompt->queue.front());
  if (!i) return Json(nullptr);
  const bool revert = app.discard_prompt->command == "file.revert";
  Json choices = Json::array();
  if (!revert) choices.as_array().push_back(Json("save"));
  choices.as_array().push_back(Json("dontSave"));
  choices.as_array().push_back(Json("cancel"));
  return engine::object(
      {{"id", Json("discard")},
       {"kind", Json("unsavedChanges")},
       {"title", Json(revert ? "Revert" : "Unsaved changes")},
       {"fields", engine::object({{"command", Json(app.discard_prompt->command)},
                                  {"document", Json(app.session.docs[*i].doc->name)},
                                  {"remaining", Json(app.discard_prompt->queue.size())},
                                  {"choices", std::move(choices)},
                                  {"default", Json(revert ? "dontSave" : "save")}})}});
}

}  // namespace ui::discard_ui
