// An operating-system I/O failure as the native format's file routines report it: the system error,
// whose kind callers test, and the full sentence shown to the user.
#pragma once

#include <string>
#include <system_error>

#include "format/error.h"

namespace format {

struct IoError {
  std::error_code code;
  std::string message;

  static IoError from_errno(int e) { return {std::error_code(e, std::generic_category()), {}}; }
  static IoError of(std::errc e, std::string message) { return {std::make_error_code(e), std::move(message)}; }
  // The sentence; the system's own text when no sentence was given.
  std::string text() const { return message.empty() ? code.message() : message; }
  FormatError format() const { return FormatError::io_error(code, text()); }

  friend bool operator==(const IoError&, const IoError&) = default;
};

}  // namespace format
