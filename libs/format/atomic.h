// Atomic file writing: the bytes go to a new temporary file beside the destination, are flushed to disk,
// take the destination's permissions and replace it by one rename, so the destination holds either its
// old content or the complete new one. The file-system steps go through AtomicFs, where tests inject
// faults.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "format/io_error.h"

namespace format::atomic {

using Progress = std::function<void(float)>;
using Result = std::expected<void, IoError>;

// The file-system operations of an atomic write.
class AtomicFs {
 public:
  virtual ~AtomicFs() = default;
  Result write_new(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return write_new_progress(path, bytes, [](float) {});
  }
  // Creates the file (failing with "file exists" when the path exists), writes, flushes, closes.
  virtual Result write_new_progress(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                    const Progress& progress) = 0;
  virtual Result rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual Result remove(const std::filesystem::path& path) = 0;
  virtual Result sync_dir(const std::filesystem::path& dir) = 0;
  // Gives `to` the permission bits of `from` (links followed).
  virtual Result copy_permissions(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Gives a temporary file that replaces nothing the permission bits a new file would get.
  virtual Result default_permissions(const std::filesystem::path& path) = 0;
};

// The real file system.
class RealFs : public AtomicFs {
 public:
  Result write_new_progress(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            const Progress& progress) override;
  Result rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Result remove(const std::filesystem::path& path) override;
  Result sync_dir(const std::filesystem::path& dir) override;
  Result copy_permissions(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Result default_permissions(const std::filesystem::path& path) override;
};

// ".{name}.{pid}-{n}.qvsave.tmp": the first 64 characters of the file name (invalid UTF-8 replaced),
// this process's id and a process-wide counter.
std::string temp_name(const std::filesystem::path& file_name);

// The flush of a written file to permanent storage.
Result sync_file(int fd);

Result atomic_write_with_progress(AtomicFs& fs, std::uint64_t retry_delay_ms, std::uint32_t rename_retries,
                                  const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                  const Progress& progress);
Result atomic_write_with(AtomicFs& fs, std::uint64_t retry_delay_ms, std::uint32_t rename_retries,
                         const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The form every caller uses: the real file system, one rename attempt.
Result atomic_write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The permission bits new files get in this process (0666 less the umask).
unsigned new_file_mode();

}  // namespace format::atomic
