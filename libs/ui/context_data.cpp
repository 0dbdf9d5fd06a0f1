#include "ui/context_data.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

namespace ui::context_data {
namespace {

struct Key {
  const ImGuiContext* ctx;
  Id id;
  std::type_index type;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept {
    std::size_t h = std::hash<const void*>{}(k.ctx);
    h ^= std::size_t(k.id) * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= k.type.hash_code() + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
  }
};

struct Table {
  std::shared_mutex mutex;
  std::unordered_map<Key, std::any, KeyHash> entries;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

Id id_of(std::string_view name) { return ImHashStr(name.data(), name.size(), 0); }

namespace detail {

// The returned pointer stays valid until the entry is replaced or erased, which only the UI thread
// that reads it does.
const std::any* find(const ImGuiContext* ctx, Id id, std::type_index type) {
  Table& t = table();
  std::shared_lock lock(t.mutex);
  auto it = t.entries.find(Key{ctx, id, type});
  return it == t.entries.end() ? nullptr : &it->second;
}

void store(const ImGuiContext* ctx, Id id, std::type_index type, std::any value) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  t.entries.insert_or_assign(Key{ctx, id, type}, std::move(value));
}

bool erase(const ImGuiContext* ctx, Id id, std::type_index type) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  return t.entries.erase(Key{ctx, id, type}) > 0;
}

}  // namespace detail

void forget(const ImGuiContext* ctx) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  std::erase_if(t.entries, [ctx](const auto& e) { return e.first.ctx == ctx; });
}

}  // namespace ui::context_data
