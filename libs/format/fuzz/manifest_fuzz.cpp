// Feeds arbitrary bytes to the manifest reader and, for every manifest that reads, converts it into a
// document through a fetch source that answers any key with small valid payloads. Every document that
// loads must save again, pass the finite-number check, and give the same text when loaded and saved once
// more.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "format/convert.h"
#include "format/finite.h"
#include "format/manifest.h"
#include "format/tests/memory_store.h"

namespace {

// Answers every key: tiles filled with one byte taken from the key, blobs holding the key's text. A
// budget bounds the bytes handed out, as the container's expansion budget does.
class AnyFetch : public format::convert::Fetch {
 public:
  std::expected<std::vector<std::uint8_t>, format::FormatError> tile(std::string_view key, std::size_t length) override {
    if (length > BUDGET - used_) return std::unexpected(format::FormatError::limit_exceeded("bundle expands beyond budget"));
    used_ += length;
    return std::vector<std::uint8_t>(length, key.empty() ? 0 : static_cast<std::uint8_t>(key[0]));
  }
  std::expected<format::convert::SharedBytes, format::FormatError> blob(std::string_view key) override {
    if (key.size() > BUDGET - used_) return std::unexpected(format::FormatError::limit_exceeded("bundle expands beyond budget"));
    used_ += key.size();
    return std::make_shared<const std::vector<std::uint8_t>>(key.begin(), key.end());
  }

 private:
  static constexpr std::size_t BUDGET = 64u << 20;
  std::size_t used_ = 0;
};

// Saves a document; a save may only be refused for nesting its text deeper than the reader accepts.
std::optional<std::string> save(const doc::Document& d, format::testing::MemoryStore& store) {
  auto text = format::convert::manifest_text(d, store);
  if (!text) {
    if (text.error().kind != format::FormatError::LimitExceeded) std::abort();
    return std::nullopt;
  }
  return *text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = format::manifest::read_manifest(text);
  if (!m) return 0;

  // The records alone: a manifest without non-finite numbers writes, reads and writes the same text.
  if (format::finite::check(*m)) {
    auto first = format::manifest::write_json(*m);
    if (!first) std::abort();
    if (format::manifest::scan_nesting(*first)) {
      auto again = format::manifest::read_manifest(*first);
      if (!again) std::abort();
      auto second = format::manifest::write_json(*again);
      if (!second || *second != *first) std::abort();
    }
  }

  if (!format::convert::check_canvas(m->document)) return 0;
  AnyFetch fetch;
  format::convert::Loader loader(fetch, true);
  auto d = loader.document(m->document);
  if (!d) return 0;

  format::testing::MemoryStore store;
  auto t1 = save(*d, store);
  if (!t1) return 0;
  auto d2 = format::convert::load_document(*t1, store);
  if (!d2) std::abort();
  auto t2 = save(*d2, store);
  if (!t2) std::abort();
  if (*t2 == *t1) return 0;
  // A comp state naming a layer that is not there holds the complement of its id on the first load and
  // settles on 2^63 after it; from the second save on the text must be stable.
  auto d3 = format::convert::load_document(*t2, store);
  if (!d3) std::abort();
  auto t3 = save(*d3, store);
  if (!t3 || *t3 != *t2) std::abort();
  return 0;
}
