// The one error of the native document format: the container, the blob store, the writer, the loader,
// autosave and recovery all return it, and its texts are what a failed native save or open shows.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <system_error>
#include <variant>

#include "base/json.h"

namespace format {

struct FormatError {
  enum Kind : std::uint8_t { Corrupt, Unsupported, NewerVersion, LimitExceeded, NonFinite, Io, Json };

  Kind kind = Corrupt;
  // The sentence of Corrupt, Unsupported and LimitExceeded; the dotted field path of NonFinite; the
  // system's message of Io; the reader's or writer's message of Json.
  std::string detail;
  // NewerVersion: the format number found and the highest this build reads.
  std::uint32_t found = 0;
  std::uint32_t supported = 0;
  // Io: the system error, so that callers can still tell its kind.
  std::error_code io;

  static FormatError corrupt(std::string m) { return make(Corrupt, std::move(m)); }
  static FormatError unsupported(std::string m) { return make(Unsupported, std::move(m)); }
  static FormatError newer_version(std::uint32_t found, std::uint32_t supported) {
    auto e = make(NewerVersion, {});
    e.found = found;
    e.supported = supported;
    return e;
  }
  static FormatError limit_exceeded(std::string m) { return make(LimitExceeded, std::move(m)); }
  static FormatError non_finite(std::string path) { return make(NonFinite, std::move(path)); }
  // An operating-system error; `message` defaults to the system's own text for the code.
  static FormatError io_error(std::error_code code, std::string message = {});
  static FormatError json(const base::json::Error& e) { return make(Json, e.to_string()); }
  static FormatError json(std::string message) { return make(Json, std::move(message)); }

  // The display text of the variant with its payload filled in.
  std::string text() const;

  friend bool operator==(const FormatError&, const FormatError&) = default;

 private:
  static FormatError make(Kind k, std::string detail) {
    FormatError e;
    e.kind = k;
    e.detail = std::move(detail);
    return e;
  }

  friend std::ostream& operator<<(std::ostream& os, const FormatError& e) { return os << e.text(); }
};

}  // namespace format
