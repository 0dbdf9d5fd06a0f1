// Unused layer names and link-group numbers. Each call gathers the whole tree afresh; layers may share a
// name, and a shared name counts once.
#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "doc/document.h"

namespace doc {
namespace {

template <class F>
void each_layer(const std::vector<Layer>& list, F& f) {
  for (const Layer& l : list) {
    f(l);
    if (const Group* g = l.content.group()) each_layer(g->children, f);
  }
}

std::unordered_set<std::string_view> name_set(const Document& d) {
  std::unordered_set<std::string_view> names;
  auto add = [&](const Layer& l) { names.insert(l.name); };
  each_layer(d.layers, add);
  return names;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string Document::next_layer_name(std::string_view base) const {
  const auto names = name_set(*this);
  // At most m of the first m + 1 candidates can be taken.
  for (std::size_t n = 1; n <= names.size() + 1; ++n) {
    std::string candidate = std::string(base) + " " + std::to_string(n);
    if (!names.contains(candidate)) return candidate;
  }
  return std::string(base);
}

std::string Document::copy_name(std::string_view source) const {
  constexpr std::string_view suffix = " copy";
  std::string_view base = source;
  if (auto at = source.rfind(suffix); at != std::string_view::npos) {
    std::string_view rest = source.substr(at + suffix.size());
    if (rest.empty() || (rest.front() == ' ' && all_digits(rest.substr(1)))) base = source.substr(0, at);
  }
  const auto names = name_set(*this);
  std::string first = std::string(base) + std::string(suffix);
  if (!names.contains(first)) return first;
  for (std::size_t n = 2; n <= names.size() + 2; ++n) {
    std::string candidate = first + " " + std::to_string(n);
    if (!names.contains(candidate)) return candidate;
  }
  return first;
}

std::optional<std::uint64_t> Document::unused_link_group() const {
  std::vector<std::uint64_t> used;
  auto add = [&](const Layer& l) {
    if (l.link_group) used.push_back(*l.link_group);
  };
  each_layer(layers, add);
  if (used.empty()) return 1;
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  if (used.back() < top) return used.back() + 1;
  // The largest number is taken: the smallest free number from 1 up.
  std::uint64_t want = 1;
  for (std::uint64_t n : used) {
    if (n < want) continue;
    if (n > want) return want;
    if (want == top) return std::nullopt;
    ++want;
  }
  return want;
}

}  // namespace doc
