#include "ui/native_menu.h"

#include <string_view>

namespace ui::native_menu {

std::optional<Chord> Chord::parse(std::string_view text) {
  Chord c;
  bool have_key = false;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    std::string_view piece = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    std::string key;
    bool is_key = false;
    if (piece == "Cmd") c.command = true;
    else if (piece == "Ctrl") c.control = true;
    else if (piece == "Alt") c.alt = true;
    else if (piece == "Shift") c.shift = true;
    else {
      // An empty piece comes from a "+" key ("Cmd++"); skip the second empty piece it leaves.
      key = piece.empty() ? "+" : std::string(piece);
      is_key = true;
    }
    if (is_key) {
      if (have_key && !(piece.empty() && c.key == "+")) return std::nullopt;
      if (!(piece.empty() && have_key)) c.key = key;
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return std::nullopt;
  return c;
}

}  // namespace ui::native_menu
