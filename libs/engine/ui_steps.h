// Small steps that interface routines run on the session: choosing the documents that need a
// crash-recovery autosave, and remembering that the delete-layer prompt should not ask again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doc/document.h"

namespace engine {
class Session;
}

namespace engine::ui_steps {

struct AutosaveCandidate {
  std::shared_ptr<const doc::Document> doc;
  std::uint64_t revision = 0;
  std::optional<std::string> path;
};

// In tab order, every document with unsaved changes that was not autosaved at its current revision
// (`autosaved`: document id to the revision last autosaved) and has no autosave pending.
std::vector<AutosaveCandidate> autosave_candidates(const Session& s,
                                                   const std::unordered_map<std::uint64_t, std::uint64_t>& autosaved,
                                                   const std::unordered_set<std::uint64_t>& pending);

inline constexpr std::string_view DELETE_PROMPT = "layer.delete.confirmation";

// Remembers "Don't show again" of the delete-layer prompt: {"skip": true} under its dialogs entry, one
// preferences change, applied.
void remember_delete_prompt(Session& s);
// Whether the prompt was told not to ask again.
bool delete_prompt_skipped(const Session& s);

}  // namespace engine::ui_steps
