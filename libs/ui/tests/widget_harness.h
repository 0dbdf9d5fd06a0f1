// A toolkit context without a window for widget tests: frames run NewFrame / Render headless inside
// one borderless window at the origin, driven by scripted pointer and key state.
#pragma once

#include <imgui.h>

#include <vector>

#include "ui/context_data.h"

namespace ui::test {

class Gui {
 public:
  explicit Gui(float width = 800, float height = 600) : width_(width), height_(height) {
    ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ~Gui() {
    context_data::forget(ctx);
    ImGui::DestroyContext(ctx);
  }
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  ImGuiIO& io() {
    ImGui::SetCurrentContext(ctx);
    return ImGui::GetIO();
  }
  void pointer(float x, float y) { io().MousePos = ImVec2(x, y); }
  void button(bool down) { io().MouseDown[0] = down; }

  // One frame with `body` drawn in the test window.
  template <class F>
  void frame(F&& body) {
    ImGui::SetCurrentContext(ctx);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width_, height_));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("widget-test", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(2);
    body();
    ImGui::End();
    ImGui::Render();
  }
  void frame() {
    frame([] {});
  }

  // The vertices of the last rendered frame in `colour` (exact match, as the toolkit packs it).
  std::vector<ImVec2> vertices_in(ImU32 colour) const {
    std::vector<ImVec2> out;
    const ImDrawData* dd = ImGui::GetDrawData();
    if (!dd) return out;
    for (int l = 0; l < dd->CmdListsCount; ++l)
      for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
        if (v.col == colour) out.push_back(v.pos);
    return out;
  }

  ImGuiContext* ctx = nullptr;

 private:
  float width_, height_;
};

}  // namespace ui::test
