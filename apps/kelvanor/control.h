// The automation control set-up of a run with a control port: the token clients must present and the
// folders automation may read and write.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "cmdline.h"

namespace kelvanor {

// Where the server token came from, which decides what start-up may tell the user about it.
enum class TokenSource { Supplied, File, Generated };

struct ServerToken {
  std::string token;  // 64 lower-case hexadecimal digits; never printed or logged
  TokenSource source = TokenSource::Generated;
  std::filesystem::path file;  // with TokenSource::File
};

// The token of a run: the command line's token or else KELVANOR_CONTROL_TOKEN; else the token file of the
// command line or else KELVANOR_CONTROL_TOKEN_FILE, read when it exists and created (owner-only) with a
// new token when it does not; else a new random token. A token file must be a regular file of the user's
// own that nobody else can read or write.
std::expected<ServerToken, std::string> server_token(const CommandLine& cl, const EnvReader& env);

// The folders automation may touch, each an existing folder held open for the run.
class AuthorizedWorkspace {
 public:
  static std::expected<AuthorizedWorkspace, std::string> make(const std::optional<std::string>& read_root,
                                                             const std::optional<std::string>& write_root);
  AuthorizedWorkspace(AuthorizedWorkspace&&) noexcept;
  AuthorizedWorkspace& operator=(AuthorizedWorkspace&&) noexcept;
  AuthorizedWorkspace(const AuthorizedWorkspace&) = delete;
  ~AuthorizedWorkspace();

  const std::optional<std::filesystem::path>& read_root() const { return read_root_; }
  const std::optional<std::filesystem::path>& write_root() const { return write_root_; }

 private:
  AuthorizedWorkspace() = default;
  std::optional<std::filesystem::path> read_root_, write_root_;
  int read_fd_ = -1, write_fd_ = -1;
};

struct ControlSetup {
  std::string token;
  std::uint16_t port = 0;
  AuthorizedWorkspace workspace;
};

}  // namespace kelvanor
