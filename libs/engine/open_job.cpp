// The open job: a document read and decoded on a job thread, then added to the session on the
// interface thread.
#include <system_error>

#include <fmt/format.h>

#include "engine/jobs_run.h"
#include "engine/session.h"
#include "format/read.h"
#include "io/import.h"

namespace engine {

namespace {

std::uint32_t svg_group_depth(const prefs::Preferences& p) {
  auto v = p.get("fileHandling.rasterizeSvgGroupsDeeperThan");
  if (!v || v->type() != base::json::Type::UInt) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v->as_uint(), UINT32_MAX));
}

Result<io::ImportResult> import_error(io::IoError e) {
  if (e.kind == io::IoError::Kind::Cancelled) return std::unexpected(EngineError::cancelled());
  return std::unexpected(EngineError::message(e.text()));
}

Result<io::ImportResult> read_and_import(jobs::JobCtx& ctx, const std::string& name, const OpenSource& source,
                                         std::uint32_t svg_depth) {
  ctx.progress(0.0f, "Reading");
  std::vector<std::uint8_t> read;
  std::span<const std::uint8_t> bytes;
  if (const auto* path = std::get_if<std::filesystem::path>(&source.from)) {
    std::error_code ec;
    if (std::filesystem::is_directory(*path, ec)) {
      // A folder bundle is read entry by entry rather than whole.
      auto r = ctx.stage(0.02f, 1.0f, "Decoding", [&](auto& stop, auto& progress) {
        return io::import_folder_bundle(*path, stop, progress);
      });
      if (!r) return import_error(std::move(r.error()));
      return std::move(*r);
    }
    auto file = format::read::read_file_with(*path, format::read::CHUNK);
    if (!file) return std::unexpected(EngineError::message(fmt::format("{}: {}", path->string(), file.error().text())));
    read = std::move(*file);
    bytes = read;
  } else {
    bytes = std::get<std::vector<std::uint8_t>>(source.from);
  }
  if (ctx.cancelled()) return std::unexpected(EngineError::cancelled());
  auto r = ctx.stage(0.02f, 1.0f, "Decoding", [&](auto& stop, auto& progress) {
    return io::import_with_svg_group_depth_and_interrupt(bytes, name, svg_depth, stop, progress);
  });
  if (!r) return import_error(std::move(r.error()));
  return std::move(*r);
}

}  // namespace

std::pair<std::size_t, Json> Session::open_document(doc::Document d, std::optional<std::string> path) {
  std::size_t index = add_document(std::move(d), std::move(path));
  return {index, Json(nullptr)};
}

Result<Dispatched> Session::start_open(std::string_view name_in, OpenSource source) {
  std::string name(name_in);
  std::string label = fmt::format("Opening {}", name);
  std::uint32_t svg_depth = svg_group_depth(prefs);
  const bool was_background = jobs.background;
  const bool had_pending = jobs.pending.has_value();
  jobs.background = true;
  auto started = jobs::run(
      *this, label, /*bound=*/false,
      [name, source = std::move(source), svg_depth](jobs::JobCtx& ctx) {
        return read_and_import(ctx, name, source, svg_depth);
      },
      [name](Session& s, io::ImportResult r) -> Result<Json> {
        // The colour question of newly opened documents comes with colour management; until then no
        // document is held for an answer.
        base::json::Array warnings;
        for (auto& w : r.warnings) warnings.emplace_back(std::move(w));
        auto [index, color] = s.open_document(std::move(r.document));
        s.docs[index].import_flag = r.import_flag;
        return object({{"color", std::move(color)},
                       {"document", Json(static_cast<std::uint64_t>(index))},
                       {"name", Json(name)},
                       {"warnings", Json(std::move(warnings))}});
      });
  jobs.background = was_background;
  if (!started) return std::unexpected(std::move(started.error()));
  if (had_pending || !jobs.pending) return std::unexpected(EngineError::message("internal error: the open job was not registered"));
  jobs::Running job = std::move(*jobs.pending);
  jobs.pending.reset();
  job.command = "file.open";
  job.params = object({{"name", Json(name)}});
  job.record = false;
  jobs::JobId id = job.id;
  jobs.running.push_back(std::move(job));
  return Dispatched{Dispatched::Kind::Job, Json(nullptr), id};
}

}  // namespace engine
