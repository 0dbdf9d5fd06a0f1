#include "ui/state.h"

#include <cmath>

#include <gtest/gtest.h>

namespace ui::state {
namespace {

Json parse(std::string_view text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Json();
}

TEST(UiState, OneCounterGivesEveryId) {
  UiState s;
  EXPECT_EQ(s.tool, Tool::Brush);
  EXPECT_EQ(s.workspace, "Essentials");
  EXPECT_EQ(s.status_readout, "dimensions");
  EXPECT_EQ(s.open_dialog(DialogKind::About, {}), 1u);
  EXPECT_EQ(s.take_id(), 2u);  // a notice, say
  EXPECT_EQ(s.open_dialog(DialogKind::Command, {{"__maskTrash", Json(true), 0}}), 3u);
  EXPECT_EQ(s.dialogs.back().id, 3u);
  EXPECT_TRUE(s.has_dialog_with("__maskTrash"));
  EXPECT_FALSE(s.has_dialog_with("__deleteLayer"));
  auto stale = s.stale_dialogs("__maskTrash", [](const Dialog&) { return false; });
  EXPECT_EQ(stale, (std::vector<std::uint64_t>{3}));
}

TEST(UiState, RememberGroupToolKeepsOnePerLetter) {
  UiState s;
  s.group_tools = {Tool::Eraser, Tool::Pencil, Tool::Move};
  s.tool = Tool::Brush;
  s.remember_group_tool();
  EXPECT_EQ(s.group_tools, (std::vector<Tool>{Tool::Eraser, Tool::Move, Tool::Brush}));
  s.remember_group_tool();
  EXPECT_EQ(s.group_tools, (std::vector<Tool>{Tool::Eraser, Tool::Move, Tool::Brush}));
  // The tools without a letter form one group.
  s.tool = Tool::Blur;
  s.remember_group_tool();
  s.tool = Tool::Smudge;
  s.remember_group_tool();
  EXPECT_EQ(s.group_tools.back(), Tool::Smudge);
  EXPECT_EQ(std::count(s.group_tools.begin(), s.group_tools.end(), Tool::Blur), 0);
}

TEST(UiState, CloseWindow) {
  UiState s;
  s.windows.push_back(DocWindow{7, 0, std::nullopt, View{}, true});
  s.windows.push_back(DocWindow{7, 1, std::nullopt, View{}, true});
  auto missing = s.close_window(8);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no window 8");
  EXPECT_EQ(s.windows.size(), 2u);
  EXPECT_TRUE(s.close_window(7));
  EXPECT_TRUE(s.windows.empty());
}

TEST(NewDocument, RemembersOnlyValuesThatPass) {
  struct Case {
    const char* form;
    const char* stored;
  };
  const Case cases[] = {
      {R"({"width": 0, "depth": 12, "resolution": 40000, "mode": "cmyk"})", R"({"mode":"cmyk"})"},
      {R"({"resolution": 300, "width": 10.0})", R"({"resolution":300})"},
      {R"({"background": "", "name": "x", "__unit": "px", "height": 300000, "depth": 16})",
       R"({"__unit":"px","depth":16,"height":300000})"},
      {R"({"width": -5})", "{}"},
  };
  for (const auto& c : cases) {
    Json dialogs;
    std::uint64_t rev = 4;
    remember_new_document(parse(c.form).as_object(), dialogs, rev);
    EXPECT_EQ(base::json::to_string(*dialogs.find("file.new")), c.stored) << c.form;
    EXPECT_EQ(rev, 5u);
  }
  EXPECT_FALSE(remembered_new_document_value("background", Json(std::string(65, 'a'))));
  EXPECT_TRUE(remembered_new_document_value("background", Json(std::string(64, 'a'))));
  EXPECT_FALSE(remembered_new_document_value("resolution", Json(0)));
  EXPECT_EQ(base::json::to_string(Json(UiState::new_document_fields())),
            R"({"name":"Untitled-1","width":1920,"height":1080,"mode":"rgb","depth":8,"background":"white"})");
}

TEST(Panels, ReadsWithDefaultsAndFailsOnRequiredKeys) {
  auto p = panels_from_json(parse(R"({"layers": true, "history": false, "properties": true, "color": true,
      "navigator": false, "toolbar": true, "options_bar": true, "status_bar": true, "extra": 1})"));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->dock && p->rail && p->menu_bar);
  EXPECT_FALSE(p->brush_settings || p->character || p->toolbar_double || p->gradient_editor);
  EXPECT_FALSE(p->hidden_by_tab);

  auto missing = panels_from_json(parse(R"({"layers": true, "history": false, "properties": true, "color": true,
      "navigator": false, "toolbar": true, "options_bar": true})"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("status_bar"), std::string::npos);
  EXPECT_FALSE(panels_from_json(parse(R"({"layers": 1})")));
  EXPECT_NE(panels_from_json(parse("3")).error().message.find("struct Panels"), std::string::npos);
}

TEST(Panels, WritesInOrderAndToggleAllRemembers) {
  Panels p;
  Json v = to_json(p);
  ASSERT_EQ(v.as_object().size(), 15u);
  EXPECT_EQ(v.as_object()[0].key, "layers");
  EXPECT_EQ(v.as_object()[14].key, "gradient_editor");

  p.options_bar = false;
  toggle_all_panels(p);
  EXPECT_FALSE(p.toolbar || p.options_bar || p.dock);
  ASSERT_TRUE(p.hidden_by_tab);
  EXPECT_EQ(*p.hidden_by_tab, (std::array<bool, 3>{true, false, true}));
  Json hidden = to_json(p);
  EXPECT_EQ(hidden.as_object().size(), 16u);
  EXPECT_EQ(hidden.as_object()[12].key, "hidden_by_tab");
  auto back = panels_from_json(hidden);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
  toggle_all_panels(p);
  EXPECT_TRUE(p.toolbar && p.dock);
  EXPECT_FALSE(p.options_bar);
  EXPECT_FALSE(p.hidden_by_tab);
}

TEST(DockTabs, AllSixRequired) {
  EXPECT_FALSE(dock_tabs_from_json(parse(R"({"properties": 1, "color": 0, "layers": 2, "navigator": 0,
      "history": 0})")));
  auto t = dock_tabs_from_json(parse(R"({"properties": 1, "color": 0, "layers": 2, "navigator": 0,
      "history": 0, "character": 3})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->layers, 2u);
  EXPECT_EQ(base::json::to_string(to_json(*t)),
            R"({"properties":1,"color":0,"layers":2,"navigator":0,"history":0,"character":3})");
}

TEST(View, WritesNonFiniteAsNull) {
  View v;
  v.zoom = NAN;
  v.doc_size = {640, 480};
  EXPECT_EQ(base::json::to_string(to_json(v)),
            R"({"zoom":null,"center":[0.0,0.0],"fit_pending":false,"fill_pending":false,"doc_size":[640,480],"rotation":0.0})");
}

TEST(TransformSession, ModesAndJson) {
  EXPECT_EQ(mode_for_command("edit.transform.perspective"), TransformMode::Perspective);
  EXPECT_EQ(mode_for_command("edit.transform.rotate"), TransformMode::Rotate);
  EXPECT_EQ(mode_for_command("edit.transform.warp"), TransformMode::Free);
  EXPECT_EQ(mode_for_command(""), TransformMode::Free);

  TransformSession s;
  s.session = 4;
  Json v = to_json(s);
  const char* keys[] = {"session", "layer", "rect",  "quad", "pivot", "interpolation", "warp",
                        "selection", "target", "path", "made", "mode", "content_aware", "skew_v"};
  ASSERT_EQ(v.as_object().size(), 14u);
  for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(v.as_object()[i].key, keys[i]);
  for (const char* k : {"warp", "target", "path", "made", "content_aware"}) EXPECT_TRUE(v.find(k)->is_null()) << k;
  EXPECT_EQ(*v.find("mode"), Json("free"));
  EXPECT_EQ(*v.find("interpolation"), Json("bicubic"));

  s.content_aware = ContentAwareOptions{};
  s.made = MadeLayer::Copy;
  s.skew_v = INFINITY;
  v = to_json(s);
  EXPECT_EQ(base::json::to_string(*v.find("content_aware")),
            R"({"amount":100.0,"protect":null,"protectSkinTones":false})");
  EXPECT_EQ(*v.find("made"), Json("copy"));
  EXPECT_TRUE(v.find("skew_v")->is_null());
}

TEST(CameraRawScope, ReadsSubsetsAndRoundTrips) {
  auto a = camera_raw_scope_from_json(parse(R"({"vectorscope": true, "other": 1})"));
  ASSERT_TRUE(a);
  CameraRawScopeState want;
  want.vectorscope = true;
  EXPECT_EQ(*a, want);
  auto b = camera_raw_scope_from_json(parse(R"({"samplers": [[0.25, 0.5]]})"));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->samplers.size(), 1u);
  EXPECT_EQ(b->samplers[0][0], 0.25f);
  EXPECT_FALSE(camera_raw_scope_from_json(parse(R"({"lab": 1})")));
  EXPECT_NE(camera_raw_scope_from_json(Json("x")).error().message.find("struct CameraRawScopeState"), std::string::npos);

  CameraRawScopeState s;
  s.floating_rect = std::array<float, 4>{1, 2, 3, 4};
  Json v = to_json(s);
  EXPECT_EQ(v.as_object()[3].key, "samplerTool");
  EXPECT_EQ(v.as_object()[10].key, "floatingRect");
  auto back = camera_raw_scope_from_json(v);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

TEST(CameraRawPreview, ImageRect) {
  const Rect2 area{{0, 0}, {800, 600}};
  struct Case {
    std::optional<float> zoom;
    Vec2 image;
    float scale;
  };
  const Case cases[] = {
      {std::nullopt, {4000, 3000}, 0.2f}, {std::nullopt, {10, 10}, 16.0f}, {0.0f, {4000, 3000}, 0.2f},
      {-1.0f, {4000, 3000}, 0.2f},        {NAN, {4000, 3000}, 0.2f},       {100.0f, {10, 10}, 16.0f},
      {0.00001f, {10000, 10000}, 0.0001f},
  };
  for (const auto& c : cases) {
    CameraRawPreviewState p;
    p.zoom = c.zoom;
    Rect2 r = p.image_rect(area, c.image);
    EXPECT_NEAR(r.max.x - r.min.x, c.image.x * c.scale, 1e-3) << c.image.x;
  }
  CameraRawPreviewState fit;
  Rect2 r = fit.image_rect(area, {4000, 3000});
  EXPECT_NEAR(r.min.x, 0, 1e-3);
  EXPECT_NEAR(r.max.y, 600, 1e-3);
  EXPECT_EQ(fit.center, (Vec2{0.5f, 0.5f}));

  CameraRawPreviewState full;
  full.zoom = 1;
  full.center = {0.0f, 0.5f};
  full.image_rect(area, {4000, 3000});
  EXPECT_NEAR(full.center.x, 0.1f, 1e-6);
  full.center = {2.0f, NAN};
  full.image_rect(area, {4000, 3000});
  EXPECT_NEAR(full.center.x, 0.9f, 1e-6);
  EXPECT_EQ(full.center.y, 0.5f);

  CameraRawPreviewState small;
  small.zoom = 1;
  small.center = {0.2f, 0.9f};
  small.image_rect(area, {100, 100});
  EXPECT_EQ(small.center, (Vec2{0.5f, 0.5f}));
}

TEST(CameraRawPreview, ZoomAtKeepsThePointUnderThePointer) {
  const Rect2 area{{0, 0}, {800, 600}};
  CameraRawPreviewState p;
  p.zoom_at(area, 1, {400, 300}, {4000, 3000});
  ASSERT_TRUE(p.zoom);
  EXPECT_EQ(*p.zoom, 1.0f);
  EXPECT_NEAR(p.center.x, 0.5f, 1e-6);
  Rect2 r = p.image_rect(area, {4000, 3000});
  EXPECT_NEAR((r.min.x + r.max.x) / 2, 400, 1e-2);

  CameraRawPreviewState q;
  q.zoom_at(area, 2, {NAN, 0}, {4000, 3000});
  EXPECT_FALSE(q.zoom);
  EXPECT_EQ(q.center, (Vec2{0.5f, 0.5f}));
}

TEST(SurfaceFingerprint, FollowsTileIdentity) {
  raster::Surface empty;
  raster::Surface other_default = raster::Surface::with_default(empty.pixel_format, std::vector<float>{1, 1, 1, 1});
  EXPECT_EQ(surface_fingerprint(empty), surface_fingerprint(raster::Surface{}));
  EXPECT_NE(surface_fingerprint(empty), surface_fingerprint(other_default));

  raster::Surface a;
  (void)a.tile_mut({0, 0});
  raster::Surface b = a;  // shares the tile
  EXPECT_EQ(surface_fingerprint(a), surface_fingerprint(b));
  b.tile_mut({0, 0})[0] = 9;  // rewritten: a new tile
  EXPECT_NE(surface_fingerprint(a), surface_fingerprint(b));
}

}  // namespace
}  // namespace ui::state
