// Feeds arbitrary text to the rendering-intent reader. Oracle: the answer depends only on the ASCII
// letters (case folded) and digits of the text, and a text that reads gives one of the accepted words.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cms/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto got = cms::Intent::parse(text);
  std::string kept;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) kept += c;
  }
  // The empty text gives none; a text of dropped characters only is not empty but keeps nothing.
  if (!text.empty() && cms::Intent::parse(kept) != got && !kept.empty()) std::abort();
  if (got) {
    static constexpr std::pair<std::string_view, int> kWords[] = {
        {"perceptual", 0}, {"0", 0}, {"relative", 1}, {"colorimetric", 1}, {"relativecolorimetric", 1}, {"1", 1},
        {"saturation", 2}, {"2", 2}, {"absolute", 3}, {"absolutecolorimetric", 3}, {"3", 3}};
    bool listed = false;
    for (const auto& [w, code] : kWords) listed = listed || (w == kept && code == got->code());
    if (!listed) std::abort();
  }
  return 0;
}
