#include "format/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>

#include "format/read.h"

namespace format {

bool is_kelv(std::span<const std::uint8_t> b) {
  if (b.size() < 4 || !(b[0] == 0x50 && b[1] == 0x4B && b[2] == 0x03 && b[3] == 0x04)) return false;
  static constexpr std::string_view MANIFEST = "manifest.json";
  if (b.size() >= 30 && (b[26] | b[27] << 8) == 13 && b.size() >= 43 &&
      std::equal(MANIFEST.begin(), MANIFEST.end(), b.begin() + 30))
    return true;
  auto r = zip::ZipReader::open(b);
  return r && r->find(MANIFEST) != nullptr;
}

bool is_native_extension(std::string_view ext) {
  auto eq = [&](std::string_view want) {
    return ext.size() == want.size() && std::equal(ext.begin(), ext.end(), want.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  return eq("kelv") || eq("quelphoto");
}

namespace store {

std::expected<std::vector<std::uint8_t>, FormatError> ZipSource::get(std::string_view name, std::uint64_t limit) {
  const zip::Entry* e = reader_.find(name);
  if (!e) return std::unexpected(FormatError::corrupt("missing `" + std::string(name) + "`"));
  return reader_.read(*e, limit);
}

namespace {

bool plain_component(std::string_view c) { return !c.empty() && c != "." && c != ".."; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, FormatError> DirSource::get(std::string_view name, std::uint64_t limit) {
  const std::string shown(name);
  auto missing = [&] { return std::unexpected(FormatError::corrupt("missing `" + shown + "`")); };
  auto not_regular = [&] { return std::unexpected(FormatError::corrupt("`" + shown + "` is not a regular file")); };

  // The name is walked component by component from the bundle folder, never as a path of its own.
  std::vector<std::string> parts;
  for (std::size_t i = 0;;) {
    const std::size_t j = name.find('/', i);
    const std::string_view c = name.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (!plain_component(c) || c.find('\0') != std::string_view::npos) return missing();
    parts.emplace_back(c);
    if (j == std::string_view::npos) break;
    i = j + 1;
  }

  Fd dir;
  dir.fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir.fd < 0) return missing();
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    Fd sub;
    sub.fd = ::openat(dir.fd, parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub.fd < 0) return errno == ENOTDIR || errno == ELOOP ? not_regular() : missing();
    std::swap(dir.fd, sub.fd);
  }
  struct stat st {};
  if (::fstatat(dir.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return missing();
  if (!S_ISREG(st.st_mode)) return not_regular();
  Fd file;
  file.fd = ::openat(dir.fd, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) return missing();
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return not_regular();

  const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  auto buf = read::buffer_for(std::min<std::uint64_t>(cap, std::uint64_t(st.st_size)));
  if (!buf) return std::unexpected(buf.error().format());
  std::vector<std::uint8_t> out = std::move(*buf);
  for (;;) {
    if (out.size() >= cap) break;
    const std::size_t before = out.size();
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>({cap - before, read::CHUNK, out.capacity() > before ? out.capacity() - before : 65536}));
    out.resize(before + want);
    ssize_t n;
    do {
      n = ::read(file.fd, out.data() + before, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      const int e = errno;
      return std::unexpected(FormatError::io_error(std::error_code(e, std::generic_category())));
    }
    out.resize(before + std::size_t(n));
    if (n == 0) break;
  }
  if (out.size() > limit)
    return std::unexpected(FormatError::limit_exceeded("`" + shown + "` exceeds " + std::to_string(limit) + " bytes"));
  return out;
}

}  // namespace store

}  // namespace format
