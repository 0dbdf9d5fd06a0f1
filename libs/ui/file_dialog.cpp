#include "ui/file_dialog.h"

#include <filesystem>
#include <fstream>

#include "ui/app.h"

namespace ui::file_dialog {

Result ask_file(KelvanorApp& app, FileDialogRequest request, Continuation then) {
  if (!app.services.file_dialog) return std::unexpected(std::string("cancelled"));
  if (app.pending_dialog) return std::unexpected(std::string("a file dialog is already open"));
  std::string kind(kind_name(request));
  app.pending_dialog = Pending{std::nullopt, std::move(request), std::move(then), {}};
  app.request_repaint(0);
  return engine::object({{"fileDialog", Json(kind)}});
}

Result open_dialog_file(KelvanorApp& app) {
  OpenRequest r{last_used_dir(app.ui.recent_files), std::nullopt, true};
  return ask_file(app, std::move(r), [](KelvanorApp& a, std::optional<FileDialogAnswer> answer) -> Result {
    if (!answer) return Json(nullptr);
    if (auto* p = std::get_if<Paths>(&*answer)) a.open_paths(p->paths);
    else if (auto* f = std::get_if<File>(&*answer)) a.open_contents({f->file});
    else if (auto* fs = std::get_if<Files>(&*answer)) a.open_contents(fs->files);
    else if (auto* e = std::get_if<Failed>(&*answer)) return std::unexpected(e->error);
    return Json(nullptr);
  });
}

Result pick_file_bytes_filtered(KelvanorApp& app, std::vector<std::string> extensions,
                                std::function<Result(KelvanorApp&, std::string, std::vector<std::uint8_t>)> then) {
  OpenRequest r{last_used_dir(app.ui.recent_files),
                extensions.empty() ? std::nullopt : std::optional(std::move(extensions)), false};
  return ask_file(app, std::move(r),
                  [then = std::move(then)](KelvanorApp& a, std::optional<FileDialogAnswer> answer) mutable -> Result {
                    if (!answer) return std::unexpected(std::string("cancelled"));
                    auto picked = read_picked(*answer);
                    if (!picked) return std::unexpected(picked.error());
                    return then(a, std::move(picked->name), std::move(picked->bytes));
                  });
}

Result pick_file_bytes(KelvanorApp& app,
                       std::function<Result(KelvanorApp&, std::string, std::vector<std::uint8_t>)> then) {
  return pick_file_bytes_filtered(app, {}, std::move(then));
}

Result ask_folder(KelvanorApp& app, std::function<Result(KelvanorApp&, std::string)> then) {
  return ask_file(app, FolderRequest{last_used_dir(app.ui.recent_files)},
                  [then = std::move(then)](KelvanorApp& a, std::optional<FileDialogAnswer> answer) mutable -> Result {
                    if (!answer) return std::unexpected(std::string("cancelled"));
                    if (auto* f = std::get_if<ChosenFolder>(&*answer)) return then(a, f->path);
                    if (auto* e = std::get_if<Failed>(&*answer)) return std::unexpected(e->error);
                    return std::unexpected(std::string("the file dialog gave no folder"));
                  });
}

Result pick_save(KelvanorApp& app, std::string suggested, std::function<Result(KelvanorApp&, std::string)> then) {
  std::string path = suggested;
  if (auto id = app.active_doc_id()) {
    if (auto it = app.save_folders.find(*id); it != app.save_folders.end())
      path = (std::filesystem::path(it->second) / std::filesystem::path(suggested).filename()).string();
  }
  return ask_file(app, SaveRequest{path},
                  [then = std::move(then)](KelvanorApp& a, std::optional<FileDialogAnswer> answer) mutable -> Result {
                    if (!answer) return std::unexpected(std::string("cancelled"));
                    if (auto* s = std::get_if<SaveTo>(&*answer)) {
                      if (auto id = a.active_doc_id())
                        a.save_folders[*id] = std::filesystem::path(s->path).parent_path().string();
                      return then(a, s->path);
                    }
                    if (auto* e = std::get_if<Failed>(&*answer)) return std::unexpected(e->error);
                    return std::unexpected(std::string("the file dialog gave no path"));
                  });
}

void after_file_dialog(KelvanorApp& app, std::function<void(KelvanorApp&, Result)> step) {
  if (app.pending_dialog) app.pending_dialog->after.push_back(std::move(step));
}

void poll_file_dialog(KelvanorApp& app, std::optional<FrameHandle> frame) {
  if (!app.pending_dialog) return;
  auto& p = *app.pending_dialog;
  if (p.request) {
    auto [tx, rx] = channel::make<std::optional<FileDialogAnswer>>();
    p.receiver.emplace(std::move(rx));
    FileDialogRequest request = std::move(*p.request);
    p.request.reset();
    if (app.services.file_dialog) app.services.file_dialog(std::move(request), frame, FileDialogReply{std::move(tx), app.gui});
  }
  if (!p.receiver) return;
  std::optional<std::optional<FileDialogAnswer>> got;
  auto state = p.receiver->try_recv(got);
  if (state == channel::TryRecv::Empty) return;
  std::optional<FileDialogAnswer> answer = got ? std::move(*got) : std::nullopt;
  Pending done = std::move(*app.pending_dialog);
  app.pending_dialog.reset();
  Result r = done.then(app, std::move(answer));
  if (!r && r.error() != "cancelled") app.set_status(r.error(), true);
  for (auto& step : done.after) step(app, r);
}

std::expected<NamedBytes, std::string> read_picked(const FileDialogAnswer& answer) {
  if (const auto* f = std::get_if<File>(&answer)) return f->file;
  if (const auto* fs = std::get_if<Files>(&answer)) {
    if (fs->files.empty()) return std::unexpected(std::string("cancelled"));
    return fs->files.front();
  }
  if (const auto* p = std::get_if<Paths>(&answer)) {
    if (p->paths.empty()) return std::unexpected(std::string("cancelled"));
    const std::string& path = p->paths.front();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(path + ": cannot be read");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return NamedBytes{file_open::display_name(path), std::move(bytes)};
  }
  if (const auto* e = std::get_if<Failed>(&answer)) return std::unexpected(e->error);
  return std::unexpected(std::string("the file dialog gave no file"));
}

std::optional<std::string> last_used_dir(const std::vector<std::string>& recent) {
  std::error_code ec;
  for (const auto& r : recent) {
    auto dir = std::filesystem::path(r).parent_path();
    if (!dir.empty() && std::filesystem::is_directory(dir, ec)) return dir.string();
  }
  return std::nullopt;
}

}  // namespace ui::file_dialog
