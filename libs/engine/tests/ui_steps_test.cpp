#include "engine/ui_steps.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Session;
using engine::ui_steps::autosave_candidates;

void add(Session& s, const char* name) {
  s.add_document(doc::Document::new_(name, 4, 4, color::ColorMode::Rgb, color::SampleType::U8));
}

void touch(Session& s, std::size_t i) {
  ASSERT_TRUE(s.set_active(i));
  ASSERT_TRUE(s.edit("Touch", [](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
    d.name += "";
    return {};
  }));
}

TEST(AutosaveCandidates, UnsavedNotYetAutosavedNotPending) {
  Session s;
  add(s, "clean");
  add(s, "edited");
  add(s, "pending");
  add(s, "autosaved");
  for (std::size_t i = 1; i < 4; ++i) touch(s, i);
  std::uint64_t pending_id = s.docs[2].doc->id.value, autosaved_id = s.docs[3].doc->id.value;
  std::unordered_map<std::uint64_t, std::uint64_t> autosaved{{autosaved_id, s.docs[3].revision}};
  auto c = autosave_candidates(s, autosaved, {pending_id});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].doc, s.docs[1].doc);
  EXPECT_EQ(c[0].revision, s.docs[1].revision);
  EXPECT_FALSE(c[0].path);
  // Edited after its autosave: a candidate again, after the other.
  touch(s, 3);
  c = autosave_candidates(s, autosaved, {pending_id});
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].doc, s.docs[3].doc);
  // Saved documents are never candidates.
  s.docs[1].saved_to("/tmp/edited.kvd");
  c = autosave_candidates(s, autosaved, {pending_id});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].doc, s.docs[3].doc);
}

TEST(DeletePrompt, DontShowAgainIsRememberedOnce) {
  Session s;
  EXPECT_FALSE(engine::ui_steps::delete_prompt_skipped(s));
  auto rev = s.prefs_revision;
  engine::ui_steps::remember_delete_prompt(s);
  engine::ui_steps::remember_delete_prompt(s);
  EXPECT_EQ(s.prefs_revision, rev + 2);
  EXPECT_TRUE(engine::ui_steps::delete_prompt_skipped(s));
  const engine::Json* dialogs = s.prefs.tree().find("dialogs");
  ASSERT_TRUE(dialogs);
  EXPECT_EQ(base::json::to_string(*dialogs), R"({"layer.delete.confirmation":{"skip":true}})");
  // The choice survives the preferences file.
  Session again;
  ASSERT_FALSE(again.load_prefs_json(base::json::to_string(s.prefs_value())));
  EXPECT_TRUE(engine::ui_steps::delete_prompt_skipped(again));
}

}  // namespace
