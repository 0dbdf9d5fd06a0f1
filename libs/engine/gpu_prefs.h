// The two GPU choices of the "performance" preferences: the graphics backend to use and the rendering
// mode. Start-up reads them from the preferences file before any window exists.
#pragma once

#include <optional>
#include <string_view>

namespace engine::prefs {

enum class GpuBackend { Auto, Vulkan, Dx12, Metal, Gl, Cpu };

// "auto", "vulkan", "dx12", "metal", "gl", "cpu".
constexpr std::string_view name(GpuBackend b) {
  switch (b) {
    case GpuBackend::Auto: return "auto";
    case GpuBackend::Vulkan: return "vulkan";
    case GpuBackend::Dx12: return "dx12";
    case GpuBackend::Metal: return "metal";
    case GpuBackend::Gl: return "gl";
    case GpuBackend::Cpu: return "cpu";
  }
  return "auto";
}

// Exactly the six lower-case names.
constexpr std::optional<GpuBackend> parse_gpu_backend(std::string_view s) {
  for (auto b : {GpuBackend::Auto, GpuBackend::Vulkan, GpuBackend::Dx12, GpuBackend::Metal, GpuBackend::Gl,
                 GpuBackend::Cpu})
    if (name(b) == s) return b;
  return std::nullopt;
}

enum class RenderingMode { Auto, Gpu, Cpu };

constexpr std::string_view name(RenderingMode m) {
  switch (m) {
    case RenderingMode::Auto: return "auto";
    case RenderingMode::Gpu: return "gpu";
    case RenderingMode::Cpu: return "cpu";
  }
  return "auto";
}

}  // namespace engine::prefs
