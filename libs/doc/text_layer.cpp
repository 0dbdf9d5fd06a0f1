#include "doc/text_layer.h"

namespace doc {

text::CharStyle TextLayer::base_char_style() const {
  text::CharStyle s;
  s.font_family = font_family;
  s.size_pt = size_pt;
  s.color = color;
  return s;
}

text::StyledSpans<text::ParagraphStyle> TextLayer::paragraph_runs() const {
  return text::paragraph_runs(text, paragraphs, text::ParagraphStyle{});
}

text::StyledSpans<text::CharStyle> TextLayer::char_runs() const {
  return text::char_runs(text, runs, base_char_style());
}

void TextLayer::sync_summary() {
  if (runs.empty()) return;
  const auto& first = runs.front().style;
  font_family = first.font_family;
  size_pt = first.size_pt;
  color = first.color;
}

bool operator==(const TextLayer& a, const TextLayer& b) {
  return a.text == b.text && a.font_family == b.font_family && a.size_pt == b.size_pt && a.color == b.color &&
         a.transform == b.transform && a.cache == b.cache && same_bytes(a.psd_raw, b.psd_raw) && a.runs == b.runs &&
         a.paragraphs == b.paragraphs && a.shape == b.shape && a.orientation == b.orientation &&
         a.antialias == b.antialias && a.warp == b.warp;
}

}  // namespace doc
