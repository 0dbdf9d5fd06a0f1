#include "clipboard.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_dialog.h"

namespace kelvanor::clipboard {

std::expected<ui::RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return std::unexpected(std::string("not a readable PNG image: ") + img.message);
  if (img.width == 0 || img.height == 0 || static_cast<std::uint64_t>(img.width) * img.height > kMaxPixels) {
    png_image_free(&img);
    return std::unexpected(std::string("the clipboard image is larger than 64 megapixels"));
  }
  img.format = PNG_FORMAT_RGBA;
  ui::RgbaImage out;
  out.width = img.width;
  out.height = img.height;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return std::unexpected("not a readable PNG image: " + why);
  }
  return out;
}

std::vector<std::string> paths_of_uri_list(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    while (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty() && line.front() != '#')
      if (auto p = services::path_from_file_uri(line)) out.push_back(*p);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::optional<ui::RgbaImage> image_from_files(const std::vector<std::string>& paths) {
  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const auto& p : paths) {
    int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 8 &&
              static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes;
    std::vector<std::uint8_t> bytes;
    if (ok) {
      bytes.resize(static_cast<std::size_t>(st.st_size));
      std::size_t got = 0;
      while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      bytes.resize(got);
    }
    ::close(fd);
    if (!ok || bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0) continue;
    if (auto img = decode_png(bytes)) return std::move(*img);
  }
  return std::nullopt;
}

}  // namespace kelvanor::clipboard
