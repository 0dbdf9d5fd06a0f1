// The content of a type layer: its text, the character and paragraph runs that style it, where and how
// it flows, and its rendered pixels. The stored runs need not fit the text; char_runs and paragraph_runs
// read them as runs that cover it exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color/color.h"
#include "doc/text.h"
#include "doc/vector.h"
#include "geom/geom.h"
#include "raster/surface.h"

namespace doc {

struct TextLayer {
  std::string text;  // UTF-8; line breaks are U+000D or U+000A
  // The summary style, the first character run's; also the base style where no stored run applies.
  std::string font_family;
  float size_pt = 12;
  color::Color color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1};
  geom::Affine transform;
  std::optional<raster::Surface> cache;  // the last rendering
  SharedBytes psd_raw;                   // raw type-layer data of the PSD file it came from
  std::vector<text::TextRun> runs;       // lengths in bytes of `text`
  std::vector<text::ParagraphRun> paragraphs;
  text::TextShape shape;
  text::Orientation orientation = text::Orientation::Horizontal;
  text::AntiAlias antialias = text::AntiAlias::Sharp;
  std::optional<text::TextWarp> warp;

  // (length, style) pairs covering the text exactly; where no stored run applies, the default paragraph
  // style. A text ending in a line break keeps a trailing empty paragraph's own style.
  text::StyledSpans<text::ParagraphStyle> paragraph_runs() const;
  // (length, style) pairs covering the text exactly; where no stored run applies, the base style built
  // from the summary fields.
  text::StyledSpans<text::CharStyle> char_runs() const;
  // Copies the first stored run's family, size and colour into the summary; without runs, nothing.
  void sync_summary();

  // The style used where no stored character run applies.
  text::CharStyle base_char_style() const;

  friend bool operator==(const TextLayer& a, const TextLayer& b);
};

}  // namespace doc
