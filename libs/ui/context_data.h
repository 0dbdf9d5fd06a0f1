// Typed records kept per GUI context. The toolkit's own storage holds only ints, floats and pointers,
// while the interface keeps whole records (theme tokens, notices, drag state) beside a context and
// reads them back by name; entries are temporary: never persisted, rebuilt after every start.
#pragma once

#include <any>
#include <optional>
#include <string_view>
#include <typeindex>

struct ImGuiContext;

namespace ui::context_data {

using Id = unsigned int;  // the toolkit's id type

// The id of a fixed name, as the toolkit hashes it (independent of the id stack).
Id id_of(std::string_view name);

namespace detail {
const std::any* find(const ImGuiContext* ctx, Id id, std::type_index type);
void store(const ImGuiContext* ctx, Id id, std::type_index type, std::any value);
bool erase(const ImGuiContext* ctx, Id id, std::type_index type);
}  // namespace detail

// A copy of the record stored under (id, T), or none. Reading never allocates.
template <class T>
std::optional<T> get(const ImGuiContext* ctx, Id id) {
  const std::any* a = detail::find(ctx, id, typeid(T));
  if (!a) return std::nullopt;
  const T* v = std::any_cast<T>(a);
  if (!v) return std::nullopt;
  return *v;
}

// Stores `value` under (id, T), replacing an earlier record of the same type.
template <class T>
void set(const ImGuiContext* ctx, Id id, T value) {
  detail::store(ctx, id, typeid(T), std::any(std::move(value)));
}

template <class T>
bool remove(const ImGuiContext* ctx, Id id) {
  return detail::erase(ctx, id, typeid(T));
}

// Drops every record of a context; called when the context is destroyed, so that a later context
// allocated at the same address starts empty.
void forget(const ImGuiContext* ctx);

}  // namespace ui::context_data
