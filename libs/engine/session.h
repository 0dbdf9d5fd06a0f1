// The whole state of the engine: the open documents with their undo histories and layer targets, the
// tool state, the preferences, the background jobs and the bookkeeping of the command that is running.
// It lives on the interface thread and holds no lock; job threads work on shared snapshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/document.h"
#include "engine/actions_state.h"
#include "engine/error.h"
#include "engine/jobs.h"
#include "engine/link_watch.h"
#include "engine/json_util.h"
#include "engine/prefs_model.h"
#include "engine/preset_store.h"
#include "engine/presets/library.h"
#include "engine/tool_state.h"
#include "geom/geom.h"
#include "history/history.h"

namespace engine {

namespace channel_cmds {
// What pixel commands of a document write to.
struct ChannelTarget {
  enum class Kind : std::uint8_t { Composite, Color, Alpha, LayerMask, VectorMask };
  Kind kind = Kind::Composite;
  std::size_t index = 0;  // Color and Alpha
  friend bool operator==(const ChannelTarget&, const ChannelTarget&) = default;
};
struct ChannelView {
  ChannelTarget target;
  friend bool operator==(const ChannelView&, const ChannelView&) = default;
};
}  // namespace channel_cmds

// The area changed by a document's last step: the whole document, or one rectangle (empty: nothing).
struct Damage {
  bool whole = true;
  geom::Rect rect;
};

namespace history_cmds {
// A named whole-document copy kept beside the history.
struct Snapshot {
  std::uint64_t id = 0;
  std::string name;
  ops::DocRef doc;
  std::optional<doc::LayerId> active;
  std::vector<doc::LayerId> selected;
};
}  // namespace history_cmds

// One open document of the session.
struct DocState {
  std::shared_ptr<const doc::Document> doc;
  ops::History history;
  std::optional<doc::LayerId> active;
  std::optional<doc::LayerId> anchor;
  std::vector<doc::LayerId> selected;
  channel_cmds::ChannelView view;
  std::optional<std::string> path;
  std::optional<std::string> last_coalesce;
  std::uint64_t revision = 1;
  std::uint64_t saved_revision = 1;
  Damage damage;
  std::vector<std::pair<double, double>> samplers;
  std::vector<history_cmds::Snapshot> snapshots;
  std::uint64_t next_snapshot = 1;
  bool import_flag = false;

  // The state of a newly opened document: the topmost layer active and selected, history "Open".
  static DocState new_(doc::Document d, std::optional<std::string> path = std::nullopt);

  bool dirty() const noexcept { return revision != saved_revision; }
  // The selected layers in tree order (pre-order, each list bottom to top): the stored selection when
  // it holds the active layer, else the active layer alone; ids no longer in the document dropped.
  std::vector<doc::LayerId> selected_layers() const;
  // Records a save: the document takes the path's last component as its name and becomes clean.
  void saved_to(std::string_view path);
};

// Keeps the selected layers valid after a change that may have removed layers.
void fix_selection(DocState& state);

// Where an open job reads its document: a file or folder bundle by path, or bytes already in memory.
struct OpenSource {
  std::variant<std::filesystem::path, std::vector<std::uint8_t>> from;
};

// The answer of dispatch: the command's value, or the id of the background job it started.
struct Dispatched {
  enum class Kind { Value, Job } kind = Kind::Value;
  Json value;
  jobs::JobId job = 0;
};

class Session {
 public:
  using Hook = std::optional<EngineError> (*)(std::string_view id, const Json& params);

  std::vector<DocState> docs;
  std::optional<std::size_t> active;
  ToolState tools;
  prefs::Preferences prefs;
  std::uint64_t prefs_revision = 0;
  // The colour settings as the preferences file holds them; their model comes with colour management.
  Json color_settings = Json::object();
  Hook hook = nullptr;
  std::optional<std::string> coalesce;
  std::vector<std::pair<std::string, Json>> journal;
  jobs::Jobs jobs;
  presets::PresetState presets;
  std::vector<edit_menu_cmds::CustomShape> custom_shapes;
  actions_cmds::ActionState actions;
  // The on-disk store of brush presets, tips and actions, once it has been opened and attached.
  std::unique_ptr<preset_store::PresetStore> preset_store;
  // The pending scan of linked files, and the last stamp seen of each (document id, path).
  std::shared_ptr<link_watch::ScanSlot> link_scan;
  std::map<std::pair<std::uint64_t, std::string>, link_watch::Stamp> link_stamps;
  // Re-reads a linked smart object; tests put a stand-in here.
  Result<bool> (*smart_refresh)(doc::Document&, doc::LayerId) = smart_cmds::refresh;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The active document's state, or null (an index at or past the end counts as none).
  DocState* active_doc() noexcept;
  const DocState* active_doc() const noexcept;

  // ---- Documents ----
  std::size_t add_document(doc::Document d, std::optional<std::string> path = std::nullopt);
  // Adds a newly read document: the colour open policy, then add_document. Answers the index and the
  // policy's report; until colour management exists no policy runs (the document keeps its profile) and
  // the report is null.
  std::pair<std::size_t, Json> open_document(doc::Document d, std::optional<std::string> path = std::nullopt);
  bool set_active(std::size_t index);
  std::optional<std::size_t> move_document(std::size_t from, std::size_t to);
  Result<void> select_layer(doc::LayerId id);
  // Removes the document; none for an index out of range. A document whose pending work cannot be
  // committed stays open and the failure is answered instead (see close_checked).
  std::optional<DocState> close(std::size_t index);

  // ---- Commands ----
  Result<Dispatched> dispatch(std::string_view id, Json params, bool background = false);
  Result<Json> execute(std::string_view id, Json params);
  std::optional<std::string> disabled_reason_with(std::string_view id, const Json& params) const;
  bool is_enabled(std::string_view id) const { return !disabled_reason_with(id, Json(nullptr)); }
  bool is_enabled_with(std::string_view id, const Json& params) const { return !disabled_reason_with(id, params); }
  std::optional<std::string> job_conflict(std::string_view id, bool recordable) const;

  // ---- Edits ----
  // One undo step on the active document: `change` edits a clone of the document and the active layer;
  // on success the clone replaces the document as one step named `label`, on failure nothing changes.
  template <class F>
  auto edit(std::string_view label, F&& change)
      -> Result<typename std::invoke_result_t<F, doc::Document&, std::optional<doc::LayerId>&>::value_type>;
  // Commits a changed copy of the active document as one step named `label`, exactly as `edit` commits
  // its clone, with `target` as the active layer; "no active document" when none is active.
  Result<void> commit_changed(std::string_view label, std::shared_ptr<doc::Document> changed,
                              std::optional<doc::LayerId> target);
  bool undo();
  bool redo();
  void after_command(std::string_view id, const Json& params, bool recordable, std::size_t journal_len);

  // ---- Jobs ----
  std::vector<jobs::JobEvent> poll_jobs();
  Result<Json> wait_job(jobs::JobId id);
  bool cancel_job(jobs::JobId id);
  void cancel_all_jobs();
  std::vector<jobs::JobInfo> job_infos() const;
  std::vector<jobs::JobInfo> jobs_with_recent() const;
  // Starts the background job that reads a document and, once it is applied on this thread, adds it to
  // the session: {"document": index, "name", "warnings", "color"}.
  Result<Dispatched> start_open(std::string_view name, OpenSource source);
  // Whether a running job belongs to the document.
  bool has_job_on(doc::DocId id) const;

  // Bytes of the pixel tiles held by every open document and its history, a tile shared by several
  // states or documents counted once.
  std::uint64_t pixel_bytes() const;

  // ---- Preferences ----
  // Applies the preferences to the running state: every history's limit and budget, then a trim.
  void apply_prefs();
  // Replaces the preferences from the text of the preferences file, then applies them.
  std::optional<std::string> load_prefs_json(std::string_view text);
  // Changes one preference or a whole section by dotted path; true when colour settings were replaced.
  // Callers apply the preferences afterwards.
  std::expected<bool, std::string> set_pref(std::string_view path, const Json& value);
  // The preferences as JSON with the colour settings under "colorSettings".
  Json prefs_view() const;
  // The content of the preferences file: prefs_view with "version" 1 and the preset library.
  Json prefs_value() const;
  // Replaces the parts of the preset library that the "presets" member of the preferences carries.
  void load_presets_json(const Json& value);
  // ---- Linked files ----
  // Starts a background scan of the active document's linked files unless one is pending.
  void start_link_scan();
  // The result of the pending scan once it has finished: {"updated": [layer ids]} or an error.
  std::optional<Result<Json>> poll_link_scan();
  // Compares the stamps with those last seen and re-reads each changed file's layers as one undo step.
  Result<Json> apply_link_stamps(std::uint64_t document, std::vector<link_watch::ScanEntry> entries);

  // ---- Preset store ----
  // Merges what the opened store holds into the session, keeps the store and answers the warnings
  // gathered on the way.
  std::vector<std::string> attach_preset_store(preset_store::Opened opened);
  // Writes changed brush presets and actions back and links embedded tips of the current brush to tips
  // the store already holds.
  void sync_preset_store();
  // Loads the pixels of every stored tip reference of the brush; the first failure's text otherwise.
  std::optional<std::string> load_brush_tips(paint::brush::BrushSettings& brush);

  // Runs a change on the preferences and applies them.
  template <class F>
  decltype(auto) edit_prefs(F&& change) {
    prefs_revision += 1;
    struct Apply {
      Session& s;
      ~Apply() { s.apply_prefs(); }
    } apply{*this};
    return std::forward<F>(change)(prefs);
  }

 private:
  // Undo (forward false) or redo on the active document.
  bool step_history(bool forward);
  // Commits the edited clone as one step (shared by every instantiation of edit).
  void commit_edit(DocState& state, std::string_view label, std::shared_ptr<const doc::Document> before,
                   std::shared_ptr<doc::Document> after, std::optional<doc::LayerId> active,
                   std::optional<doc::LayerId> before_active, std::vector<doc::LayerId> before_selected);
  void finish_job(jobs::Running job, std::optional<jobs::Message> result);
  void end_job(jobs::Running& job, jobs::JobOutcome outcome);
};

// The active layer of the active document, or "no document open" / "no active layer".
std::expected<const doc::Layer*, std::string> active_layer_of(const Session& s);

template <class F>
auto Session::edit(std::string_view label, F&& change)
    -> Result<typename std::invoke_result_t<F, doc::Document&, std::optional<doc::LayerId>&>::value_type> {
  DocState* state = active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  std::shared_ptr<const doc::Document> before = state->doc;
  auto before_active = state->active;
  auto before_selected = state->selected;
  auto working = std::make_shared<doc::Document>(*before);
  std::optional<doc::LayerId> active = state->active;
  auto r = std::forward<F>(change)(*working, active);
  if (!r) return std::unexpected(std::move(r.error()));
  commit_edit(*state, label, std::move(before), std::move(working), active, before_active, std::move(before_selected));
  return r;
}

}  // namespace engine
