#include "format/error.h"

namespace format {

FormatError FormatError::io_error(std::error_code code, std::string message) {
  auto e = make(Io, message.empty() ? code.message() : std::move(message));
  e.io = code;
  return e;
}

std::string FormatError::text() const {
  switch (kind) {
    case Corrupt:
      return "corrupt Razo Квелмо project: " + detail;
    case Unsupported:
      return "unsupported Razo Квелмо project feature: " + detail;
    case NewerVersion:
      return "bundle written by a newer version (format " + std::to_string(found) + ", this build reads up to " +
             std::to_string(supported) + ")";
    case LimitExceeded:
      return "limit exceeded: " + detail;
    case NonFinite:
      return "`" + detail + "` is NaN or infinite, which a Razo Квелмо project cannot hold; reset that value and save again";
    case Io:
      return "I/O: " + detail;
    case Json:
      return "manifest JSON: " + detail;
  }
  return {};
}

}  // namespace format
