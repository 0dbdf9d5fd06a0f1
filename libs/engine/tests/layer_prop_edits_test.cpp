#include "engine/layer_prop_edits.h"

#include <gtest/gtest.h>

#include "engine/session.h"

namespace {

using engine::Session;
namespace fx = doc::effects;

constexpr color::PixelFormat RGBA{color::ColorMode::Rgb, color::SampleType::U8, true};

fx::Effect shadow(float distance) {
  fx::DropShadow s;
  s.distance = distance;
  return fx::Effect(s);
}
fx::Effect satin(float angle) {
  fx::Satin s;
  s.angle = angle;
  return fx::Effect(s);
}
doc::SharedBytes raw(const char* text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text, text + std::char_traits<char>::length(text));
}

// Source "A" (drop shadow, satin, stored PSD form), target "B" (drop shadow, stroke), and a group "G"
// holding "C".
void open_doc(Session& s) {
  auto d = doc::Document::new_("doc", 64, 64, color::ColorMode::Rgb, color::SampleType::U8);
  auto a = doc::Layer::raster("A", RGBA);
  a.effects.items = {shadow(5), satin(30)};
  a.effects.psd_raw = raw("lfx2-a");
  a.effects.reference = std::pair{1.0, 2.0};
  auto b = doc::Layer::raster("B", RGBA);
  b.effects.enabled = false;
  b.effects.items = {shadow(1), fx::Effect(fx::StrokeFx{})};
  b.effects.psd_raw = raw("lfx2-b");
  auto g = doc::Layer::new_("G", doc::LayerContent(doc::Group{}));
  g.content.group()->children.push_back(doc::Layer::raster("C", RGBA));
  d.layers = {std::move(a), std::move(b), std::move(g)};
  s.add_document(std::move(d));
}

const doc::Layer& layer(const Session& s, std::size_t i) { return s.active_doc()->doc->layers[i]; }

engine::layer_menu_cmds::Transfer one(const Session& s, std::size_t index, bool copy) {
  const auto& a = layer(s, 0);
  doc::Effects style;
  if (index < a.effects.items.size()) style.items = {a.effects.items[index]};
  return {style, layer(s, 1).id, engine::layer_menu_cmds::TransferMode::One, index, copy, a.id};
}

TEST(TransferEffects, OneEffectReplacesItsKindOrIsAppended) {
  Session s;
  open_doc(s);
  ASSERT_TRUE(engine::layer_menu_cmds::transfer_effects_in(s, one(s, 0, true)));
  EXPECT_EQ(layer(s, 1).effects.items, (std::vector<fx::Effect>{shadow(5), fx::Effect(fx::StrokeFx{})}));
  EXPECT_TRUE(layer(s, 1).effects.enabled);
  EXPECT_FALSE(layer(s, 1).effects.psd_raw);
  ASSERT_TRUE(engine::layer_menu_cmds::transfer_effects_in(s, one(s, 1, true)));
  EXPECT_EQ(layer(s, 1).effects.items, (std::vector<fx::Effect>{shadow(5), fx::Effect(fx::StrokeFx{}), satin(30)}));
  // Copies leave the source alone.
  EXPECT_EQ(layer(s, 0).effects.items.size(), 2u);
  EXPECT_EQ(s.active_doc()->history.entries(), (std::vector<std::string>{"Open", "Copy Layer Effects", "Copy Layer Effects"}));
}

TEST(TransferEffects, MovingRemovesExactlyWhatMoved) {
  Session s;
  open_doc(s);
  ASSERT_TRUE(engine::layer_menu_cmds::transfer_effects_in(s, one(s, 1, false)));
  EXPECT_EQ(layer(s, 0).effects.items, (std::vector<fx::Effect>{shadow(5)}));
  EXPECT_FALSE(layer(s, 0).effects.psd_raw);
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Move Layer Effects");
  // An index past the end of the source's list removes nothing.
  auto past = one(s, 7, false);
  auto before = layer(s, 0).effects;
  ASSERT_TRUE(engine::layer_menu_cmds::transfer_effects_in(s, past));
  EXPECT_EQ(layer(s, 0).effects, before);
}

TEST(TransferEffects, WholeStyleCarriesItsStoredFormAndEmptiesTheSourceOnMove) {
  Session s;
  open_doc(s);
  const doc::Effects style = layer(s, 0).effects;
  engine::layer_menu_cmds::Transfer all{style, layer(s, 1).id, engine::layer_menu_cmds::TransferMode::All, 0, false,
                                        layer(s, 0).id};
  ASSERT_TRUE(engine::layer_menu_cmds::transfer_effects_in(s, all));
  EXPECT_EQ(layer(s, 1).effects, style);
  EXPECT_EQ(layer(s, 1).effects.psd_raw, style.psd_raw);
  const auto& emptied = layer(s, 0).effects;
  EXPECT_FALSE(emptied.enabled);
  EXPECT_TRUE(emptied.items.empty());
  EXPECT_FALSE(emptied.psd_raw);
  EXPECT_FALSE(emptied.reference);
}

TEST(TransferEffects, MissingLayersChangeNothing) {
  Session s;
  open_doc(s);
  auto doc = s.active_doc()->doc;
  auto t = one(s, 0, false);
  t.source = doc::LayerId(987654321);
  auto r = engine::layer_menu_cmds::transfer_effects_in(s, t);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), engine::EngineError::no_such_layer(t.source));
  t = one(s, 0, true);
  t.target = doc::LayerId(987654322);
  EXPECT_EQ(engine::layer_menu_cmds::transfer_effects_in(s, t).error(), engine::EngineError::no_such_layer(t.target));
  EXPECT_EQ(s.active_doc()->doc, doc);
  EXPECT_EQ(s.active_doc()->history.entries().size(), 1u);
}

TEST(SolidColor, LayerBecomesASolidFillOnceWhenTheColourChanges) {
  Session s;
  open_doc(s);
  auto id = layer(s, 1).id;
  auto red = color::Color::rgb(1, 0, 0);
  ASSERT_TRUE(engine::solid_fill_cmds::set_in(s, id, red));
  EXPECT_EQ(std::get<doc::Fill>(layer(s, 1).content), doc::Fill(red));
  ASSERT_TRUE(engine::solid_fill_cmds::set_in(s, id, red));
  EXPECT_EQ(s.active_doc()->history.entries(), (std::vector<std::string>{"Open", "Solid Color"}));
  EXPECT_EQ(engine::solid_fill_cmds::set_in(s, doc::LayerId(987654321), red).error(),
            engine::EngineError::no_such_layer(doc::LayerId(987654321)));
}

TEST(LabelColor, FollowsIndexPathsIntoGroups) {
  Session s;
  open_doc(s);
  const auto& g = layer(s, 2);
  doc::LayerId c = g.content.group()->children[0].id;
  ASSERT_TRUE(engine::layer_label_cmds::set_label_in(s, {{{0}, layer(s, 0).id}, {{2, 0}, c}}, doc::LabelColor::Violet));
  EXPECT_EQ(layer(s, 0).label, doc::LabelColor::Violet);
  EXPECT_EQ(layer(s, 2).content.group()->children[0].label, doc::LabelColor::Violet);
  EXPECT_EQ(layer(s, 1).label, doc::LabelColor::None);
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Layer Color");
  // A path that leaves its list or passes through a layer that is not a group names the pair's id.
  for (std::vector<std::size_t> bad : {std::vector<std::size_t>{3}, {2, 1}, {0, 0}, {}}) {
    auto r = engine::layer_label_cmds::set_label_in(s, {{{1}, layer(s, 1).id}, {bad, doc::LayerId(77)}}, doc::LabelColor::Red);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), engine::EngineError::no_such_layer(doc::LayerId(77)));
    EXPECT_EQ(layer(s, 1).label, doc::LabelColor::None);
  }
}

TEST(LayerMaskEdit, SetsDensityAndFeatherOfAPixelMask) {
  Session s;
  open_doc(s);
  auto id = layer(s, 0).id;
  auto r = engine::layer_mask_props_cmds::edit_in(s, id, 0.5f, 3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "invalid parameters for `layer.layerMask.edit`: the target layer has no pixel mask");
  ASSERT_TRUE(s.edit("Add Mask", [&](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<int> {
    d.layer_mut(id)->mask = doc::LayerMask::reveal_all();
    return 0;
  }));
  ASSERT_TRUE(engine::layer_mask_props_cmds::edit_in(s, id, 50 / 100.0f, 3));
  EXPECT_EQ(layer(s, 0).mask->density, 0.5f);
  EXPECT_EQ(layer(s, 0).mask->feather, 3.0f);
  ASSERT_TRUE(engine::layer_mask_props_cmds::edit_in(s, id, 0.5f, 3));
  EXPECT_EQ(s.active_doc()->history.entries(), (std::vector<std::string>{"Open", "Add Mask", "Edit Layer Mask"}));
}

TEST(CheckSpelling, ALayerThatIsNoLongerTextRecordsAnEmptyStep) {
  Session s;
  open_doc(s);
  auto doc = s.active_doc()->doc;
  ASSERT_TRUE(engine::type_spell_cmds::check_spelling_in(s, layer(s, 1).id, 0, 3, "the"));
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Check Spelling");
  EXPECT_EQ(*s.active_doc()->doc, *doc);
  ASSERT_TRUE(engine::type_spell_cmds::check_spelling_in(s, doc::LayerId(987654321), 0, 3, "the"));
  // A type layer needs its text laid out again, which this build cannot do: nothing changes.
  ASSERT_TRUE(s.edit("Type", [&](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<int> {
    doc::TextLayer t;
    t.text = "teh cat";
    d.layers[1].content = doc::LayerContent(std::move(t));
    return 0;
  }));
  auto typed = s.active_doc()->doc;
  auto r = engine::type_spell_cmds::check_spelling_in(s, layer(s, 1).id, 0, 3, "the");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "replacing text in a type layer is not available in this build");
  EXPECT_EQ(s.active_doc()->doc, typed);
}

TEST(Warp, NonSmartLayersAreLeftAloneAndSmartObjectsAnswerNotAvailable) {
  Session s;
  open_doc(s);
  geom::warp::Warp w;
  w.bend = 0.5;
  ASSERT_TRUE(engine::warp_cmds::grid(s, layer(s, 0).id, w));
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Warp Grid");
  ASSERT_TRUE(engine::warp_cmds::split(s, layer(s, 0).id, w, true));
  EXPECT_EQ(s.active_doc()->history.entries().back(), "Remove Warp Split");
  ASSERT_TRUE(s.edit("Smart", [&](doc::Document& d, std::optional<doc::LayerId>&) -> engine::Result<int> {
    d.layers[1].content = doc::LayerContent(doc::SmartObject{});
    return 0;
  }));
  auto doc = s.active_doc()->doc;
  auto r = engine::warp_cmds::split(s, layer(s, 1).id, w, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "rendering a warped smart object is not available in this build");
  EXPECT_EQ(s.active_doc()->doc, doc);
}

}  // namespace
