#include "engine/history_cmds.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;

Json parse(std::string_view text) { return *base::json::parse(text); }

// A session with one document and `steps` recorded edits, each filling one pixel of its only layer.
void with_steps(Session& s, int steps) {
  auto d = doc::Document::new_("doc", 64, 64, color::ColorMode::Rgb, color::SampleType::U8);
  d.layers.push_back(doc::Layer::raster("L", color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true}));
  s.add_document(std::move(d));
  for (int i = 0; i < steps; ++i) {
    auto r = s.edit("Step " + std::to_string(i + 1), [i](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<void> {
      const float c[4] = {1, 0, 0, 1};
      std::get<raster::Surface>(d.layers[0].content).write_pixel(i, 0, c);
      return {};
    });
    ASSERT_TRUE(r);
  }
}

std::string text(const engine::Result<Json>& r) {
  return r ? base::json::to_string(*r) : r.error().to_string();
}

TEST(HistoryCommands, UndoRedoAnswerBooleans) {
  Session s;
  with_steps(s, 2);
  EXPECT_EQ(text(s.execute("history.undo", Json(nullptr))), "true");
  EXPECT_EQ(text(s.execute("edit.redo", Json(nullptr))), "true");
  EXPECT_EQ(text(s.execute("edit.redo", Json(nullptr))),
            "command `edit.redo` is not available right now: nothing to redo");
}

TEST(HistoryCommands, DeleteState) {
  Session s;
  with_steps(s, 3);
  EXPECT_EQ(text(s.execute("history.deleteState", parse(R"({"state":0})"))),
            "invalid parameters for `history.deleteState`: the oldest state can't be deleted");
  EXPECT_EQ(text(s.execute("history.deleteState", parse(R"({"state":-1})"))),
            "invalid parameters for `history.deleteState`: `state` = -1 is not a state (0..=3)");
  EXPECT_EQ(text(s.execute("history.deleteState", parse(R"({"state":"2"})"))),
            "invalid parameters for `history.deleteState`: `state` must be a number");
  EXPECT_EQ(text(s.execute("history.deleteState", parse(R"({"state":1.5})"))), R"({"current":"Step 1","states":2})");
  EXPECT_TRUE(s.active_doc()->history.redo_states().empty());
}

TEST(HistoryCommands, SelectStateStepsBothWays) {
  Session s;
  with_steps(s, 3);
  auto newest = s.active_doc()->doc;
  EXPECT_EQ(text(s.execute("history.selectState", parse(R"({"state":3})"))), R"({"changed":false,"state":3})");
  EXPECT_EQ(text(s.execute("history.selectState", Json(nullptr))),
            "invalid parameters for `history.selectState`: missing `state` (the History entry to return to, 0 = oldest)");
  EXPECT_EQ(text(s.execute("history.selectState", parse(R"({"state":0})"))),
            R"({"changed":true,"current":"Open","state":0})");
  EXPECT_EQ(s.active_doc()->history.redo_states().size(), 3u);
  EXPECT_EQ(text(s.execute("history.selectState", parse(R"({"state":3})"))),
            R"({"changed":true,"current":"Step 3","state":3})");
  EXPECT_EQ(s.active_doc()->doc, newest);
}

TEST(HistoryCommands, NewDocumentFromState) {
  Session s;
  with_steps(s, 2);
  EXPECT_EQ(text(s.execute("history.newDocument", parse(R"({"state":1,"name":"  "})"))),
            R"({"document":1,"name":"Step 1"})");
  const auto& copy = *s.docs[1].doc;
  EXPECT_NE(copy.id, s.docs[0].doc->id);
  EXPECT_NE(copy.layers[0].id, s.docs[0].doc->layers[0].id);
  EXPECT_TRUE(s.docs[1].history.undo_states().empty());
}

TEST(HistoryCommands, Snapshots) {
  Session s;
  with_steps(s, 1);
  EXPECT_EQ(text(s.execute("history.newSnapshot", Json(nullptr))), R"({"name":"Snapshot 1","snapshot":1})");
  EXPECT_EQ(text(s.execute("history.newSnapshot", Json(nullptr))), R"({"name":"Snapshot 2","snapshot":2})");
  EXPECT_EQ(text(s.execute("history.deleteSnapshot", parse(R"({"snapshot":1})"))), R"({"snapshot":1,"snapshots":1})");
  EXPECT_EQ(text(s.execute("history.newSnapshot", parse(R"({"from":"CurrentLayer"})"))),
            "invalid parameters for `history.newSnapshot`: `from` must be \"fullDocument\", \"mergedLayers\" or "
            "\"currentLayer\"");
  EXPECT_EQ(text(s.execute("history.newSnapshot", parse(R"({"from":"currentLayer"})"))),
            R"({"name":"Snapshot 3","snapshot":3})");
  EXPECT_EQ(text(s.execute("history.renameSnapshot", parse(R"({"snapshot":3,"name":null})"))),
            "invalid parameters for `history.renameSnapshot`: `name` is required");
  EXPECT_EQ(text(s.execute("history.renameSnapshot", parse(R"({"snapshot":3,"name":5})"))),
            "invalid parameters for `history.renameSnapshot`: `name` must be a non-empty string");
  EXPECT_EQ(text(s.execute("history.renameSnapshot", parse(R"({"snapshot":9,"name":"x"})"))),
            "invalid parameters for `history.renameSnapshot`: no snapshot 9");
  auto snapshot_doc = s.active_doc()->snapshots[0].doc;
  // Renaming the document does not reach the snapshot's selection step.
  s.active_doc()->saved_to("renamed");
  ASSERT_TRUE(s.execute("history.newSnapshot", parse(R"({"name":" Mine "})")));
  EXPECT_EQ(s.active_doc()->snapshots.back().name, "Mine");
  EXPECT_EQ(text(s.execute("history.selectSnapshot", parse(R"({"snapshot":2})"))), R"({"name":"Snapshot 2","snapshot":2})");
  EXPECT_EQ(s.active_doc()->doc->name, "renamed");
  EXPECT_EQ(s.active_doc()->history.current_label(), "Snapshot 2");
}

}  // namespace
