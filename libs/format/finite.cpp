#include "format/finite.h"

#include "base/json_form.h"

namespace format::finite {

std::expected<void, Error> check(const manifest::Manifest& m) {
  if (auto path = base::json::first_non_finite(m)) return std::unexpected(Error{Error::NonFinite, *path});
  return {};
}

FormatError to_format_error(const Error& e) {
  if (e.kind == Error::NonFinite) return FormatError::non_finite(e.text);
  return FormatError::unsupported("manifest: " + e.text);
}

FormatError corrupt_on_load(const Error& e) {
  if (e.kind == Error::NonFinite)
    return FormatError::corrupt("`" + manifest::clip_echo(e.text, 4 * manifest::MAX_ECHO) + "` is NaN or infinite");
  return FormatError::corrupt("manifest: " + e.text);
}

}  // namespace format::finite
