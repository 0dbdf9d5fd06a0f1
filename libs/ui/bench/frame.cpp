// Frame cost of the interface: the three passes around an open document, against a plain toolkit frame
// of six text windows in the same headless harness; and the layer thumbnail cache.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstring>

#include "ui/app.h"

namespace {

ImGuiContext* make_context() {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1440, 900);
  return ctx;
}

void BM_Passes(benchmark::State& state) {
  ImGuiContext* ctx = make_context();
  ui::KelvanorApp app(ui::Services{});
  (void)app.run("file.new", engine::object({{"width", base::json::Value(1440)}, {"height", base::json::Value(900)}}));
  double t = 1;
  auto frame = [&] {
    ui::input::RawInput raw;
    raw.width = 1440;
    raw.height = 900;
    t += 1.0 / 60;
    raw.time = t;
    raw.events.push_back({ui::input::PointerMoved{static_cast<float>(static_cast<int>(t * 60) % 1440), 400}});
    app.frame(ctx, std::move(raw));
  };
  frame();
  frame();
  for (auto _ : state) frame();
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_Passes)->Unit(benchmark::kMicrosecond);

// The reference: a plain toolkit frame with six text windows.
void BM_PlainSixTextWindows(benchmark::State& state) {
  ImGuiContext* ctx = make_context();
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  double t = 1;
  for (auto _ : state) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    t += 1.0 / 60;
    io.MousePos = ImVec2(static_cast<float>(static_cast<int>(t * 60) % 1440), 400);
    ImGui::NewFrame();
    for (int i = 0; i < 6; ++i) {
      ImGui::SetNextWindowPos(ImVec2(20.0f + 230.0f * static_cast<float>(i), 40), ImGuiCond_Once);
      char title[32];
      std::snprintf(title, sizeof title, "Text %d", i);
      ImGui::Begin(title);
      for (int line = 0; line < 20; ++line) ImGui::Text("Line %d of window %d", line, i);
      ImGui::End();
    }
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_PlainSixTextWindows)->Unit(benchmark::kMicrosecond);

doc::Document document_with_layers(int count) {
  auto d = doc::Document::new_("bench", 2000, 1500, color::ColorMode::Rgb, color::SampleType::U8);
  auto fmt = color::PixelFormat{color::ColorMode::Rgb, color::SampleType::U8, true};
  for (int i = 0; i < count; ++i) {
    auto layer = doc::Layer::raster("L", fmt);
    auto& s = std::get<raster::Surface>(layer.content);
    auto bytes = s.tile_mut(geom::TileCoord{i % 7, i % 5});
    std::memset(bytes.data(), 0x80 + i % 64, bytes.size());
    d.layers.push_back(std::move(layer));
  }
  return d;
}

void BM_LayerThumbHits500(benchmark::State& state) {
  auto d = document_with_layers(500);
  ui::ViewSync v;
  for (const auto& l : d.layers) v.layer_thumb(d, l);
  for (auto _ : state)
    for (const auto& l : d.layers) benchmark::DoNotOptimize(v.layer_thumb(d, l));
}
BENCHMARK(BM_LayerThumbHits500)->Unit(benchmark::kMicrosecond);

void BM_LayerThumbRender64(benchmark::State& state) {
  auto d = document_with_layers(1);
  const auto& layer = d.layers.front();
  ui::ViewSync v;
  for (auto _ : state) {
    v.thumbs.clear();
    benchmark::DoNotOptimize(v.layer_thumb(d, layer));
  }
}
BENCHMARK(BM_LayerThumbRender64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
