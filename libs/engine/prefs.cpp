#include "engine/prefs.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/utf8.h"

namespace engine::prefs {

namespace {

enum Modifier { Cmd, Ctrl, Alt, Shift, None };

Modifier modifier_of(std::string_view piece) {
  std::string lower(piece);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "cmd" || lower == "command" || lower == "meta" || lower == "super" || lower == "\u2318") return Cmd;
  if (lower == "ctrl" || lower == "control" || lower == "\u2303") return Ctrl;
  if (lower == "alt" || lower == "opt" || lower == "option" || lower == "\u2325") return Alt;
  if (lower == "shift" || lower == "\u21E7") return Shift;
  return None;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The code points of a valid UTF-8 text.
std::vector<char32_t> scalars(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto st = base::utf8::step(s, i);
    out.push_back(st.cp);
    i += st.len;
  }
  return out;
}

std::string key_name(std::string_view piece) {
  auto cps = scalars(piece);
  if (cps.size() == 1) {
    // The one-to-one upper-case mapping: a key whose full upper-case form is longer ("ß" gives "SS")
    // would read back as another key ("Ss"), so such keys keep their single character.
    std::string out;
    base::utf8::append(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(cps[0]))));
    return out;
  }
  if ((piece[0] == 'f' || piece[0] == 'F') && piece.size() > 1 &&
      std::all_of(piece.begin() + 1, piece.end(), ascii_digit))
    return "F" + std::string(piece.substr(1));
  if (ascii_letter(piece[0])) {
    std::string out(piece);
    out[0] = static_cast<char>(out[0] >= 'a' ? out[0] - 'a' + 'A' : out[0]);
    for (std::size_t i = 1; i < out.size(); ++i)
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
  }
  return std::string(piece);
}

using base::utf8::trim;

bool has_edge_space(std::string_view piece) {
  if (base::utf8::space_at(piece, 0) > 0) return true;
  return trim(piece).size() != piece.size();
}

}  // namespace

std::optional<std::string> normalize_shortcut(std::string_view text) {
  if (!base::utf8::valid(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) return std::nullopt;
  std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  bool plus_key = false;
  if (t == "+" || t.ends_with("++")) {
    while (!t.empty() && t.back() == '+') t.remove_suffix(1);
    plus_key = true;
  }
  std::array<bool, 4> mods{};
  std::optional<std::string_view> key;
  std::size_t start = 0;
  while (start <= t.size()) {
    std::size_t end = t.find('+', start);
    if (end == std::string_view::npos) end = t.size();
    std::string_view piece = t.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    Modifier m = modifier_of(piece);
    if (m != None) {
      mods[m] = true;
      continue;
    }
    if (key || plus_key) return std::nullopt;
    key = piece;
  }
  if (!key && !plus_key) return std::nullopt;
  // A key with white space at an edge could not be read back from its own canonical text, which the
  // outer trim would shorten.
  if (key && has_edge_space(*key)) return std::nullopt;
  static constexpr std::array<std::string_view, 4> names = {"Cmd", "Ctrl", "Alt", "Shift"};
  std::string out;
  for (int i = 0; i < 4; ++i)
    if (mods[i]) {
      out += names[i];
      out += '+';
    }
  out += plus_key ? std::string("+") : key_name(*key);
  return out;
}

}  // namespace engine::prefs
