#include "gpu/device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace gpu::device {

// The GL entry points the compositor uses, loaded through EGL once per context.
#define KV_GL_FUNCTIONS(X)                                            \
  X(PFNGLGETSTRINGPROC, GetString)                                    \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                \
  X(PFNGLGETERRORPROC, GetError)                                      \
  X(PFNGLCREATETEXTURESPROC, CreateTextures)                          \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                          \
  X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D)                      \
  X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D)                    \
  X(PFNGLGETTEXTURESUBIMAGEPROC, GetTextureSubImage)                  \
  X(PFNGLCLEARTEXIMAGEPROC, ClearTexImage)                            \
  X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit)                        \
  X(PFNGLOBJECTLABELPROC, ObjectLabel)                                \
  X(PFNGLCREATESHADERPROC, CreateShader)                              \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                              \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                            \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                      \
  X(PFNGLDELETESHADERPROC, DeleteShader)                              \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                            \
  X(PFNGLATTACHSHADERPROC, AttachShader)                              \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                            \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                  \
  X(PFNGLCREATEBUFFERSPROC, CreateBuffers)                            \
  X(PFNGLNAMEDBUFFERDATAPROC, NamedBufferData)                        \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, NamedBufferSubData)                  \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                            \
  X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                        \
  X(PFNGLCREATEFRAMEBUFFERSPROC, CreateFramebuffers)                  \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                  \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, NamedFramebufferTexture)        \
  X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, CheckNamedFramebufferStatus) \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                        \
  X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays)                  \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                  \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                        \
  X(PFNGLVIEWPORTPROC, Viewport)                                      \
  X(PFNGLSCISSORPROC, Scissor)                                        \
  X(PFNGLENABLEPROC, Enable)                                          \
  X(PFNGLDISABLEPROC, Disable)                                        \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                  \
  X(PFNGLCOPYIMAGESUBDATAPROC, CopyImageSubData)                      \
  X(PFNGLGETINTERNALFORMATIVPROC, GetInternalformativ)                \
  X(PFNGLFINISHPROC, Finish)                                          \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                \
  X(PFNGLFLUSHPROC, Flush)                                            \
  X(PFNGLFENCESYNCPROC, FenceSync)                                    \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                          \
  X(PFNGLDELETESYNCPROC, DeleteSync)                                  \
  X(PFNGLDEBUGMESSAGECALLBACKPROC, DebugMessageCallback)              \
  X(PFNGLGETGRAPHICSRESETSTATUSPROC, GetGraphicsResetStatus)

struct Gl {
#define KV_GL_FIELD(type, name) type name = nullptr;
  KV_GL_FUNCTIONS(KV_GL_FIELD)
#undef KV_GL_FIELD
};

struct Context::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

namespace {

struct FormatInfo {
  GLenum internal, format, type;
  std::uint32_t channels, bytes;
};

FormatInfo info(Format f) {
  switch (f) {
    case Format::Rgba8: return {GL_RGBA8, GL_RGBA, GL_FLOAT, 4, 4};
    case Format::Rgba16F: return {GL_RGBA16F, GL_RGBA, GL_FLOAT, 4, 8};
    case Format::Rgba32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 16};
    case Format::R16F: return {GL_R16F, GL_RED, GL_FLOAT, 1, 2};
    case Format::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 1, 4};
    case Format::R8: return {GL_R8, GL_RED, GL_FLOAT, 1, 1};
  }
  return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 16};
}

std::string gl_error_text(GLenum e) {
  switch (e) {
    case GL_INVALID_ENUM: return "invalid enum";
    case GL_INVALID_VALUE: return "invalid value";
    case GL_INVALID_OPERATION: return "invalid operation";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "invalid framebuffer operation";
    case GL_OUT_OF_MEMORY: return "out of memory";
    default: return "GL error " + std::to_string(e);
  }
}

}  // namespace

std::uint32_t bytes_per_texel(Format f) { return info(f).bytes; }

std::expected<std::unique_ptr<Context>, std::string> Context::headless() {
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!query_devices || !platform_display) return std::unexpected(std::string("EGL has no device enumeration"));
  std::array<EGLDeviceEXT, 16> devices{};
  EGLint count = 0;
  if (!query_devices(EGLint(devices.size()), devices.data(), &count) || count <= 0)
    return std::unexpected(std::string("no EGL device"));
  EGLint major = 4, minor = 5;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  for (EGLint i = 0; i < count; ++i) {
    EGLDisplay dpy = platform_display(EGL_PLATFORM_DEVICE_EXT, devices[std::size_t(i)], nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) continue;
    if (!eglBindAPI(EGL_OPENGL_API)) {
      eglTerminate(dpy);
      continue;
    }
    EGLContext c = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (c == EGL_NO_CONTEXT) {
      eglTerminate(dpy);
      continue;
    }
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
      eglDestroyContext(dpy, c);
      eglTerminate(dpy);
      continue;
    }
    std::unique_ptr<Context> ctx(new Context());
    ctx->egl_ = std::make_unique<Egl>(Egl{dpy, c});
    ctx->gl_ = std::make_unique<Gl>();
    bool complete = true;
#define KV_GL_LOAD(type, name)                                                             \
  ctx->gl_->name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));                  \
  complete = complete && ctx->gl_->name != nullptr;
    KV_GL_FUNCTIONS(KV_GL_LOAD)
#undef KV_GL_LOAD
    if (!complete) return std::unexpected(std::string("the GL 4.5 context lacks entry points"));
    return ctx;
  }
  return std::unexpected(std::string("no EGL device gives a GL 4.5 core context"));
}

Context::~Context() {
  // The display is shared by every context of the process on that device, so it stays initialised.
  if (on_error_ && gl_) gl_->DebugMessageCallback(nullptr, nullptr);
  if (egl_ && egl_->display != EGL_NO_DISPLAY) {
    eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (egl_->context != EGL_NO_CONTEXT) eglDestroyContext(egl_->display, egl_->context);
  }
}

std::string Context::renderer() const {
  const auto* r = gl_->GetString(GL_RENDERER);
  return r ? std::string(reinterpret_cast<const char*>(r)) : std::string();
}

std::uint32_t Context::max_texture_size() const {
  GLint v = 0;
  gl_->GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  return v > 0 ? std::uint32_t(v) : 0u;
}

bool Context::renderable(Format f) const {
  GLint v = 0;
  gl_->GetInternalformativ(GL_TEXTURE_2D, info(f).internal, GL_FRAMEBUFFER_RENDERABLE, 1, &v);
  return v == GL_FULL_SUPPORT;
}

std::optional<std::string> Context::take_error() const {
  std::optional<std::string> first;
  for (GLenum e = gl_->GetError(); e != GL_NO_ERROR; e = gl_->GetError())
    if (!first) first = gl_error_text(e);
  return first;
}

namespace {

void APIENTRY debug_message(GLenum, GLenum type, GLuint, GLenum severity, GLsizei length, const GLchar* message,
                              const void* user) {
  if (type != GL_DEBUG_TYPE_ERROR || !user) return;
  const auto& cb = *static_cast<const Context::ErrorCallback*>(user);
  if (!cb) return;
  std::string text = length >= 0 ? std::string(message, std::size_t(length)) : std::string(message ? message : "");
  const bool oom = text.find("out of memory") != std::string::npos || text.find("GL_OUT_OF_MEMORY") != std::string::npos;
  cb(oom ? Context::ErrorKind::OutOfMemory
         : (severity == GL_DEBUG_SEVERITY_HIGH ? Context::ErrorKind::Internal : Context::ErrorKind::Validation),
     text);
}

}  // namespace

void Context::on_error(ErrorCallback cb) {
  const Gl& gl = *gl_;
  if (!cb) {
    gl.Disable(GL_DEBUG_OUTPUT);
    gl.DebugMessageCallback(nullptr, nullptr);
    on_error_.reset();
    return;
  }
  on_error_ = std::make_unique<ErrorCallback>(std::move(cb));
  gl.Enable(GL_DEBUG_OUTPUT);
  // Synchronous, so the callback runs on the thread that made the failing call and the context's
  // receiver cannot be replaced under a report.
  gl.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  gl.DebugMessageCallback(debug_message, on_error_.get());
}

std::optional<std::string> Context::reset_status() const {
  switch (gl_->GetGraphicsResetStatus()) {
    case GL_NO_ERROR: return std::nullopt;
    case GL_GUILTY_CONTEXT_RESET: return std::string("reset caused by this program's work");
    case GL_INNOCENT_CONTEXT_RESET: return std::string("reset caused by another program");
    default: return std::string();
  }
}

// ---- Textures ----

Texture::Texture(const Context& ctx, std::string_view label, std::uint32_t width, std::uint32_t height, Format format)
    : ctx_(&ctx), width_(std::max(width, 1u)), height_(std::max(height, 1u)), format_(format) {
  const Gl& gl = ctx.gl();
  gl.CreateTextures(GL_TEXTURE_2D, 1, &id_);
  gl.TextureStorage2D(id_, 1, info(format).internal, GLsizei(width_), GLsizei(height_));
  gl.ObjectLabel(GL_TEXTURE, id_, GLsizei(label.size()), label.data());
  clear();
}

Texture::~Texture() { reset(); }

Texture::Texture(Texture&& o) noexcept
    : ctx_(o.ctx_), id_(std::exchange(o.id_, 0)), width_(o.width_), height_(o.height_), format_(o.format_) {}

Texture& Texture::operator=(Texture&& o) noexcept {
  if (this != &o) {
    reset();
    ctx_ = o.ctx_;
    id_ = std::exchange(o.id_, 0);
    width_ = o.width_;
    height_ = o.height_;
    format_ = o.format_;
  }
  return *this;
}

void Texture::reset() {
  if (id_ && ctx_) ctx_->gl().DeleteTextures(1, &id_);
  id_ = 0;
}

void Texture::clear() {
  const FormatInfo fi = info(format_);
  const float zero[4] = {0, 0, 0, 0};
  ctx_->gl().ClearTexImage(id_, 0, fi.format, GL_FLOAT, zero);
}

void Texture::write(const geom::Rect& rect, std::span<const float> values) {
  if (rect.is_empty()) return;
  const FormatInfo fi = info(format_);
  if (values.size() < std::size_t(rect.area()) * fi.channels) return;
  const Gl& gl = ctx_->gl();
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.TextureSubImage2D(id_, 0, rect.x0, rect.y0, GLsizei(rect.width()), GLsizei(rect.height()), fi.format, GL_FLOAT,
                       values.data());
}

void Texture::write_texels(const geom::Rect& rect, std::span<const std::uint8_t> texels) {
  if (rect.is_empty()) return;
  const FormatInfo fi = info(format_);
  if (texels.size() < std::size_t(rect.area()) * fi.bytes) return;
  GLenum type = GL_FLOAT;
  if (format_ == Format::Rgba8 || format_ == Format::R8) type = GL_UNSIGNED_BYTE;
  else if (format_ == Format::Rgba16F || format_ == Format::R16F) type = GL_HALF_FLOAT;
  const Gl& gl = ctx_->gl();
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TextureSubImage2D(id_, 0, rect.x0, rect.y0, GLsizei(rect.width()), GLsizei(rect.height()), fi.format, type,
                       texels.data());
}

std::vector<float> Texture::read_rgba(const geom::Rect& rect) const {
  if (rect.is_empty()) return {};
  std::vector<float> out(std::size_t(rect.area()) * 4);
  const Gl& gl = ctx_->gl();
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.GetTextureSubImage(id_, 0, rect.x0, rect.y0, 0, GLsizei(rect.width()), GLsizei(rect.height()), 1, GL_RGBA,
                        GL_FLOAT, GLsizei(out.size() * sizeof(float)), out.data());
  return out;
}

// ---- Programs ----

namespace {

std::expected<GLuint, std::string> compile(const Gl& gl, GLenum stage, std::string_view source, std::string_view defines) {
  // The version line must come first; the defines choose the stage and the entry.
  const std::string head = "#version 450 core\n" + std::string(defines);
  const char* parts[] = {head.c_str(), source.data()};
  const GLint lengths[] = {GLint(head.size()), GLint(source.size())};
  const GLuint sh = gl.CreateShader(stage);
  gl.ShaderSource(sh, 2, parts, lengths);
  gl.CompileShader(sh);
  GLint ok = 0;
  gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (ok) return sh;
  GLint len = 0;
  gl.GetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
  std::string log(std::size_t(std::max(len, 1)), '\0');
  gl.GetShaderInfoLog(sh, GLsizei(log.size()), nullptr, log.data());
  gl.DeleteShader(sh);
  return std::unexpected(log);
}

}  // namespace

std::expected<Program, std::string> Program::build(const Context& ctx, std::string_view source, std::string_view entry) {
  const Gl& gl = ctx.gl();
  auto vs = compile(gl, GL_VERTEX_SHADER, source, "#define STAGE_VERTEX 1\n");
  if (!vs) return std::unexpected("vertex stage: " + vs.error());
  auto fs = compile(gl, GL_FRAGMENT_SHADER, source, "#define STAGE_FRAGMENT 1\n#define ENTRY_" + std::string(entry) + " 1\n");
  if (!fs) {
    gl.DeleteShader(*vs);
    return std::unexpected(std::string(entry) + ": " + fs.error());
  }
  Program p;
  p.ctx_ = &ctx;
  p.id_ = gl.CreateProgram();
  gl.AttachShader(p.id_, *vs);
  gl.AttachShader(p.id_, *fs);
  gl.LinkProgram(p.id_);
  gl.DeleteShader(*vs);
  gl.DeleteShader(*fs);
  GLint ok = 0;
  gl.GetProgramiv(p.id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    gl.GetProgramiv(p.id_, GL_INFO_LOG_LENGTH, &len);
    std::string log(std::size_t(std::max(len, 1)), '\0');
    gl.GetProgramInfoLog(p.id_, GLsizei(log.size()), nullptr, log.data());
    return std::unexpected(std::string(entry) + ": " + log);
  }
  const std::string label = "qv_compose_" + std::string(entry);
  gl.ObjectLabel(GL_PROGRAM, p.id_, GLsizei(label.size()), label.data());
  return p;
}

Program::~Program() {
  if (id_ && ctx_) ctx_->gl().DeleteProgram(id_);
}

Program::Program(Program&& o) noexcept : ctx_(o.ctx_), id_(std::exchange(o.id_, 0)) {}

Program& Program::operator=(Program&& o) noexcept {
  if (this != &o) {
    if (id_ && ctx_) ctx_->gl().DeleteProgram(id_);
    ctx_ = o.ctx_;
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

// ---- Uniforms ----

UniformBuffer::UniformBuffer(const Context& ctx, std::size_t slots) : ctx_(&ctx), slots_(std::max<std::size_t>(slots, 1)) {
  const Gl& gl = ctx.gl();
  gl.CreateBuffers(1, &id_);
  // Zero-filled, so a slot nobody wrote holds neutral values.
  std::vector<std::uint8_t> zeros(slots_ * SLOT_BYTES, 0);
  gl.NamedBufferData(id_, GLsizeiptr(zeros.size()), zeros.data(), GL_DYNAMIC_DRAW);
}

UniformBuffer::~UniformBuffer() {
  if (id_) ctx_->gl().DeleteBuffers(1, &id_);
}

void UniformBuffer::write(std::size_t slot, std::span<const std::uint8_t> bytes) {
  if (slot >= slots_) return;
  const std::size_t n = std::min(bytes.size(), SLOT_BYTES);
  ctx_->gl().NamedBufferSubData(id_, GLintptr(slot * SLOT_BYTES), GLsizeiptr(n), bytes.data());
}

// ---- Drawing ----

Renderer::Renderer(const Context& ctx) : ctx_(ctx) {
  const Gl& gl = ctx.gl();
  gl.CreateFramebuffers(1, &fbo_);
  gl.CreateVertexArrays(1, &vao_);
  dummy_ = Texture(ctx, "qv_compose_dummy", 1, 1, Format::Rgba8);
}

Renderer::~Renderer() {
  const Gl& gl = ctx_.gl();
  for (auto& [n, f] : fences_)
    if (f) gl.DeleteSync(static_cast<GLsync>(f));
  if (fbo_) gl.DeleteFramebuffers(1, &fbo_);
  if (vao_) gl.DeleteVertexArrays(1, &vao_);
}

void Renderer::draw(const Draw& d) {
  if (!d.program || !d.target || !d.uniforms) return;
  const Gl& gl = ctx_.gl();
  gl.NamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, d.target->id(), 0);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl.Viewport(0, 0, GLsizei(d.target->width()), GLsizei(d.target->height()));
  if (d.scissor) {
    const geom::Rect full{0, 0, std::int32_t(d.target->width()), std::int32_t(d.target->height())};
    const geom::Rect s = geom::Rect::intersect(*d.scissor, full);
    if (s.is_empty()) return;
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(s.x0, s.y0, GLsizei(s.width()), GLsizei(s.height()));
  } else {
    gl.Disable(GL_SCISSOR_TEST);
  }
  gl.UseProgram(d.program->id());
  gl.BindBufferRange(GL_UNIFORM_BUFFER, 0, d.uniforms->id(), GLintptr(d.chunk_slot * SLOT_BYTES), 16);
  gl.BindBufferRange(GL_UNIFORM_BUFFER, 1, d.uniforms->id(), GLintptr(d.op_slot * SLOT_BYTES), 176);
  for (GLuint unit = 0; unit < 8; ++unit) gl.BindTextureUnit(unit, d.textures[unit] ? d.textures[unit] : dummy_.id());
  gl.BindVertexArray(vao_);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::copy(const Texture& from, const Texture& to, const geom::Rect& rect) {
  const geom::Rect a{0, 0, std::int32_t(from.width()), std::int32_t(from.height())};
  const geom::Rect b{0, 0, std::int32_t(to.width()), std::int32_t(to.height())};
  const geom::Rect r = geom::Rect::intersect(geom::Rect::intersect(rect, a), b);
  if (r.is_empty()) return;
  ctx_.gl().CopyImageSubData(from.id(), GL_TEXTURE_2D, 0, r.x0, r.y0, 0, to.id(), GL_TEXTURE_2D, 0, r.x0, r.y0, 0,
                             GLsizei(r.width()), GLsizei(r.height()), 1);
}

void Renderer::copy_to(const Texture& from, const geom::Rect& rect, const Texture& to, std::int32_t x, std::int32_t y) {
  const geom::Rect a{0, 0, std::int32_t(from.width()), std::int32_t(from.height())};
  geom::Rect r = geom::Rect::intersect(rect, a);
  if (r.is_empty()) return;
  // The destination rectangle, clipped to the target, and the source cut down to match.
  const std::int64_t dx = std::int64_t(x) - rect.x0, dy = std::int64_t(y) - rect.y0;
  const std::int64_t tx0 = std::max<std::int64_t>(r.x0 + dx, 0), ty0 = std::max<std::int64_t>(r.y0 + dy, 0);
  const std::int64_t tx1 = std::min<std::int64_t>(r.x1 + dx, to.width()), ty1 = std::min<std::int64_t>(r.y1 + dy, to.height());
  if (tx0 >= tx1 || ty0 >= ty1) return;
  ctx_.gl().CopyImageSubData(from.id(), GL_TEXTURE_2D, 0, GLint(tx0 - dx), GLint(ty0 - dy), 0, to.id(), GL_TEXTURE_2D,
                             0, GLint(tx0), GLint(ty0), 0, GLsizei(tx1 - tx0), GLsizei(ty1 - ty0), 1);
}

void Renderer::clear(Texture& t) { t.clear(); }

void Renderer::finish() { ctx_.gl().Finish(); }

std::uint64_t Renderer::submit() {
  const Gl& gl = ctx_.gl();
  GLsync f = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.Flush();
  fences_.emplace_back(++submissions_, static_cast<void*>(f));
  return submissions_;
}

bool Renderer::wait(std::uint64_t n) {
  const Gl& gl = ctx_.gl();
  bool found = false;
  // Every fence up to n is done once n is; they are all released.
  while (!fences_.empty() && fences_.front().first <= n) {
    auto f = static_cast<GLsync>(fences_.front().second);
    if (fences_.front().first == n) {
      found = true;
      while (f && gl.ClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000ull) == GL_TIMEOUT_EXPIRED) {
      }
    }
    if (f) gl.DeleteSync(f);
    fences_.erase(fences_.begin());
  }
  return found;
}

}  // namespace gpu::device
