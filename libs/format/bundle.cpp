#include "format/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/utf8.h"
#include "format/atomic.h"

namespace format::store {

namespace fs = std::filesystem;

namespace {

FormatError errno_error(int e) { return FormatError::io_error(std::error_code(e, std::generic_category())); }

FormatError invalid_data(std::string m) {
  return FormatError::io_error(std::make_error_code(std::errc::bad_message), std::move(m));
}

bool same_components(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

}  // namespace

bool is_store_file_name(std::string_view n) {
  return n.size() == 68 && n.ends_with(".zst") &&
         std::all_of(n.begin(), n.begin() + 64, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

FormatError unsafe_bundle_entry(const fs::path& p) {
  return invalid_data("refusing directory bundle save: " + p.string() + " is a symlink or not a regular file");
}

FormatError unsafe_bundle_dir(const fs::path& p) {
  return invalid_data("refusing directory bundle save: " + p.string() + " is a symlink or not a directory");
}

FileSignature signature_of(const struct ::stat& st) {
  FileSignature s;
  s.inode = st.st_ino;
  s.device = std::int64_t(std::int32_t(st.st_dev));
  s.ctime_sec = st.st_ctim.tv_sec;
  s.ctime_nsec = st.st_ctim.tv_nsec;
  s.size = std::uint64_t(st.st_size);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = st.st_mtim.tv_nsec;
  return s;
}

std::expected<std::optional<FileSignature>, FormatError> path_signature(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<FileSignature>{};
    return std::unexpected(errno_error(errno));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(unsafe_bundle_entry(path));
  return std::optional<FileSignature>(signature_of(st));
}

std::expected<void, FormatError> validate_bundle_file(const fs::path& root, const fs::path& target) {
  const fs::path name = target.filename();
  const fs::path parent = target.parent_path();
  if (name.empty() || name == "." || name == ".." || parent.empty()) return std::unexpected(unsafe_bundle_entry(target));
  if (!same_components(parent, root) && !same_components(parent, root / "tiles") &&
      !same_components(parent, root / "blobs") && !same_components(parent, root / "composite"))
    return std::unexpected(unsafe_bundle_entry(target));
  struct stat st {};
  if (::lstat(parent.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::unexpected(errno_error(errno));
  } else if (!S_ISDIR(st.st_mode)) {
    return std::unexpected(unsafe_bundle_dir(parent));
  }
  std::error_code ec;
  const fs::path canon = fs::canonical(parent, ec);
  if (ec) return std::unexpected(FormatError::io_error(ec));
  if (canon != parent) return std::unexpected(unsafe_bundle_entry(parent));
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::unexpected(errno_error(errno));
  } else if (!S_ISREG(st.st_mode)) {
    return std::unexpected(unsafe_bundle_entry(target));
  }
  return {};
}

std::expected<void, FormatError> write_bundle_file(const fs::path& root, const fs::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  if (auto v = validate_bundle_file(root, target); !v) return v;
  const fs::path name = target.filename();
  const fs::path parent = target.parent_path();
  if (name.empty() || parent.empty()) return std::unexpected(unsafe_bundle_entry(target));

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = parent / atomic::temp_name(name);
    // Owner-only until it takes the target's permissions.
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return std::unexpected(errno_error(errno));
  }
  if (fd < 0)
    return std::unexpected(FormatError::io_error(std::make_error_code(std::errc::file_exists),
                                                 "could not create a temporary file beside " + target.string()));

  auto steps = [&]() -> std::expected<void, FormatError> {
    std::error_code ec;
    const fs::path canon = fs::canonical(temp, ec);
    if (ec) return std::unexpected(FormatError::io_error(ec));
    if (canon != temp) return std::unexpected(unsafe_bundle_entry(temp));
    if (auto v = validate_bundle_file(root, target); !v) return v;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1u << 30));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_error(errno));
      }
      if (n == 0) return std::unexpected(FormatError::io_error(std::make_error_code(std::errc::io_error),
                                                               "failed to write whole buffer"));
      done += std::size_t(n);
    }
    if (auto s = atomic::sync_file(fd); !s) return std::unexpected(s.error().format());
    const int c = ::close(fd);
    fd = -1;
    if (c != 0 && errno != EINTR) return std::unexpected(errno_error(errno));
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
      (void)::chmod(temp.c_str(), st.st_mode & 07777);
    else
      (void)::chmod(temp.c_str(), atomic::new_file_mode());
    if (auto v = validate_bundle_file(root, target); !v) return v;
    if (::rename(temp.c_str(), target.c_str()) != 0) return std::unexpected(errno_error(errno));
    const int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      (void)atomic::sync_file(dfd);
      ::close(dfd);
    }
    return {};
  };
  auto r = steps();
  if (fd >= 0) ::close(fd);
  if (!r && validate_bundle_file(root, temp)) ::unlink(temp.c_str());
  return r;
}

BundleGc::BundleGc(BundleGc&& o) noexcept
    : root(std::exchange(o.root, -1)),
      tiles(std::exchange(o.tiles, -1)),
      blobs(std::exchange(o.blobs, -1)),
      composite(std::exchange(o.composite, -1)) {}

BundleGc::~BundleGc() {
  for (int fd : {root, tiles, blobs, composite})
    if (fd >= 0) ::close(fd);
}

std::expected<BundleGc, FormatError> BundleGc::open(const fs::path& root) {
  constexpr int FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  BundleGc g;
  g.root = ::open(root.c_str(), FLAGS);
  if (g.root < 0) return std::unexpected(errno_error(errno));
  int* subs[] = {&g.tiles, &g.blobs, &g.composite};
  const char* names[] = {"tiles", "blobs", "composite"};
  for (int i = 0; i < 3; ++i) {
    *subs[i] = ::openat(g.root, names[i], FLAGS);
    if (*subs[i] < 0) return std::unexpected(errno_error(errno));
  }
  return g;
}

std::expected<void, FormatError> remove_bundle_file(const fs::path& root, const fs::path& target,
                                                    const BundleGc& h) {
  if (auto v = validate_bundle_file(root, target); !v) return v;
  const fs::path rel = target.lexically_relative(root);
  const std::string r = rel.generic_string();
  if (rel.empty() || !base::utf8::valid(std::span(reinterpret_cast<const std::uint8_t*>(r.data()), r.size())))
    return std::unexpected(unsafe_bundle_entry(target));
  int dir = -1;
  std::string name;
  if (r == "thumb.png") {
    dir = h.root, name = "thumb.png";
  } else if (r == "composite/preview.png") {
    dir = h.composite, name = "preview.png";
  } else if ((r.starts_with("tiles/") || r.starts_with("blobs/")) && is_store_file_name(std::string_view(r).substr(6))) {
    dir = r[0] == 't' ? h.tiles : h.blobs;
    name = r.substr(6);
  } else {
    return std::unexpected(FormatError::unsupported("invalid bundle cleanup target: " + r));
  }
  if (::unlinkat(dir, name.c_str(), 0) != 0) return std::unexpected(errno_error(errno));
  return {};
}

}  // namespace format::store
