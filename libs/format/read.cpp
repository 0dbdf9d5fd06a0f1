#include "format/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace format::read {

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1000.0;
  std::size_t u = 0;
  while (v >= 1000.0 && u + 1 < std::size(units)) {
    v /= 1000.0;
    ++u;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %s", v, units[u]);
  return buf;
}

std::expected<std::vector<std::uint8_t>, IoError> buffer_for(std::uint64_t len) {
  std::vector<std::uint8_t> v;
  if (len == 0) return v;
  try {
    if (len > v.max_size()) throw std::length_error("too large");
    v.reserve(static_cast<std::size_t>(len));
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::of(std::errc::not_enough_memory,
                                       "not enough memory to read the whole file (" + size_text(len) + ")"));
  } catch (const std::length_error&) {
    return std::unexpected(IoError::of(std::errc::not_enough_memory,
                                       "not enough memory to read the whole file (" + size_text(len) + ")"));
  }
  return v;
}

std::expected<std::vector<std::uint8_t>, IoError> read_file_with(const std::filesystem::path& path,
                                                                 std::size_t chunk) {
  if (chunk == 0) chunk = 1;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  const std::uint64_t stated = ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
  auto buf = buffer_for(stated);
  if (!buf) return std::unexpected(buf.error());
  std::vector<std::uint8_t> out = std::move(*buf);

  // Passes read into the reserved room; past it (a file that grew, or one whose length is unknown) a
  // small probe tells the end from more data, and the buffer grows only then.
  std::vector<std::uint8_t> probe;
  for (;;) {
    std::uint8_t* dst;
    std::size_t want;
    const std::size_t room = out.capacity() - out.size();
    const std::size_t before = out.size();
    if (room > 0) {
      want = std::min(room, chunk);
      out.resize(before + want);
      dst = out.data() + before;
    } else {
      probe.resize(std::min<std::size_t>(chunk, 65536));
      want = probe.size();
      dst = probe.data();
    }
    ssize_t n;
    do {
      n = ::read(fd, dst, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::unexpected(IoError::from_errno(errno));
    if (room > 0) {
      out.resize(before + std::size_t(n));
    } else {
      out.insert(out.end(), probe.begin(), probe.begin() + n);
    }
    if (n == 0) return out;
  }
}

}  // namespace format::read
