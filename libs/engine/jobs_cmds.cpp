#include "engine/jobs_cmds.h"

#include <fmt/format.h>

#include "engine/availability.h"
#include "engine/session.h"

namespace engine::jobs {

namespace {

Result<Json> list(Session& s, const Json&) {
  base::json::Array out;
  for (const auto& info : s.jobs_with_recent()) out.push_back(info.to_json());
  return object({{"jobs", Json(std::move(out))}});
}

Result<Json> cancel(Session& s, const Json& params) {
  const Json* v = params.is_object() ? params.find("job") : nullptr;
  if (v && !v->is_null()) {
    if (v->type() != base::json::Type::UInt) return std::unexpected(commands::bad("jobs.cancel", "`job` must be a job id"));
    JobId id = v->as_uint();
    if (s.cancel_job(id)) return object({{"cancelled", Json(1)}});
    for (const auto& r : s.jobs.running)
      if (r.id == id)
        return std::unexpected(EngineError::message("printing cannot be cancelled here; use the system print queue"));
    return std::unexpected(EngineError::message(fmt::format("no running job {}", id)));
  }
  std::size_t before = s.jobs.running.size();
  s.cancel_all_jobs();
  std::size_t after = s.jobs.running.size();
  return object({{"cancelled", Json(before > after ? before - after : 0)}});
}

}  // namespace

std::vector<commands::CommandSpec> specs() {
  using commands::CommandSpec;
  return {
      CommandSpec{"jobs.list", "List Background Jobs", {}, "{}", brush_cmds::always, list, std::nullopt, false},
      CommandSpec{"jobs.cancel", "Cancel Background Job", {}, "{\"job\":u64? (default: every running job)}",
                  brush_cmds::always, cancel, std::nullopt, false},
  };
}

}  // namespace engine::jobs
