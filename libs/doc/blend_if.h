// A layer's "Blend If" settings: per channel, a pair of level ranges tested on the layer's own pixel and
// on the pixel beneath it, with their JSON form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/json_form.h"

namespace doc::blend_if {

// Levels fade in from black[0] to black[1] and out from white[0] to white[1]; a pair whose high end is
// not above its low end is a hard step. Nothing checks the order of the four levels.
struct BlendRange {
  std::array<std::uint8_t, 2> black{0, 0};
  std::array<std::uint8_t, 2> white{255, 255};

  friend bool operator==(const BlendRange&, const BlendRange&) = default;
};

// Element 0 is tested on this layer's pixel, element 1 on the underlying pixel.
using ChannelPair = std::array<BlendRange, 2>;

struct BlendIf {
  // Index 0: the composite gray value; index k >= 1: the document's k-th stored colour channel. A channel
  // beyond the end has the default pair. `set` keeps the list free of trailing default pairs; a list
  // read from JSON is kept exactly as read, and equality looks at the list as stored.
  std::vector<ChannelPair> ranges;

  // The highest channel a document can have: the composite at 0, then at most four stored colour
  // channels (CMYK), so a list set through `set` holds at most five pairs.
  static constexpr std::size_t MAX_CHANNEL = 4;

  // Whether every pair passes every level (true for the empty list).
  bool is_default() const;
  // Replaces the pair of `channel`, growing the list with default pairs as needed, then drops default
  // pairs from the end. A channel beyond MAX_CHANNEL is refused: false, and the list is left as it was.
  [[nodiscard]] bool set(std::size_t channel, const ChannelPair& pair);

  friend bool operator==(const BlendIf&, const BlendIf&) = default;
};

}  // namespace doc::blend_if

namespace base::json {

template <>
struct Form<doc::blend_if::BlendRange> : RecordForm<doc::blend_if::BlendRange> {
  using T = doc::blend_if::BlendRange;
  static constexpr std::string_view name = "BlendRange";
  static constexpr auto fields = std::make_tuple(field<&T::black>("black"), field<&T::white>("white"));
};

template <>
struct Form<doc::blend_if::BlendIf> : RecordForm<doc::blend_if::BlendIf> {
  using T = doc::blend_if::BlendIf;
  static constexpr std::string_view name = "BlendIf";
  static constexpr auto fields = std::make_tuple(field<&T::ranges>("ranges"));
};

}  // namespace base::json
