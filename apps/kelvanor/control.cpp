#include "control.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <utility>

#include "base/utf8.h"

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTokenFileLimit = 4096;

std::optional<std::string> normalized_token(std::string_view s) {
  s = base::utf8::trim(s);
  if (s.size() != 64) return std::nullopt;
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    out += c;
  }
  return out;
}

std::expected<std::string, std::string> random_token() {
  unsigned char raw[32];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(fmt::format("no random numbers for a token: {}", std::strerror(errno)));
    got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (unsigned char b : raw) hex += fmt::format("{:02x}", b);
  return hex;
}

std::expected<ServerToken, std::string> token_from_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // A new file: created exclusively with owner-only permissions, so nobody else ever reads the token.
    auto tok = random_token();
    if (!tok) return std::unexpected(tok.error());
    int w = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w < 0) return std::unexpected(fmt::format("token file {}: {}", path.string(), std::strerror(errno)));
    std::string text = *tok + "\n";
    bool ok = ::write(w, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(w);
    if (!ok) return std::unexpected(fmt::format("token file {}: could not write the token", path.string()));
    return ServerToken{*tok, TokenSource::File, path};
  }
  if (fd < 0) return std::unexpected(fmt::format("token file {}: {}", path.string(), std::strerror(errno)));
  struct stat st {};
  std::string refusal;
  if (::fstat(fd, &st) != 0)
    refusal = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    refusal = "not a regular file";
  else if (st.st_uid != ::geteuid())
    refusal = "the file belongs to another user";
  else if ((st.st_mode & 077) != 0)
    refusal = "other users can read or change it (make it private with chmod 600)";
  else if (static_cast<std::uint64_t>(st.st_size) > kTokenFileLimit)
    refusal = "the file is too large for a token";
  std::string text;
  if (refusal.empty()) {
    char buf[kTokenFileLimit + 1];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    if (n < 0)
      refusal = std::strerror(errno);
    else
      text.assign(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!refusal.empty()) return std::unexpected(fmt::format("token file {}: {}", path.string(), refusal));
  auto tok = normalized_token(text);
  if (!tok) return std::unexpected(fmt::format("token file {}: expected 64 hexadecimal digits", path.string()));
  return ServerToken{*tok, TokenSource::File, path};
}

std::expected<std::pair<std::optional<fs::path>, int>, std::string> open_root(const char* what,
                                                                               const std::optional<std::string>& p) {
  if (!p) return std::pair{std::optional<fs::path>{}, -1};
  int fd = ::open(p->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("{} {}: {}", what, *p, std::strerror(errno)));
  std::error_code ec;
  fs::path canon = fs::canonical(*p, ec);
  return std::pair{std::optional<fs::path>(ec ? fs::path(*p) : canon), fd};
}

}  // namespace

std::expected<ServerToken, std::string> server_token(const CommandLine& cl, const EnvReader& env) {
  std::optional<std::string> supplied = cl.control_token ? cl.control_token : env("KELVANOR_CONTROL_TOKEN");
  if (supplied) {
    auto tok = normalized_token(*supplied);
    if (!tok) return std::unexpected(std::string("the control token must be 64 hexadecimal digits"));
    return ServerToken{*tok, TokenSource::Supplied, {}};
  }
  std::optional<std::string> file = cl.control_token_file ? cl.control_token_file : env("KELVANOR_CONTROL_TOKEN_FILE");
  if (file) return token_from_file(*file);
  auto tok = random_token();
  if (!tok) return std::unexpected(tok.error());
  return ServerToken{*tok, TokenSource::Generated, {}};
}

std::expected<AuthorizedWorkspace, std::string> AuthorizedWorkspace::make(const std::optional<std::string>& read_root,
                                                                         const std::optional<std::string>& write_root) {
  AuthorizedWorkspace w;
  auto r = open_root("read root", read_root);
  if (!r) return std::unexpected(r.error());
  w.read_root_ = r->first;
  w.read_fd_ = r->second;
  auto wr = open_root("write root", write_root);
  if (!wr) return std::unexpected(wr.error());
  w.write_root_ = wr->first;
  w.write_fd_ = wr->second;
  return w;
}

AuthorizedWorkspace::AuthorizedWorkspace(AuthorizedWorkspace&& o) noexcept
    : read_root_(std::move(o.read_root_)),
      write_root_(std::move(o.write_root_)),
      read_fd_(std::exchange(o.read_fd_, -1)),
      write_fd_(std::exchange(o.write_fd_, -1)) {}

AuthorizedWorkspace& AuthorizedWorkspace::operator=(AuthorizedWorkspace&& o) noexcept {
  if (this != &o) {
    this->~AuthorizedWorkspace();
    new (this) AuthorizedWorkspace(std::move(o));
  }
  return *this;
}

AuthorizedWorkspace::~AuthorizedWorkspace() {
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

}  // namespace kelvanor
