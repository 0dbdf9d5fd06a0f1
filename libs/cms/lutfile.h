// Creative colour-lookup files: .cube read and written, .3dl and .look read, the built-in looks and the
// identity table. Every table that comes out of a reader is a checked 3D table of RGB triples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cms::lutfile {

// The one error of the LUT readers: a fixed English message, displayed as it stands.
struct LutError {
  std::string message;

  const std::string& to_string() const { return message; }
  friend bool operator==(const LutError&, const LutError&) = default;
};

// A 3D table of RGB output triples on a cubic grid of `size` points per axis. Triple (i, j, k) (red,
// green, blue grid indices) sits at index i + j·size + k·size² and stands for the input colour
// domain_min + (i, j, k)/(size - 1) × (domain_max - domain_min).
struct LutFile {
  std::string title;
  std::vector<float> data;
  std::size_t size = 0;
  std::array<float, 3> domain_min{0, 0, 0};
  std::array<float, 3> domain_max{1, 1, 1};

  // Title "Identity", default domain; n = 0 gives no values and n = 1 the single triple (0, 0, 0).
  static LutFile identity(std::size_t n);
  // Accepts 2 <= size <= 129, exactly 3·size³ values and only finite ones; returns the table unchanged.
  static std::expected<LutFile, LutError> check(LutFile lut);

  friend bool operator==(const LutFile&, const LutFile&) = default;
};

// (size³, 3·size³) for a grid size in 2..129, else "unsupported LUT size {}".
std::expected<std::pair<std::size_t, std::size_t>, LutError> checked_data_len(std::size_t size);

// Picks the reader by the file name's ending (".3dl", ".look", in any ASCII case) or, for any other name,
// by whether the text starts with "<"; invalid UTF-8 is replaced, never refused.
std::expected<LutFile, LutError> parse(std::string_view file_name, std::span<const std::uint8_t> bytes);

std::expected<LutFile, LutError> parse_cube(std::string_view text);
std::expected<LutFile, LutError> parse_3dl(std::string_view text);
std::expected<LutFile, LutError> parse_look(std::string_view text);

// The .cube text of a table: title, size, the domain when it is not 0..1, and one line per triple.
std::string write_cube(const LutFile& lut);

// One of the eight built-in looks by its exact id ("warm", "cool", "tealOrange", "bleachBypass",
// "fadedFilm", "dayForNight", "monoContrast", "crossProcess"), as a 33-point table; none for other ids.
std::optional<LutFile> builtin(std::string_view id);

// The ids of the built-in looks, in table order.
inline constexpr std::array<std::string_view, 8> BUILTIN_IDS = {
    "warm", "cool", "tealOrange", "bleachBypass", "fadedFilm", "dayForNight", "monoContrast", "crossProcess"};

}  // namespace cms::lutfile
