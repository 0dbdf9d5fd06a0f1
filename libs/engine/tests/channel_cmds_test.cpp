#include "engine/channel_cmds.h"

#include <gtest/gtest.h>

#include "engine/select_cmds.h"
#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;
using Kind = engine::channel_cmds::ChannelTarget::Kind;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

template <class F>
void change(Session& s, F&& f) {
  auto& st = *s.active_doc();
  auto d = std::make_shared<doc::Document>(*st.doc);
  f(*d);
  st.doc = d;
}

TEST(TargetOf, Forms) {
  using TK = engine::channel_cmds::TargetParam::Kind;
  struct Case {
    std::string_view json;
    TK kind;
    std::size_t channel;
  };
  const Case cases[] = {
      {"null", TK::Pixels, 0},
      {R"({"target":"pixels"})", TK::Pixels, 0},
      {R"({"target":"mask"})", TK::Mask, 0},
      {R"({"target":"Mask"})", TK::Pixels, 0},
      {R"({"target":"quickMask"})", TK::QuickMask, 0},
      {R"({"target":{"channel":2}})", TK::Channel, 2},
      {R"({"target":{"channel":2.0}})", TK::Pixels, 0},
      {R"({"target":{"channel":-1}})", TK::Pixels, 0},
      {R"({"target":{"channel":"1"}})", TK::Pixels, 0},
  };
  for (const auto& c : cases) {
    auto t = engine::channel_cmds::target_of(parse(c.json));
    EXPECT_EQ(t.kind, c.kind) << c.json;
    EXPECT_EQ(t.channel, c.channel) << c.json;
  }
}

TEST(ClearColorChannel, OnlyTheTargetedChannelInsideTheSelection) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":32,"height":32})"), R"({"document":0})");
  ASSERT_EQ(run(s, "tools.setColors", R"({"background":"#336699"})"), "null");
  ASSERT_EQ(run(s, "select.rect", R"({"x":2,"y":2,"width":4,"height":4})"), "null");
  auto& st = *s.active_doc();
  st.view.target = {Kind::Color, 0};
  ASSERT_EQ(run(s, "edit.clear"), "null");
  EXPECT_EQ(st.history.current_label(), "Clear");
  const auto& px = std::get<raster::Surface>(st.doc->layers[0].content);
  EXPECT_NEAR(px.rgba(3, 3)[0], 0x33 / 255.0f, 1e-6f);
  EXPECT_EQ(px.rgba(3, 3)[1], 1.0f);
  EXPECT_EQ(px.rgba(3, 3)[2], 1.0f);
  EXPECT_EQ(px.rgba(10, 10)[0], 1.0f);
  // An index past the layer's colour channels is refused and records nothing.
  const auto steps = st.history.undo_states().size();
  st.view.target = {Kind::Color, 7};
  EXPECT_EQ(run(s, "edit.clear"), "no colour channel 7 in this layer");
  EXPECT_EQ(st.history.undo_states().size(), steps);
  auto d = *st.doc;
  EXPECT_EQ(engine::channel_cmds::clear_color_channel(d, doc::LayerId(999999), 0, {0, 0, 0}).error().to_string(),
            "no such layer LayerId(999999)");
}

TEST(ClearColorChannel, WholeCanvasWithoutSelectionAcrossTiles) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":600,"height":300})"), R"({"document":0})");
  ASSERT_EQ(run(s, "tools.setColors", R"({"background":"#000000"})"), "null");
  auto& st = *s.active_doc();
  st.view.target = {Kind::Color, 2};
  ASSERT_EQ(run(s, "edit.clear"), "null");
  const auto& px = std::get<raster::Surface>(st.doc->layers[0].content);
  EXPECT_EQ(px.rgba(599, 299), (std::array<float, 4>{1, 1, 0, 1}));
  EXPECT_EQ(px.rgba(0, 0), (std::array<float, 4>{1, 1, 0, 1}));
}

TEST(Clear, QuickMaskAndChannelsAreClearedAlone) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  change(s, [](doc::Document& d) { d.quick_mask = doc::AlphaChannel{"Quick Mask", engine::core_cmds::new_selection()}; });
  auto& st = *s.active_doc();
  const auto layer_before = st.doc->layers[0];
  EXPECT_EQ(base::json::to_string(*engine::channel_cmds::targeted_channel(s)), R"({"target":"quickMask"})");
  ASSERT_EQ(run(s, "edit.clear"), "null");
  EXPECT_EQ(st.doc->quick_mask->surface.sample_channel(5, 5), 1.0f);
  EXPECT_EQ(st.doc->layers[0], layer_before);

  // A selection wholly outside the canvas paints nothing, yet the step is recorded.
  change(s, [](doc::Document& d) {
    d.quick_mask.reset();
    d.channels.push_back(doc::AlphaChannel{"Alpha 1", engine::core_cmds::new_selection()});
    auto sel = engine::core_cmds::new_selection();
    const float one = 1;
    sel.fill_rect({100, 100, 110, 110}, std::span(&one, 1));
    d.selection = sel;
  });
  st.view.target = {Kind::Alpha, 0};
  EXPECT_EQ(base::json::to_string(*engine::channel_cmds::targeted_channel(s)), R"({"target":{"channel":0}})");
  const auto steps = st.history.undo_states().size();
  ASSERT_EQ(run(s, "edit.clear"), "null");
  EXPECT_EQ(st.history.undo_states().size(), steps + 1);
  EXPECT_TRUE(st.doc->channels[0].surface.tiles.empty());
}

}  // namespace
