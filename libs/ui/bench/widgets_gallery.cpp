// Frame cost of a gallery of 200 themed widgets (buttons, sliders, scrubbable labels, dialog rows)
// against the toolkit's own buttons and sliders in the same number, both in a headless frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <array>
#include <string>

#include "ui/context_data.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label_scrub.h"
#include "ui/widgets/slider.h"

namespace {

struct Headless {
  Headless() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ui::theme::apply(ctx, ui::theme::ThemeKind::Studio);
  }
  ~Headless() {
    ui::context_data::forget(ctx);
    ImGui::DestroyContext(ctx);
  }
  template <class F>
  void frame(F&& body, int n) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(float(n % 1440), 300);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1440, 900));
    ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    ImGui::Render();
  }
  ImGuiContext* ctx = nullptr;
};

std::array<std::string, 50> names() {
  std::array<std::string, 50> out;
  for (int i = 0; i < 50; ++i) out[i] = "Item " + std::to_string(i);
  return out;
}

void BM_ThemedGallery(benchmark::State& state) {
  Headless h;
  const auto labels = names();
  std::array<float, 50> values{};
  int n = 0;
  auto body = [&] {
    ImGui::Columns(4, nullptr, false);
    for (int i = 0; i < 50; ++i) {
      ImGui::PushID(i);
      ui::widgets::secondary_button(labels[i], 80);
      ui::widgets::scrub_label(labels[i], 24);
      ui::widgets::slider_with("s", values[i], std::nullopt, {std::nullopt, 1.0f}, 0, 100);
      const ui::widgets::DialogButton row[] = {{"OK", 60, ui::widgets::ButtonRole::Primary}};
      ui::widgets::dialog_buttons(row);
      ImGui::PopID();
      if (i % 13 == 12) ImGui::NextColumn();
    }
    ImGui::Columns(1);
  };
  for (auto _ : state) h.frame(body, n++);
  state.counters["widgets"] = 200;
}
BENCHMARK(BM_ThemedGallery)->Unit(benchmark::kMicrosecond);

void BM_ToolkitGallery(benchmark::State& state) {
  Headless h;
  const auto labels = names();
  std::array<float, 50> values{};
  int n = 0;
  auto body = [&] {
    ImGui::Columns(4, nullptr, false);
    for (int i = 0; i < 50; ++i) {
      ImGui::PushID(i);
      ImGui::Button(labels[i].c_str(), ImVec2(80, 30));
      ImGui::TextUnformatted(labels[i].c_str());
      ImGui::SliderFloat("##s", &values[i], 0, 100);
      ImGui::Button("OK", ImVec2(60, 30));
      ImGui::PopID();
      if (i % 13 == 12) ImGui::NextColumn();
    }
    ImGui::Columns(1);
  };
  for (auto _ : state) h.frame(body, n++);
  state.counters["widgets"] = 200;
}
BENCHMARK(BM_ToolkitGallery)->Unit(benchmark::kMicrosecond);

}  // namespace
