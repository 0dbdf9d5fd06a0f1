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

#include "base/fuzz/json_round_trip.h"
#include "doc/analysis.h"
#include "doc/comps.h"
#include "doc/mode.h"
#include "doc/text.h"
#include "doc/text_styles.h"
#include "doc/variables.h"
#include "doc/vector.h"
#include "doc/video.h"

namespace {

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
void read(const base::json::Value* tree, std::string_view text) {
  base::json::fuzz::read_every_way<T>(tree, text, [](const T& v) {
    if constexpr (std::is_same_v<T, doc::text_styles::TextStyles>) resolve(v);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = base::json::parse(text);
  const base::json::Value* t = parsed ? &*parsed : nullptr;
  read<std::optional<doc::mode::ColorTable>>(t, text);
  read<std::optional<doc::mode::Duotone>>(t, text);
  read<std::optional<doc::mode::StackMode>>(t, text);
  read<std::vector<doc::text::TextRun>>(t, text);
  read<std::vector<doc::text::ParagraphRun>>(t, text);
  read<doc::text::TextShape>(t, text);
  read<std::optional<doc::text::TextWarp>>(t, text);
  read<doc::text::Orientation>(t, text);
  read<doc::text::AntiAlias>(t, text);
  read<doc::text_styles::TextStyles>(t, text);
  read<doc::variables::Variables>(t, text);
  read<doc::analysis::Measurement>(t, text);
  read<std::vector<doc::analysis::Note>>(t, text);
  read<std::optional<doc::video::Timeline>>(t, text);
  read<doc::video::VideoSource>(t, text);
  read<std::optional<doc::comps::Artboard>>(t, text);
  read<std::optional<doc::vector::VectorMask>>(t, text);
  read<std::optional<doc::vector::ClippingPath>>(t, text);
  return 0;
}
