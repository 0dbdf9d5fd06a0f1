// Identities of documents and layers, and the one process-wide counter they (and the contents ids of
// smart objects) are drawn from, so no two of them are ever equal.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/json_form.h"

namespace doc {

// The counter: the next id to hand out. Starts at 1, so 0 is never an id. Only take_id and
// raise_past change it; it is never lowered.
inline std::atomic<std::uint64_t> NEXT_ID{1};

// The largest id a stored document may carry. Ids above it are refused by raise_past, so loading a file
// can never push the counter near the end of its range; 2^53 - 1 also keeps every id exact for JSON
// readers that hold numbers as doubles.
inline constexpr std::uint64_t MAX_STORED_ID = (std::uint64_t{1} << 53) - 1;

// Taking an id at or beyond this value is a broken invariant. It lies so far above MAX_STORED_ID that
// the counter cannot get there, and half the range below the wrap, so that threads racing past it can
// never see the counter come round to ids already in use.
inline constexpr std::uint64_t ID_EXHAUSTED = std::uint64_t{1} << 63;

// The next id: unique and increasing in the order taken, on any thread. Stops the program if the counter
// is exhausted (which the bound on stored ids makes unreachable) rather than reissue an id.
std::uint64_t take_id() noexcept;

enum class IdError : std::uint8_t { BeyondRange };
// "id is beyond the largest stored id 9007199254740991".
std::string_view error_text(IdError e);

// Makes sure `id` (kept from a stored document) is never issued again: the counter becomes at least
// id + 1. An id above MAX_STORED_ID is refused and leaves the counter as it was; the caller renumbers
// or refuses the document.
std::expected<void, IdError> raise_past(std::uint64_t id) noexcept;

// The identity of a document for the life of the process. Constructed implicitly from its number because
// ids arrive as plain numbers from commands and files; it never converts back on its own.
struct DocId {
  std::uint64_t value = 0;

  constexpr DocId() = default;
  constexpr DocId(std::uint64_t v) : value(v) {}
  // A fresh id from the counter.
  static DocId next() { return DocId(take_id()); }

  friend constexpr bool operator==(DocId, DocId) = default;
  friend constexpr auto operator<=>(DocId, DocId) = default;
};

// The identity of a layer; kept by copies, renewed by Layer::reassign_ids.
struct LayerId {
  std::uint64_t value = 0;

  constexpr LayerId() = default;
  constexpr LayerId(std::uint64_t v) : value(v) {}
  static LayerId next() { return LayerId(take_id()); }

  friend constexpr bool operator==(LayerId, LayerId) = default;
  friend constexpr auto operator<=>(LayerId, LayerId) = default;
};

// The identity of a smart object's contents: smart-object layers with the same id show the same
// contents. Drawn from the same counter as document and layer ids.
struct SmartContentsId {
  std::uint64_t value = 0;

  constexpr SmartContentsId() = default;
  constexpr SmartContentsId(std::uint64_t v) : value(v) {}
  static SmartContentsId next() { return SmartContentsId(take_id()); }

  friend constexpr bool operator==(SmartContentsId, SmartContentsId) = default;
  friend constexpr auto operator<=>(SmartContentsId, SmartContentsId) = default;
};

// Debug text: "DocId(7)", or in the alternate form the number on its own line:
// "LayerId(\n    12,\n)". The engine's unknown-layer message embeds the short form.
std::string debug_text(DocId id, bool alternate = false);
std::string debug_text(LayerId id, bool alternate = false);

}  // namespace doc

template <>
struct std::hash<doc::DocId> {
  std::size_t operator()(doc::DocId id) const noexcept { return std::hash<std::uint64_t>()(id.value); }
};
template <>
struct std::hash<doc::LayerId> {
  std::size_t operator()(doc::LayerId id) const noexcept { return std::hash<std::uint64_t>()(id.value); }
};

template <>
struct std::hash<doc::SmartContentsId> {
  std::size_t operator()(doc::SmartContentsId id) const noexcept { return std::hash<std::uint64_t>()(id.value); }
};

namespace base::json {

namespace ids_detail {
// Ids are written as the bare unsigned number.
template <class Id, const char* Name>
struct IdForm {
  static bool read(const Value& v, Id& out, Reader& r) {
    std::uint64_t n = 0;
    if (!Form<std::uint64_t>::read(v, n, r)) return false;
    out = Id(n);
    return true;
  }
  static Value write(Id id, const Writer&) { return Value(id.value); }
  static bool walk(Id, finite::Check&, std::string&) { return true; }
  static void debug(Id id, Debug& d) {
    std::string open(Name);
    open += '(';
    d.list(open, ")", false, 1, [&](std::size_t) { d.put(std::to_string(id.value)); });
  }
};
inline constexpr char doc_id_name[] = "DocId";
inline constexpr char layer_id_name[] = "LayerId";
inline constexpr char contents_id_name[] = "SmartContentsId";
}  // namespace ids_detail

template <>
struct Form<doc::DocId> : ids_detail::IdForm<doc::DocId, ids_detail::doc_id_name> {};
template <>
struct Form<doc::LayerId> : ids_detail::IdForm<doc::LayerId, ids_detail::layer_id_name> {};
template <>
struct Form<doc::SmartContentsId> : ids_detail::IdForm<doc::SmartContentsId, ids_detail::contents_id_name> {};

}  // namespace base::json
