#include "engine/ui_steps.h"

#include "engine/session.h"

namespace engine::ui_steps {

std::vector<AutosaveCandidate> autosave_candidates(const Session& s,
                                                   const std::unordered_map<std::uint64_t, std::uint64_t>& autosaved,
                                                   const std::unordered_set<std::uint64_t>& pending) {
  std::vector<AutosaveCandidate> out;
  for (const auto& d : s.docs) {
    if (d.revision == d.saved_revision) continue;
    std::uint64_t id = d.doc->id.value;
    if (auto it = autosaved.find(id); it != autosaved.end() && it->second == d.revision) continue;
    if (pending.contains(id)) continue;
    out.push_back({d.doc, d.revision, d.path});
  }
  return out;
}

void remember_delete_prompt(Session& s) {
  s.edit_prefs([](prefs::Preferences& p) { p.set_dialog(DELETE_PROMPT, object({{"skip", Json(true)}})); });
}

bool delete_prompt_skipped(const Session& s) {
  const Json* e = s.prefs.dialog(DELETE_PROMPT);
  const Json* skip = e && e->is_object() ? e->find("skip") : nullptr;
  return skip && skip->is_bool() && skip->as_bool();
}

}  // namespace engine::ui_steps
