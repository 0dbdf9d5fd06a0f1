#include "doc/text.h"

#include <limits>

namespace doc::text {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

template <class Run, class Style>
StyledSpans<Style> cover(std::string_view text, std::span<const Run> runs, const Style& fallback) {
  StyledSpans<Style> out;
  const std::uint64_t size = text.size();
  if (runs.empty()) {
    out.emplace_back(size, fallback);
    return out;
  }
  if (size == 0) {
    out.emplace_back(0, runs.front().style);
    return out;
  }
  std::uint64_t offset = 0;
  for (const auto& run : runs) {
    if (offset >= size) break;
    std::uint64_t end = run.len > std::numeric_limits<std::uint64_t>::max() - offset
                            ? std::numeric_limits<std::uint64_t>::max()
                            : offset + run.len;
    if (end > size) end = size;
    // A run may not end inside a character: its end moves on to the next boundary. An empty run at the
    // start stays empty even before a stray continuation byte.
    if (run.len != 0 || offset != 0)
      while (end < size && continuation(text[end])) ++end;
    if (end <= offset) continue;
    out.emplace_back(end - offset, run.style);
    offset = end;
  }
  if (offset < size) {
    if (out.empty())
      out.emplace_back(size - offset, fallback);
    else
      out.back().first += size - offset;
  }
  return out;
}

}  // namespace

StyledSpans<CharStyle> char_runs(std::string_view text, std::span<const TextRun> runs, const CharStyle& fallback) {
  return cover(text, runs, fallback);
}

StyledSpans<ParagraphStyle> paragraph_runs(std::string_view text, std::span<const ParagraphRun> runs,
                                           const ParagraphStyle& fallback) {
  auto out = cover(text, runs, fallback);
  if (text.empty() || runs.empty() || (text.back() != '\n' && text.back() != '\r')) return out;
  const ParagraphRun& last = runs.back();
  if (last.len > 1) return out;
  // The runs before the last must cover the text exactly; a sum that overflows covers nothing exactly.
  std::uint64_t sum = 0;
  for (const auto& run : runs.first(runs.size() - 1)) {
    if (run.len > text.size() - sum) return out;
    sum += run.len;
  }
  if (sum == text.size()) out.emplace_back(0, last.style);
  return out;
}

}  // namespace doc::text
