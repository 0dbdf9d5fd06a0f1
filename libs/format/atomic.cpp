#include "format/atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include "base/utf8.h"

namespace format::atomic {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_counter{0};

constexpr const char* KEPT = "the original file was not changed";

IoError errno_error() { return IoError::from_errno(errno); }

bool is(const IoError& e, std::errc c) { return e.code == std::make_error_code(c); }

}  // namespace

unsigned new_file_mode() {
  // The umask is read from the kernel's status file: setting it to read it back would race with other
  // threads creating files.
  static const unsigned mask = [] {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Umask:", 0) == 0) {
        try {
          return unsigned(std::stoul(line.substr(6), nullptr, 8)) & 0777u;
        } catch (...) {
          break;
        }
      }
    }
    return 022u;
  }();
  return 0666u & ~mask;
}

std::string temp_name(const fs::path& file_name) {
  const std::string& raw = file_name.native();
  const std::string name = base::utf8::lossy(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
  // The first 64 Unicode scalar values, not bytes.
  std::size_t cut = 0;
  for (int n = 0; n < 64 && cut < name.size(); ++n) cut += base::utf8::step(name, cut).len;
  return "." + name.substr(0, cut) + "." + std::to_string(std::uint32_t(::getpid())) + "-" +
         std::to_string(g_counter.fetch_add(1, std::memory_order_relaxed)) + ".qvsave.tmp";
}

Result sync_file(int fd) {
  // The platform's full flush is fsync here.
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(errno_error());
  return {};
}

Result RealFs::write_new_progress(const fs::path& path, std::span<const std::uint8_t> bytes,
                                  const Progress& progress) {
  // Owner-only until the rename step gives the file its final permissions, so no other user can read
  // the new content through the temporary name.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno_error());
  auto fail = [&](IoError e) -> Result {
    ::close(fd);
    return std::unexpected(std::move(e));
  };
  constexpr std::size_t PIECE = 8388608;
  constexpr std::size_t MAX_CALL = 2147483647;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t piece_end = std::min(bytes.size(), done + PIECE);
    while (done < piece_end) {
      const std::size_t want = std::min(piece_end - done, MAX_CALL);
      const ssize_t n = ::write(fd, bytes.data() + done, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno_error());
      }
      if (n == 0) return fail(IoError::of(std::errc::io_error, "failed to write whole buffer"));
      done += std::size_t(n);
    }
    progress(static_cast<float>(double(done) / double(std::max<std::size_t>(bytes.size(), 1))));
  }
  if (auto s = sync_file(fd); !s) return fail(s.error());
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(errno_error());
  return {};
}

Result RealFs::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_error());
  return {};
}

Result RealFs::remove(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(errno_error());
  return {};
}

Result RealFs::sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error());
  auto r = sync_file(fd);
  ::close(fd);
  return r;
}

Result RealFs::copy_permissions(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return std::unexpected(errno_error());
  if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return std::unexpected(errno_error());
  return {};
}

Result RealFs::default_permissions(const fs::path& path) {
  if (::chmod(path.c_str(), new_file_mode()) != 0) return std::unexpected(errno_error());
  return {};
}

Result atomic_write_with_progress(AtomicFs& afs, std::uint64_t retry_delay_ms, std::uint32_t rename_retries,
                                  const fs::path& path, std::span<const std::uint8_t> bytes,
                                  const Progress& progress) {
  const std::string shown = path.string();
  // 1. A symbolic link is written through: its target is replaced and the link stays.
  fs::path dest = path;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    const fs::path target = fs::canonical(path, ec);
    if (!ec) dest = target;
  }
  // 2.
  const fs::path name = dest.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(IoError::of(std::errc::invalid_argument, shown + ": not a file path"));
  // 3.
  fs::path folder = dest.parent_path();
  if (folder.empty()) folder = ".";
  fs::create_directories(folder, ec);
  if (ec)
    return std::unexpected(
        IoError{ec, "cannot create the folder " + folder.string() + ": " + ec.message()});
  // 4.
  fs::path temp;
  bool created = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = folder / temp_name(name);
    auto w = afs.write_new_progress(temp, bytes, progress);
    if (w) {
      created = true;
      break;
    }
    if (is(w.error(), std::errc::file_exists)) continue;
    (void)afs.remove(temp);
    const IoError& e = w.error();
    std::string msg;
    if (is(e, std::errc::permission_denied) || is(e, std::errc::read_only_file_system))
      msg = "cannot save " + shown + ": the folder " + folder.string() + " is not writable (" + e.text() + "); " + KEPT;
    else if (is(e, std::errc::no_space_on_device))
      msg = "cannot save " + shown + ": the disk is full (" + e.text() + "); " + KEPT;
    else
      msg = "cannot save " + shown + ": " + e.text() + "; " + KEPT;
    return std::unexpected(IoError{e.code, std::move(msg)});
  }
  if (!created)
    return std::unexpected(IoError::of(std::errc::file_exists, folder.string() + ": could not create a temporary file"));
  // 5. An existing destination lends its permissions; a new one gets what a new file would have.
  struct stat st {};
  if (::stat(dest.c_str(), &st) == 0)
    (void)afs.copy_permissions(dest, temp);
  else
    (void)afs.default_permissions(temp);
  // 6.
  std::uint64_t delay = retry_delay_ms;
  for (;;) {
    auto r = afs.rename(temp, dest);
    if (r) break;
    if (is(r.error(), std::errc::permission_denied) && rename_retries > 0) {
      if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      delay = delay > std::numeric_limits<std::uint64_t>::max() / 2 ? std::numeric_limits<std::uint64_t>::max()
                                                                     : delay * 2;
      --rename_retries;
      continue;
    }
    (void)afs.remove(temp);
    const IoError& e = r.error();
    std::string msg;
    if (is(e, std::errc::cross_device_link) || e.code.value() == 18)
      msg = "cannot save " + shown + ": the temporary file is on a different volume than the destination (" + e.text() +
            "); " + KEPT;
    else if (is(e, std::errc::permission_denied))
      msg = "cannot save " + shown + ": the file is locked or read-only (" + e.text() + "); " + KEPT;
    else
      msg = "cannot save " + shown + ": " + e.text() + "; " + KEPT;
    return std::unexpected(IoError{e.code, std::move(msg)});
  }
  // 7.
  (void)afs.sync_dir(folder);
  return {};
}

Result atomic_write_with(AtomicFs& afs, std::uint64_t retry_delay_ms, std::uint32_t rename_retries,
                         const fs::path& path, std::span<const std::uint8_t> bytes) {
  return atomic_write_with_progress(afs, retry_delay_ms, rename_retries, path, bytes, [](float) {});
}

Result atomic_write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  RealFs real;
  return atomic_write_with(real, 0, 0, path, bytes);
}

}  // namespace format::atomic
