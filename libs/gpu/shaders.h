// The shader texts of the GPU compositor, built into the library from the files under shaders/.
#pragma once

#include <string_view>

namespace gpu::shaders {

// The compositor's kernels: one GLSL source for every kernel entry (see device::Program::build).
std::string_view compose();

}  // namespace gpu::shaders
