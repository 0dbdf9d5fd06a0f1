// The check shared by the LUT reader harnesses: a table that reads is valid, and writing it as .cube text
// and reading that back gives the same table (values to the six written decimals).
#pragma once

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "base/utf8.h"
#include "cms/lutfile.h"

namespace lut_fuzz {

inline void require(bool ok) {
  if (!ok) std::abort();
}

inline void check_round_trip(const cms::lutfile::LutFile& lut) {
  using namespace cms::lutfile;
  require(LutFile::check(lut).has_value());
  auto back = parse_cube(write_cube(lut));
  require(back.has_value());

  // The writer turns quotes into apostrophes and line breaks into spaces; a "#" starts a comment, so a
  // title holding one (possible in .look files) comes back cut.
  if (lut.title.find('#') == std::string::npos) {
    std::string title = lut.title;
    for (char& c : title) {
      if (c == '"') c = '\'';
      if (c == '\r' || c == '\n') c = ' ';
    }
    require(back->title == title);
  }
  require(back->size == lut.size);
  require(back->domain_min == lut.domain_min && back->domain_max == lut.domain_max);
  require(back->data.size() == lut.data.size());
  for (std::size_t i = 0; i < lut.data.size(); ++i) {
    double a = lut.data[i], b = back->data[i];
    require(std::fabs(a - b) <= 1e-6 + 1e-6 * std::fabs(a));
  }
}

// Ill-formed bytes read through the file road give what the text reader gives for their replacement
// (each maximal ill-formed subpart as U+FFFD); well-formed bytes are read in place.
template <class Reader>
void check_same_as_text(const std::expected<cms::lutfile::LutFile, cms::lutfile::LutError>& got,
                        std::span<const std::uint8_t> bytes, Reader reader) {
  if (base::utf8::valid(bytes)) return;
  std::string text = base::utf8::lossy(bytes);
  require(base::utf8::valid(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  require(got == reader(text));
}

}  // namespace lut_fuzz
