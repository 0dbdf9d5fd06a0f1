#include "engine/adjust_cmds.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/adjust_params.h"
#include "engine/session.h"

namespace {

using engine::Json;
using engine::Session;
namespace A = doc::adjust;

Json parse(std::string_view text) { return *base::json::parse(text); }

std::string run(Session& s, std::string_view id, std::string_view params = "null") {
  auto r = s.execute(id, parse(params));
  return r ? base::json::to_string(*r) : r.error().to_string();
}

engine::Result<A::Adjustment> from(std::string_view kind, std::string_view params, color::ColorMode mode = color::ColorMode::Rgb) {
  return engine::adjust_params::from_params(kind, parse(params), nullptr, mode);
}

std::string error_of(std::string_view kind, std::string_view params) {
  auto a = from(kind, params);
  return a ? "ok" : a.error().to_string();
}

TEST(AdjustmentLayers, NamedNumberedAboveTheActiveLayerAndActive) {
  Session s;
  EXPECT_EQ(run(s, "layer.newAdjustmentLayer.levels"),
            "command `layer.newAdjustmentLayer.levels` is not available right now: no document open");
  EXPECT_EQ(engine::adjust_cmds::new_adjustment_layer(s, Json(nullptr)).error().to_string(), "no active document");
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  auto& st = *s.active_doc();
  const auto bg = st.doc->layers[0].id;
  auto first = s.execute("layer.newAdjustmentLayer.levels", parse(R"({"inBlack":10})"));
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(st.history.current_label(), "New Levels Layer");
  st.active = bg;
  auto second = s.execute("layer.newAdjustmentLayer.levels", Json(nullptr));
  ASSERT_TRUE(second);
  ASSERT_EQ(st.doc->layers.size(), 3u);
  EXPECT_EQ(st.doc->layers[1].name, "Levels 2");
  EXPECT_EQ(st.doc->layers[2].name, "Levels 1");
  EXPECT_EQ(base::json::to_string(*second), base::json::to_string(engine::object({{"layer", Json(st.doc->layers[1].id.value)}})));
  EXPECT_EQ(*st.active, st.doc->layers[1].id);
  EXPECT_EQ(st.history.current_label(), "New Levels Layer");
  const auto& levels = std::get<A::Levels>(std::get<A::Adjustment>(st.doc->layers[2].content));
  EXPECT_FLOAT_EQ(levels.master.in_black, 10.0f / 255.0f);
  // Reveal-all mask without a selection.
  ASSERT_TRUE(st.doc->layers[1].mask);
  EXPECT_EQ(st.doc->layers[1].mask->surface.sample_channel(0, 0), 1.0f);
}

TEST(AdjustmentLayers, SelectionMaskPathMaskAndDefaultKind) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  ASSERT_EQ(run(s, "select.rect", R"({"x":0,"y":0,"width":4,"height":4})"), "null");
  ASSERT_TRUE(s.execute("layer.newAdjustmentLayer.invert", Json(nullptr)));
  auto& st = *s.active_doc();
  const auto& mask = st.doc->layers.back().mask;
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->surface.sample_channel(1, 1), 1.0f);
  EXPECT_EQ(mask->surface.sample_channel(8, 8), 0.0f);
  // The shared run function without a kind makes an Invert layer.
  auto r = engine::adjust_cmds::new_adjustment_layer(s, Json(nullptr));
  ASSERT_TRUE(r);
  EXPECT_EQ(st.doc->layers.back().name, "Invert 2");
  EXPECT_EQ(st.history.current_label(), "New Invert Layer");
  // A missing path refuses and changes nothing.
  const auto count = st.doc->layers.size();
  EXPECT_EQ(run(s, "layer.newAdjustmentLayer.curves", R"({"path":"work"})"),
            "invalid parameters for `layer.newAdjustmentLayer.curves`: no work path");
  EXPECT_EQ(run(s, "layer.newAdjustmentLayer.posterize", R"({"levels":"four"})"),
            "invalid parameters for `posterize adjustment`: `levels` must be a number");
  EXPECT_EQ(st.doc->layers.size(), count);
  ASSERT_TRUE(s.execute("layer.newAdjustmentLayer.hueSaturation",
                        parse(R"({"path":{"subpaths":[{"knots":[[0,0],[8,0],[8,8]]}]}})")));
  EXPECT_TRUE(st.doc->layers.back().vector_mask);
  EXPECT_FALSE(st.doc->layers.back().mask);
  EXPECT_EQ(st.doc->layers.back().name, "Hue/Saturation 1");
}

TEST(AdjustPixels, OneStepNamedByTheKindAndRefusals) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":16,"height":16})"), R"({"document":0})");
  auto& st = *s.active_doc();
  const auto steps = st.history.undo_states().size();
  ASSERT_EQ(run(s, "image.adjustments.curves", R"({"points":[[0,255],[255,0]]})"), "null");
  EXPECT_EQ(st.history.undo_states().size(), steps + 1);
  EXPECT_EQ(st.history.current_label(), "Curves");
  EXPECT_NEAR(std::get<raster::Surface>(st.doc->layers[0].content).rgba(2, 2)[0], 0.0f, 0.01f);
  ASSERT_EQ(run(s, "image.adjustments.invert"), "null");
  EXPECT_EQ(st.history.current_label(), "Invert");
  ASSERT_EQ(run(s, "image.adjustments.threshold", R"({"level":200})"), "null");
  EXPECT_EQ(st.history.current_label(), "Threshold");
  // A white-point eyedropper given a colour: each channel's input white moves to it.
  ASSERT_EQ(run(s, "image.adjustments.levels", R"({"eyedropper":{"point":"white","color":[0.5,0.5,0.5]}})"), "null");
  EXPECT_EQ(st.history.current_label(), "Levels");
  EXPECT_EQ(run(s, "image.adjustments.levels", R"({"eyedropper":{"point":"white","at":[-1,5]}})"),
            "invalid parameters for `eyedropper`: `eyedropper.at` is outside the image");
  EXPECT_EQ(run(s, "image.adjustments.levels", R"({"eyedropper":{"color":[1,1,1]}})"),
            "invalid parameters for `eyedropper`: `eyedropper.point` must be \"black\", \"gray\" or \"white\"");
  // A smart object cannot take a smart filter in this build: refused, nothing recorded.
  auto d = std::make_shared<doc::Document>(*st.doc);
  doc::SmartObject smart;
  smart.cache = raster::Surface(color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true});
  d->layers.push_back(doc::Layer::new_("S", std::move(smart)));
  st.doc = d;
  st.active = d->layers.back().id;
  const auto before = st.history.undo_states().size();
  EXPECT_EQ(run(s, "image.adjustments.invert"), "smart filters are not available in this build");
  EXPECT_EQ(st.history.undo_states().size(), before);
  d = std::make_shared<doc::Document>(*st.doc);
  d->layers.back().content = doc::SmartObject{};
  st.doc = d;
  EXPECT_EQ(run(s, "image.adjustments.invert"),
            "command `image.adjustments.invert` is not available right now: active layer is a Smart Object layer, not a pixel layer");
}

TEST(Eyedropper, LevelsAndCurvesPoints) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":8,"height":8})"), R"({"document":0})");
  auto a = engine::adjust_params::eyedropper_from_params(s, "levels", parse(R"({"eyedropper":{"point":"white","color":[1,1,1]}})"));
  ASSERT_TRUE(a && *a);
  const auto& l = std::get<A::Levels>(**a);
  for (const auto& c : l.per_channel) {
    EXPECT_EQ(c.in_white, 1.0f);
    EXPECT_LE(c.in_black, 1.0f - 2.0f / 255.0f);
  }
  a = engine::adjust_params::eyedropper_from_params(s, "levels", parse(R"({"eyedropper":{"point":"black","color":[1,1,1]}})"));
  EXPECT_FLOAT_EQ(std::get<A::Levels>(**a).per_channel[0].in_black, 253.0f / 255.0f);
  // Sampled from the white Background at a point.
  a = engine::adjust_params::eyedropper_from_params(s, "curves", parse(R"({"eyedropper":{"point":"white","at":[2,2],"size":3}})"));
  ASSERT_TRUE(a && *a) << a.error().to_string();
  a = engine::adjust_params::eyedropper_from_params(s, "curves", parse(R"({"eyedropper":{"point":"white","color":[0.5,0.5,0.5]}})"));
  const auto& c = std::get<A::Curves>(**a);
  EXPECT_EQ(c.per_channel[0].back().input, 0.5f);
  EXPECT_EQ(c.per_channel[0].back().output, 1.0f);
  EXPECT_EQ(c.master.back().output, 1.0f);
  EXPECT_FALSE(*engine::adjust_params::eyedropper_from_params(s, "levels", parse("{}")));
  ASSERT_EQ(run(s, "file.new", R"({"width":8,"height":8,"mode":"gray"})"), R"({"document":1})");
  EXPECT_EQ(engine::adjust_params::eyedropper_from_params(s, "levels", parse(R"({"eyedropper":{"point":"gray","color":[1,1,1]}})"))
                .error()
                .to_string(),
            "invalid parameters for `levels eyedropper`: Neutral Gray is unavailable for Grayscale documents");
  ASSERT_EQ(run(s, "file.new", R"({"width":8,"height":8,"background":"transparent"})"), R"({"document":2})");
  EXPECT_EQ(engine::adjust_params::eyedropper_from_params(s, "levels", parse(R"({"eyedropper":{"point":"gray","at":[1,1]}})"))
                .error()
                .to_string(),
            "invalid parameters for `eyedropper`: the sampled pixel is transparent");
}

TEST(FromParams, KindsClampAndRefuse) {
  EXPECT_FLOAT_EQ(std::get<A::Threshold>(*from("threshold", R"({"level":127.5})")).level, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(std::get<A::Threshold>(*from("threshold", R"({"level":0})")).level, 1.0f / 255.0f);
  EXPECT_FLOAT_EQ(std::get<A::Threshold>(*from("threshold", "null")).level, 128.0f / 255.0f);
  struct P {
    std::string_view json;
    std::uint32_t levels;
  };
  for (const auto& p : {P{R"({"levels":2.5})", 3}, P{R"({"levels":1})", 2}, P{R"({"levels":300})", 255}, P{"{}", 4}})
    EXPECT_EQ(std::get<A::Posterize>(*from("posterize", p.json)).levels, p.levels) << p.json;
  EXPECT_EQ(std::get<A::BrightnessContrast>(*from("brightnessContrast", R"({"contrast":-80,"brightness":1000})")).contrast, -50.0f);
  EXPECT_EQ(std::get<A::BrightnessContrast>(*from("brightnessContrast", R"({"contrast":-80,"brightness":1000})")).brightness, 150.0f);
  EXPECT_EQ(std::get<A::BrightnessContrast>(*from("brightnessContrast", R"({"contrast":-80,"legacy":true})")).contrast, -80.0f);
  EXPECT_EQ(std::get<A::BrightnessContrast>(*from("brightnessContrast", R"({"brightness":1e300})")).brightness, 150.0f);
  const auto pf = std::get<A::PhotoFilter>(*from("photoFilter", R"({"filter":"underwater","color":[1,0,0],"density":150})"));
  EXPECT_EQ(pf.color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(pf.density, 1.0f);
  EXPECT_EQ(std::get<A::PhotoFilter>(*from("photoFilter", "{}")).density, 0.25f);
  const auto mono = std::get<A::ChannelMixer>(*from("channelMixer", R"({"monochrome":true})"));
  EXPECT_EQ(mono.matrix[0], (std::array<float, 4>{0.4f, 0.4f, 0.2f, 0}));
  const auto gray = std::get<A::ChannelMixer>(*from("channelMixer", R"({"monochrome":true,"gray":[30,59,11,0]})"));
  EXPECT_FLOAT_EQ(gray.matrix[0][1], 0.59f);
  const auto hs = std::get<A::HueSaturation>(*from("hueSaturation", R"({"colorize":true})"));
  EXPECT_EQ(hs.saturation, 25.0f);
  const auto bw = std::get<A::BlackWhite>(*from("blackWhite", R"({"tint":true})"));
  ASSERT_TRUE(bw.tint);
  EXPECT_FLOAT_EQ((*bw.tint)[0], 0.882f);
  EXPECT_EQ(bw.weights[5], 80.0f);
  const auto gm = std::get<A::GradientMap>(*from("gradientMap", R"({"stops":[{"location":2,"color":"#000000"},[0.5,[1,1,1]]]})"));
  ASSERT_EQ(gm.stops.size(), 2u);
  EXPECT_EQ(gm.stops[0].first, 0.5f);
  EXPECT_EQ(gm.stops[1].first, 1.0f);
  const auto sc = std::get<A::SelectiveColor>(*from("selectiveColor", R"({"reds":[0,0,0,0],"colors":"reds","cyan":30,"magenta":150})"));
  EXPECT_EQ(sc.adjustments[0], (std::array<float, 4>{30, 100, 0, 0}));
  EXPECT_TRUE(sc.relative);
  EXPECT_EQ(std::get<A::ColorLookup>(*from("colorLookup", R"({"lut":"warm"})")).name, "Warm Filter");
  EXPECT_GT(std::get<A::ColorLookup>(*from("colorLookup", R"({"lut":"warm","tetrahedral":true})")).size, 0u);

  struct Refusal {
    std::string_view kind, json, error;
  };
  const Refusal refusals[] = {
      {"levels", "[]", "invalid parameters for `levels adjustment`: params must be an object"},
      {"Levels", "{}", "invalid parameters for `adjustment`: unknown adjustment kind `Levels`"},
      {"levels", R"({"inBlack":"0"})", "invalid parameters for `levels adjustment`: `inBlack` must be a number"},
      {"photoFilter", R"({"filter":"Warming"})", "invalid parameters for `photoFilter adjustment`: unknown filter `Warming`"},
      {"photoFilter", R"({"filter":85})", "invalid parameters for `photoFilter adjustment`: `filter` must be a preset id"},
      {"hueSaturation", R"({"reds":5})", "invalid parameters for `hueSaturation adjustment`: `reds` must be an object"},
      {"gradientMap", R"({"stops":[[0,"#000000"]]})",
       "invalid parameters for `gradientMap adjustment`: `stops` must be an array of 2..=64 [location 0..1, colour] pairs"},
      {"blackWhite", R"({"tint":false,"tintColor":7})",
       "invalid parameters for `blackWhite adjustment`: `tintColor` must be \"#rrggbb\" or [r, g, b] in 0..1"},
      {"colorBalance", R"({"shadows":[1,2]})", "invalid parameters for `colorBalance adjustment`: `shadows` must be an array of 3 numbers"},
      {"selectiveColor", R"({"reds":[10,20,30]})",
       "invalid parameters for `selectiveColor`: `reds` must be an array of 4 numbers [c, m, y, k]"},
      {"selectiveColor", R"({"colors":"grays"})",
       "invalid parameters for `selectiveColor`: unknown range `grays` (ranges: reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks)"},
      {"selectiveColor", R"({"method":"both"})",
       "invalid parameters for `selectiveColor`: `method` must be \"relative\" or \"absolute\", not `both`"},
      {"colorLookup", R"({"lut":"sepia"})",
       "invalid parameters for `colorLookup`: unknown look `sepia` (built-ins: warm, cool, tealOrange, bleachBypass, fadedFilm, dayForNight, monoContrast, crossProcess)"},
      {"colorLookup", R"({"file":"/nonexistent/x.cube"})", "invalid parameters for `colorLookup`: can't read /nonexistent/x.cube"},
      {"colorLookup", R"({"interpolation":"nearest"})",
       "invalid parameters for `colorLookup`: `interpolation` must be \"trilinear\" or \"tetrahedral\", not `nearest`"},
      {"curves", R"({"points":[0,1,2]})",
       "invalid parameters for `curves adjustment`: `points` must be 256 output levels in 0..255 (a pencil-drawn map) or [input, output] pairs"},
      {"curves", R"({"gray":[[0,0],[1]]})",
       "invalid parameters for `curves adjustment`: `points` must be an array of 2..=19 [input, output] pairs in 0..255"},
      {"curves", R"({"smooth":"x"})", "invalid parameters for `curves adjustment`: `smooth` must be a number"},
  };
  for (const auto& r : refusals) EXPECT_EQ(error_of(r.kind, r.json), r.error) << r.kind << " " << r.json;
}

TEST(FromParams, LevelsAndCurvesChannels) {
  const auto l = std::get<A::Levels>(*from("levels", R"({"inBlack":200,"inWhite":100})"));
  EXPECT_FLOAT_EQ(l.master.in_black, 200.0f / 255.0f);
  EXPECT_FLOAT_EQ(l.master.in_white, 202.0f / 255.0f);
  const auto lab = std::get<A::Levels>(*from("levels", R"({"inBlack":10})", color::ColorMode::Lab));
  EXPECT_EQ(lab.master.in_black, 0.0f);
  EXPECT_FLOAT_EQ(lab.per_channel[0].in_black, 10.0f / 255.0f);
  const auto cmyk = std::get<A::Levels>(*from("levels", R"({"black":{"outWhite":128}})"));
  EXPECT_EQ(cmyk.space, A::ToneSpace::Cmyk);
  EXPECT_FLOAT_EQ(cmyk.black.out_white, 128.0f / 255.0f);

  const auto c = std::get<A::Curves>(*from("curves", R"({"points":[[0,0],[128,150],[255,255]]})"));
  ASSERT_EQ(c.master.size(), 3u);
  EXPECT_FLOAT_EQ(c.master[1].output, 150.0f / 255.0f);
  EXPECT_TRUE(c.black.empty());
  const auto merged = std::get<A::Curves>(*from("curves", R"({"red":[[0,0],[100,100],[100.4,120],[255,255]]})"));
  EXPECT_EQ(merged.per_channel[0].size(), 3u);
  std::string pencil = R"({"pencil":true,"points":[)";
  for (int i = 0; i < 256; ++i) pencil += (i ? "," : "") + std::to_string(i);
  pencil += "]}";
  const auto map = std::get<A::Curves>(*from("curves", pencil));
  EXPECT_TRUE(map.pencil);
  ASSERT_EQ(map.master.size(), 256u);
  EXPECT_NEAR(map.master[200].output, 200.0f / 255.0f, 1e-4f);
  const auto back = engine::adjust_params::map_to_points(map.master);
  EXPECT_EQ(back.size(), 2u);
  std::string twenty = R"({"points":[)";
  for (int i = 0; i < 20; ++i) twenty += std::string(i ? "," : "") + "[" + std::to_string(i * 13) + "," + std::to_string(i * 13) + "]";
  twenty += "]}";
  EXPECT_NE(error_of("curves", twenty), "ok");
}

}  // namespace

namespace {

TEST(ToParams, WrittenFormsReadBack) {
  EXPECT_EQ(base::json::to_string(engine::adjust_params::to_params(A::Adjustment{A::BrightnessContrast{}})),
            R"({"brightness":0.0,"contrast":0.0,"legacy":false})");
  const auto pf = *from("photoFilter", R"({"filter":"warming85"})");
  const Json written = engine::adjust_params::to_params(pf);
  EXPECT_EQ(written.find("color")->as_string(), "#ec8a00");
  EXPECT_EQ(written.find("density")->as_double(), 25.0);
  EXPECT_EQ(*from("photoFilter", base::json::to_string(written)), pf);
  const Json bw = engine::adjust_params::to_params(*from("blackWhite", "{}"));
  EXPECT_FALSE(bw.find("tint")->as_bool());
  EXPECT_EQ(bw.find("tintColor")->as_string(), "#e1d3b3");
  const Json mixer = engine::adjust_params::to_params(*from("channelMixer", R"({"monochrome":true})"));
  EXPECT_EQ(base::json::to_string(*mixer.find("gray")), "[40.0,40.0,20.0,0.0]");
  EXPECT_EQ(base::json::to_string(*mixer.find("red")), "[40.0,40.0,20.0,0.0]");
  EXPECT_EQ(base::json::to_string(engine::adjust_params::to_params(*from("threshold", "{}"))), R"({"level":128})");
  EXPECT_EQ(base::json::to_string(engine::adjust_params::to_params(*from("posterize", "{}"))), R"({"levels":4})");
  EXPECT_EQ(base::json::to_string(engine::adjust_params::to_params(A::Adjustment{A::Invert{}})), "{}");
  const Json curves = engine::adjust_params::to_params(*from("curves", "{}"));
  EXPECT_EQ(base::json::to_string(curves),
            R"({"blue":[[0.0,0.0],[255.0,255.0]],"green":[[0.0,0.0],[255.0,255.0]],"points":[[0.0,0.0],[255.0,255.0]],"red":[[0.0,0.0],[255.0,255.0]]})");
  EXPECT_TRUE(engine::adjust_params::to_params(*from("curves", "{}", color::ColorMode::Cmyk)).find("black"));
  // Every kind reads back as itself from its written form.
  for (std::string_view kind : {"brightnessContrast", "levels", "curves", "exposure", "vibrance", "hueSaturation",
                                "colorBalance", "blackWhite", "photoFilter", "channelMixer", "invert", "posterize",
                                "threshold", "gradientMap", "selectiveColor"}) {
    const auto a = *from(kind, "{}");
    EXPECT_EQ(*from(kind, base::json::to_string(engine::adjust_params::to_params(a))), a) << kind;
  }
  EXPECT_EQ(base::json::to_string(engine::adjust_params::user_keys(parse(R"({"layer":1,"__preview":true,"coalesce":"x","gamma":2})"))),
            R"({"gamma":2})");
  EXPECT_EQ(base::json::to_string(engine::adjust_params::user_keys(Json(3))), "{}");
}

TEST(Eyedropper, LayerSamplesTheImageWithoutItself) {
  Session s;
  ASSERT_EQ(run(s, "file.new", R"({"width":8,"height":8})"), R"({"document":0})");
  auto made = s.execute("layer.newAdjustmentLayer.invert", Json(nullptr));
  ASSERT_TRUE(made);
  const doc::LayerId invert{made->find("layer")->as_uint()};
  EXPECT_EQ(engine::adjust_params::layer_eyedropper(s, invert, parse(R"({"eyedropper":{"point":"white","at":[1,1]}})"))
                .error()
                .to_string(),
            "invalid parameters for `eyedropper`: `eyedropper` applies to Levels and Curves adjustment layers only");
  made = s.execute("layer.newAdjustmentLayer.levels", Json(nullptr));
  const doc::LayerId levels{made->find("layer")->as_uint()};
  // Below the Levels layer the image is the inverted white Background: black, so the black point
  // (sampled without the Levels layer) lands at 0.
  auto a = engine::adjust_params::layer_eyedropper(s, levels, parse(R"({"eyedropper":{"point":"black","at":[1,1]},"gamma":2})"));
  ASSERT_TRUE(a && *a) << a.error().to_string();
  const auto& l = std::get<A::Levels>(**a);
  EXPECT_EQ(l.per_channel[0].in_black, 0.0f);
  EXPECT_FLOAT_EQ(l.master.gamma, 2.0f);
  EXPECT_FALSE(*engine::adjust_params::layer_eyedropper(s, levels, parse("{}")));
}

}  // namespace
