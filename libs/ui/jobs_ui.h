// The interface side of background jobs: commands handed to the engine, the jobs polled every frame with
// their follow-up on the interface thread, cancelling with the rule for saves that are already writing,
// the background opens and saves with their bookkeeping, and the queries the progress display draws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "doc/ids.h"
#include "engine/jobs.h"
#include "ui/channel.h"
#include "ui/export_settings.h"
#include "ui/frame_modules.h"
#include "ui/save_ctl.h"

struct ImGuiContext;

namespace ui {
class KelvanorApp;
template <class F>
using SharedFnPtr = std::shared_ptr<const std::function<F>>;
}  // namespace ui

namespace ui::jobs_ui {

using engine::jobs::JobId;
// The reply end of an automation request: one JSON value.
using ReplySender = channel::Sender<Json>;

struct OpenTab {
  std::optional<std::size_t> position;
  std::optional<std::uint64_t> batch;
  std::size_t order = 0;
  std::string name;
  std::optional<std::string> path;
  JobId job = 0;
};

struct OpenBatch {
  std::vector<std::size_t> placed;
  std::uint64_t id = 0;
  std::size_t base = 0;
};

struct SaveJob {
  std::string path;
  std::shared_ptr<SaveState> state;
  JobId job = 0;
  doc::DocId doc;
  std::uint64_t revision = 0;
  bool as_copy = false;
  bool automation = false;
  bool detached = false;
};

struct JobsUi {
  std::optional<JobId> opening;
  std::optional<JobId> last;
  std::vector<std::pair<JobId, ReplySender>> waiters;
  std::vector<OpenTab> pending_opens;
  std::vector<OpenBatch> batches;
  std::vector<SaveJob> saves;
  std::uint64_t next_batch = 0;
  bool close_when_saved = false;
  // When the job in view was first seen without a break: the progress modal waits 250 ms.
  std::optional<std::pair<JobId, double>> in_view_since;
};

// The answer of start_save.
struct Started {};
struct Failed {
  std::string error;
};
struct Done {
  std::string path;
  std::vector<std::string> warnings;
};
using SaveStart = std::variant<Started, Failed, Done>;

// What an open reads: a file by path, or bytes already in memory.
struct PathSource {
  std::string path;
};
struct BytesSource {
  std::vector<std::uint8_t> bytes;
};
using OpenSource = std::variant<PathSource, BytesSource>;

using SaveService = std::shared_ptr<const std::function<std::expected<std::vector<std::string>, std::string>(
    const doc::Document&, const std::string&, const ExportSettings&, const SaveCtl&)>>;

Result run(KelvanorApp& app, std::string_view id, Json params);
void tick(KelvanorApp& app, ImGuiContext* ctx);
bool cancel(KelvanorApp& app, JobId id);
Result start_open(KelvanorApp& app, std::string_view name, std::optional<std::string> path, OpenSource source);
Result finish_open(KelvanorApp& app, std::string_view name, std::optional<std::string> path, const Json& result,
                   std::optional<std::size_t> target);
void after_open(KelvanorApp& app, std::string_view name, const std::optional<std::string>& path,
                std::vector<std::string> warnings);
SaveStart start_save(KelvanorApp& app, const std::string& path, const ExportSettings& settings, SaveService service,
                     bool as_copy, bool automation);
void close_after_saves(KelvanorApp& app);
void end_batch(JobsUi& jobs);
std::optional<engine::jobs::JobInfo> job_in_view(const KelvanorApp& app);
std::vector<std::tuple<JobId, std::string, float>> open_tabs(const KelvanorApp& app);
std::optional<std::string> save_progress(const KelvanorApp& app, doc::DocId doc);
std::string saving_percent(const engine::jobs::JobInfo& info);
Json inspect(const KelvanorApp& app);

// ---- Progress display ----
// The progress cards of running jobs, drawn over the document area.
void cards(KelvanorApp& app, ImGuiContext* ctx);
// The status bar's progress strip: label and percentage of the job in view, or nothing.
std::optional<std::string> status_strip(const KelvanorApp& app);
// The modal shown once the job in view has run for 250 ms.
void dialog(KelvanorApp& app, ImGuiContext* ctx);
// Whether the modal shows in this frame (the job in view has run for at least 250 ms).
bool modal_due(KelvanorApp& app, double now_ms);

}  // namespace ui::jobs_ui
