// Feeds arbitrary bytes, parsed as JSON, to the readers of the model records no other harness reads: the
// colour table, duotone and stack mode, a type layer's runs, shape, orientation, anti-aliasing and warp,
// the named text styles (and their resolution), variables, measurements and notes, the timeline and video
// source, artboards, vector masks and clipping paths. Each is read from a parsed tree, from buffered
// content and straight from the text; whatever is read with only finite numbers must survive both
// writers and read back equal by either source.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/json_form.h"
#include "doc/analysis.h"
#include "doc/comps.h"
#include "doc/mode.h"
#include "doc/text.h"
#include "doc/text_styles.h"
#include "doc/variables.h"
#include "doc/vector.h"
#include "doc/video.h"

namespace {

using base::json::Source;

template <class T>
void round_trip(const T& value) {
  (void)base::json::debug(value, true);
  if (base::json::first_non_finite(value)) return;
  for (bool tree : {true, false}) {
    auto text = base::json::to_string(tree ? base::json::to_value(value) : base::json::to_text_value(value));
    auto parsed = base::json::parse(text);
    if (!parsed) std::abort();
    for (auto source : {Source::Tree, Source::Buffered}) {
      auto back = base::json::from_value<T>(*parsed, source);
      if (!back || !(*back == value)) std::abort();
    }
  }
}

// Resolution lays the hostile attribute objects over styles; it must never fail, only skip.
void resolve(const doc::text_styles::TextStyles& styles) {
  std::optional<std::uint32_t> para, chr;
  if (!styles.paragraph.empty()) para = styles.paragraph.front().id;
  if (!styles.character.empty()) chr = styles.character.front().id;
  auto run = styles.resolve_char(para, chr, "Inter");
  auto paragraph = styles.resolve_para(para);
  (void)styles.char_overrides(run, para, "Inter");
  (void)styles.para_overrides(paragraph);
  (void)styles.restyle_char(doc::text_styles::TextStyles{}, run, std::nullopt, para, chr, "Inter");
  (void)styles.restyle_para(doc::text_styles::TextStyles{}, paragraph, para);
}

template <class T>
void read(std::string_view text, const base::json::Value& tree, const base::json::Value& raw) {
  std::optional<T> values[3];
  if (auto r = base::json::from_value<T>(tree, Source::Tree)) values[0] = std::move(*r);
  if (auto r = base::json::from_value<T>(raw, Source::Buffered)) values[1] = std::move(*r);
  if (auto r = base::json::from_text<T>(text)) values[2] = std::move(*r);
  for (const auto& v : values) {
    if (!v) continue;
    round_trip(*v);
    if constexpr (std::is_same_v<T, doc::text_styles::TextStyles>) resolve(*v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = base::json::parse(text);
  auto raw = base::json::parse(text, {.raw = true});
  if (!tree || !raw) return 0;
  read<std::optional<doc::mode::ColorTable>>(text, *tree, *raw);
  read<std::optional<doc::mode::Duotone>>(text, *tree, *raw);
  read<std::optional<doc::mode::StackMode>>(text, *tree, *raw);
  read<std::vector<doc::text::TextRun>>(text, *tree, *raw);
  read<std::vector<doc::text::ParagraphRun>>(text, *tree, *raw);
  read<doc::text::TextShape>(text, *tree, *raw);
  read<std::optional<doc::text::TextWarp>>(text, *tree, *raw);
  read<doc::text::Orientation>(text, *tree, *raw);
  read<doc::text::AntiAlias>(text, *tree, *raw);
  read<doc::text_styles::TextStyles>(text, *tree, *raw);
  read<doc::variables::Variables>(text, *tree, *raw);
  read<doc::analysis::Measurement>(text, *tree, *raw);
  read<std::vector<doc::analysis::Note>>(text, *tree, *raw);
  read<std::optional<doc::video::Timeline>>(text, *tree, *raw);
  read<doc::video::VideoSource>(text, *tree, *raw);
  read<std::optional<doc::comps::Artboard>>(text, *tree, *raw);
  read<std::optional<doc::vector::VectorMask>>(text, *tree, *raw);
  read<std::optional<doc::vector::ClippingPath>>(text, *tree, *raw);
  return 0;
}
