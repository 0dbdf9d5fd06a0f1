// The small device layer of the GPU compositor over OpenGL 4.5 core: a context (headless through EGL
// for tests and tools), textures, kernel programs built from one shader source with a define per entry,
// uniform slots and full-target draws. Everything else in the library speaks to the device through it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geom/geom.h"

namespace gpu::device {

struct Gl;  // the loaded GL entry points

enum class Format : std::uint8_t { Rgba8, Rgba16F, Rgba32F, R16F, R32F, R8 };
std::uint32_t bytes_per_texel(Format f);

// A GL 4.5 core context current on the thread that made it. Not shared between threads.
class Context {
 public:
  // A context without window or display server, on the first EGL device that gives one; an error text
  // when the machine has none (tests skip then).
  static std::expected<std::unique_ptr<Context>, std::string> headless();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const Gl& gl() const { return *gl_; }
  std::string renderer() const;
  std::uint32_t max_texture_size() const;
  // Whether a format can be rendered to (rgba32float falls back to rgba16float without it).
  bool renderable(Format f) const;
  // The first GL error raised since the last call, as text; none when there was none.
  std::optional<std::string> take_error() const;

  // What the driver reports about the device outside the calls that caused it.
  enum class ErrorKind : std::uint8_t { Validation, Internal, OutOfMemory };
  using ErrorCallback = std::function<void(ErrorKind, const std::string&)>;
  // Receives every error the driver reports through its debug output, on whatever thread it reports
  // from; replaces the previous receiver (none removes it).
  void on_error(ErrorCallback cb);
  // Whether the context was reset (the device lost) and why: empty while it is usable.
  std::optional<std::string> reset_status() const;

 private:
  Context() = default;
  struct Egl;
  std::unique_ptr<Egl> egl_;
  std::unique_ptr<Gl> gl_;
  std::unique_ptr<ErrorCallback> on_error_;
};

// A 2D texture of one mip level. New textures are cleared to zero: GL does not zero them.
class Texture {
 public:
  Texture() = default;
  Texture(const Context& ctx, std::string_view label, std::uint32_t width, std::uint32_t height, Format format);
  ~Texture();
  Texture(Texture&& o) noexcept;
  Texture& operator=(Texture&& o) noexcept;

  std::uint32_t id() const { return id_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  Format format() const { return format_; }
  std::uint64_t bytes() const { return std::uint64_t(width_) * height_ * bytes_per_texel(format_); }

  // Writes float texels (one per channel of the format) into `rect` of the texture (texel coordinates).
  void write(const geom::Rect& rect, std::span<const float> values);
  // Writes texels in the format's own layout (bytes_per_texel each: bytes, half floats or floats,
  // little-endian) into `rect`; a buffer too short for the rectangle writes nothing.
  void write_texels(const geom::Rect& rect, std::span<const std::uint8_t> texels);
  // Reads `rect` back as four floats per texel, row-major.
  std::vector<float> read_rgba(const geom::Rect& rect) const;
  void clear();

 private:
  void reset();
  const Context* ctx_ = nullptr;
  std::uint32_t id_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  Format format_ = Format::Rgba32F;
};

// One program of the full-target triangle and one fragment entry of the shared source.
class Program {
 public:
  // Compiles `source` twice, once with STAGE_VERTEX and once with STAGE_FRAGMENT and ENTRY_<entry>
  // defined, and links them; the compiler's log is the error.
  static std::expected<Program, std::string> build(const Context& ctx, std::string_view source, std::string_view entry);
  Program() = default;
  ~Program();
  Program(Program&& o) noexcept;
  Program& operator=(Program&& o) noexcept;
  std::uint32_t id() const { return id_; }

 private:
  const Context* ctx_ = nullptr;
  std::uint32_t id_ = 0;
};

// Uniform data in 256-byte slots of one buffer, bound per draw by offset.
inline constexpr std::size_t SLOT_BYTES = 256;
class UniformBuffer {
 public:
  UniformBuffer(const Context& ctx, std::size_t slots);
  ~UniformBuffer();
  UniformBuffer(const UniformBuffer&) = delete;
  UniformBuffer& operator=(const UniformBuffer&) = delete;
  // Writes up to SLOT_BYTES bytes at the start of slot `slot`.
  void write(std::size_t slot, std::span<const std::uint8_t> bytes);
  std::uint32_t id() const { return id_; }
  std::size_t slots() const { return slots_; }

 private:
  const Context* ctx_;
  std::uint32_t id_ = 0;
  std::size_t slots_;
};

// One draw: the program's triangle over `target`, limited to `scissor` (texel rectangle; none: all),
// with uniform binding 0 and 1 taken from the given slots and up to eight textures bound in order
// (zero ids leave a slot on the dummy texture).
struct Draw {
  const Program* program = nullptr;
  const Texture* target = nullptr;
  std::optional<geom::Rect> scissor;
  const UniformBuffer* uniforms = nullptr;
  std::size_t chunk_slot = 0;
  std::size_t op_slot = 0;
  std::array<std::uint32_t, 8> textures{};
};

class Renderer {
 public:
  explicit Renderer(const Context& ctx);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  void draw(const Draw& d);
  // Copies `rect` (texel coordinates, the same in both) from one texture into another.
  void copy(const Texture& from, const Texture& to, const geom::Rect& rect);
  // Copies `rect` of `from` to `to` with its top-left corner at (x, y); parts outside either texture
  // are left out.
  void copy_to(const Texture& from, const geom::Rect& rect, const Texture& to, std::int32_t x, std::int32_t y);
  // Clears the texture to transparent.
  void clear(Texture& t);
  // Waits until every submitted command has run.
  void finish();
  // Hands the commands recorded so far to the device and gives the submission's number (from 1).
  std::uint64_t submit();
  // Waits, without time-out, until submission `n` has run; false when that submission is unknown.
  bool wait(std::uint64_t n);

 private:
  const Context& ctx_;
  std::uint32_t fbo_ = 0, vao_ = 0;
  Texture dummy_;
  // Fences of the submissions not yet waited for, by number.
  std::vector<std::pair<std::uint64_t, void*>> fences_;
  std::uint64_t submissions_ = 0;
};

}  // namespace gpu::device
