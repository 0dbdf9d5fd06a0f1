#include "services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "app_dirs.h"
#include "base/utf8.h"
#include "crash_guard.h"
#include "format/atomic.h"
#include "format/preview.h"
#include "format/source.h"
#include "format/writer.h"

extern char** environ;

namespace kelvanor::services {

namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string lossy(std::string_view s) {
  return base::utf8::lossy({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// The job keeps the largest fraction it was given, so late smaller reports never move it back.
float encode_fraction(float e) { return 0.85f * e; }
float write_fraction(float w) { return 0.85f + 0.13999999f * w; }

}  // namespace

std::optional<fs::path> prefs_file_in(const std::optional<fs::path>& data_dir) {
  if (!data_dir) return std::nullopt;
  return *data_dir / "preferences.json";
}

std::optional<fs::path> prefs_file() { return prefs_file_in(app_dirs::current().path); }

ui::Outcome write_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  format::atomic::RealFs fs;
  auto r = format::atomic::atomic_write_with_progress(fs, 0, 0, path, bytes, [](float) {});
  if (!r) return std::unexpected(r.error().text());
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> encode_for_path(const doc::Document& d, const std::string& path) {
  std::string ext = suggested_extension(path);
  if (!format::is_native_extension(ext))
    return std::unexpected(fmt::format("saving as {} is not available yet; save as .quelphoto",
                                       ext.empty() ? std::string("a file without an extension") : "." + ext));
  auto bytes = format::save_to_bytes(d, format::SaveOptions{});
  if (!bytes) return std::unexpected(bytes.error().text());
  return std::move(*bytes);
}

std::expected<std::vector<std::string>, std::string> save_file(const doc::Document& d, const std::string& path,
                                                               const ui::ExportSettings&,
                                                               const ui::jobs_ui::SaveCtl& ctl) {
  ctl.ctx.progress(0, "Encoding");
  auto encoded = crash_guard::guarded("Save", [&]() -> std::expected<std::vector<std::uint8_t>, std::string> {
    if (ctl.stop()) return std::unexpected(std::string("cancelled"));
    auto r = encode_for_path(d, path);
    if (r) ctl.ctx.progress(encode_fraction(1.0f));
    return r;
  });
  if (!encoded) return std::unexpected(encoded.error());
  if (ctl.stop()) return std::unexpected(std::string("cancelled"));
  // From here on a cancel no longer stops the save: exactly one of the two exchanges wins.
  if (!ctl.state->begin_writing()) return std::unexpected(std::string("cancelled"));
  ctl.ctx.progress(0.85f, "Writing");
  format::atomic::RealFs fs;
  auto w = format::atomic::atomic_write_with_progress(fs, 0, 0, path, *encoded,
                                                      [&](float f) { ctl.ctx.progress(write_fraction(f)); });
  if (!w) return std::unexpected(w.error().text());
  ctl.ctx.progress(1.0f);
  return std::vector<std::string>{};
}

std::optional<std::string> read_prefs(const std::optional<fs::path>& data_dir) {
  auto p = prefs_file_in(data_dir);
  if (!p) return std::nullopt;
  int fd = ::open(p->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[65536];
  // The preferences file is small; a bound keeps a damaged or hostile one from filling memory.
  constexpr std::size_t kLimit = 64 << 20;
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > kLimit) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!base::utf8::valid({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) return std::nullopt;
  return text;
}

ui::Outcome write_prefs(const std::optional<fs::path>& data_dir, const std::string& text) {
  auto p = prefs_file_in(data_dir);
  if (!p) return std::unexpected(std::string("no config directory"));
  return write_atomic(p->string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

ui::Outcome append_text(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(e)));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

void platform_beep() {
  (void)!::write(STDOUT_FILENO, "\a", 1);
}

std::expected<void, std::string> check_url(std::string_view url) {
  if (url.empty() || url.front() == '-') return std::unexpected(std::string("not a web address or file"));
  std::size_t colon = url.find(':');
  std::string scheme = colon == std::string_view::npos ? std::string() : lower_ascii(std::string(url.substr(0, colon)));
  for (const char* ok : {"http", "https", "mailto", "file"})
    if (scheme == ok) {
      if (url.find('\0') != std::string_view::npos) break;
      return {};
    }
  return std::unexpected(fmt::format("cannot open `{}`: only http, https, mailto and file addresses are opened",
                                     lossy(url.substr(0, 200))));
}

ui::Outcome open_url(const std::string& url) {
  if (auto ok = check_url(url); !ok) return std::unexpected(ok.error());
  std::string prog = "xdg-open";
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int r = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (r != 0) return std::unexpected(fmt::format("couldn't start xdg-open: {}", std::strerror(r)));
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return {};
  if (WIFEXITED(st)) return std::unexpected(fmt::format("xdg-open failed (exit status: {})", WEXITSTATUS(st)));
  return std::unexpected(std::string("xdg-open failed (killed by a signal)"));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                const std::vector<std::uint8_t>& rgba) {
  if (static_cast<std::uint64_t>(width) * height * 4 != rgba.size())
    return std::unexpected(fmt::format("the image data does not match {} x {} pixels", width, height));
  format::PreviewImage img{width, height, rgba};
  auto png = format::store::png(img);
  if (!png) return std::unexpected(png.error().text());
  return std::move(*png);
}

std::vector<std::string> open_filter_extensions(std::span<const std::string_view> extensions) {
  return {extensions.begin(), extensions.end()};
}

std::vector<Filter> open_filters(const std::optional<std::vector<std::string>>& extensions) {
  if (extensions) return {Filter{"Supported Files", *extensions}};
  static constexpr std::string_view all[] = {
      "quelphoto", "kelv", "pdn", "ora", "kra", "krz", "psd", "psb", "psdt", "png", "jpg", "jpeg", "tif", "tiff",
      "webp", "gif", "bmp", "tga", "ico", "qoi", "exr", "hdr", "pbm", "pgm", "ppm", "pam", "pfm", "pcx", "dds",
      "xpm", "fits", "fit", "fts", "dpx", "heic", "heif", "hif", "dng", "cr2", "cr3", "nef", "nrw", "arw", "pef",
      "orf", "rw2", "raf", "abr", "grd", "svg", "svgz", "aco", "ase", "kys", "af", "afdesign", "afphoto", "afpub"};
  return {Filter{"All Formats", open_filter_extensions(all)},
          Filter{"Razo Квелмо", {"quelphoto", "kelv"}},
          Filter{"OpenRaster", {"ora"}},
          Filter{"Krita", {"kra", "krz"}},
          Filter{"SVG", {"svg", "svgz"}},
          Filter{"Paint.NET", {"pdn"}}};
}

std::string suggested_extension(const fs::path& path) {
  fs::path name = path.filename();
  std::string n = name.string();
  if (n.empty() || n == "." || n == "..") return {};
  std::size_t dot = n.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lower_ascii(lossy(n.substr(dot + 1)));
}

std::vector<Filter> save_filters(std::string_view ext) {
  if (ext == "aco") return {Filter{"Color Swatches", {"aco"}}};
  if (ext == "ase") return {Filter{"Swatch Exchange", {"ase"}}};
  std::vector<Filter> list = {
      {"Razo Квелмо", {"quelphoto"}}, {"PSD Document", {"psd", "psb"}}, {"OpenRaster", {"ora"}}, {"PNG", {"png"}},
      {"JPEG", {"jpg"}},              {"WebP", {"webp"}},               {"TIFF", {"tif"}},        {"Targa", {"tga"}},
      {"BMP", {"bmp"}},               {"GIF", {"gif"}},                 {"ICO", {"ico"}},         {"OpenEXR", {"exr"}},
      {"FITS", {"fits", "fit"}},      {"DPX", {"dpx"}}};
  if (ext.empty()) return list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto& exts = list[i].extensions;
    if (std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
    Filter f = list[i];
    f.extensions.erase(std::remove(f.extensions.begin(), f.extensions.end(), ext), f.extensions.end());
    f.extensions.insert(f.extensions.begin(), std::string(ext));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.insert(list.begin(), std::move(f));
    return list;
  }
  std::string upper(ext);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  list.insert(list.begin(), Filter{format::is_native_extension(ext) ? std::string("Razo Квелмо") : upper, {std::string(ext)}});
  return list;
}

}  // namespace kelvanor::services
