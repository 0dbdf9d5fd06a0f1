#include "doc/ids.h"

#include <cstdio>
#include <cstdlib>

namespace doc {

std::uint64_t take_id() noexcept {
  std::uint64_t id = NEXT_ID.fetch_add(1, std::memory_order_relaxed);
  if (id >= ID_EXHAUSTED) {
    std::fputs("doc: the process-wide id counter is exhausted\n", stderr);
    std::abort();
  }
  return id;
}

std::string_view error_text(IdError e) {
  switch (e) {
    case IdError::BeyondRange: return "id is beyond the largest stored id 9007199254740991";
  }
  return {};
}

std::expected<void, IdError> raise_past(std::uint64_t id) noexcept {
  if (id > MAX_STORED_ID) return std::unexpected(IdError::BeyondRange);
  std::uint64_t want = id + 1;
  std::uint64_t cur = NEXT_ID.load(std::memory_order_relaxed);
  while (cur < want && !NEXT_ID.compare_exchange_weak(cur, want, std::memory_order_relaxed)) {
  }
  return {};
}

std::string debug_text(DocId id, bool alternate) { return base::json::debug(id, alternate); }
std::string debug_text(LayerId id, bool alternate) { return base::json::debug(id, alternate); }

}  // namespace doc
