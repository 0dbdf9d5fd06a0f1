// The finite-number check run over a whole manifest before it is written (and over a loaded one):
// JSON has no spelling for NaN or infinity, so the first such number is refused with the dotted path by
// which it is reached from the top of the manifest, such as `document.layers[0].opacity`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "format/error.h"
#include "format/manifest.h"

namespace format::finite {

struct Error {
  enum Kind : std::uint8_t { NonFinite, Message };
  Kind kind = NonFinite;
  // NonFinite: the path of the number, without leading "."; Message: the text of a value's own failure.
  std::string text;
  friend bool operator==(const Error&, const Error&) = default;
};

// Walks the manifest in the writer's order, omissions included, and stops at the first NaN or
// infinite number. Only reads.
std::expected<void, Error> check(const manifest::Manifest& m);

// As a save reports it: NonFinite becomes the non-finite-value error holding the path, Message the
// unsupported-feature error "manifest: " followed by the message.
FormatError to_format_error(const Error& e);

// As a load reports it: a stored non-finite number makes the file corrupt, naming the path.
FormatError corrupt_on_load(const Error& e);

}  // namespace format::finite
