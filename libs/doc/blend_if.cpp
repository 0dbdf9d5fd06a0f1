#include "doc/blend_if.h"

#include <algorithm>

namespace doc::blend_if {
namespace {

bool is_default_pair(const ChannelPair& p) { return p == ChannelPair{}; }

}  // namespace

bool BlendIf::is_default() const { return std::all_of(ranges.begin(), ranges.end(), is_default_pair); }

bool BlendIf::set(std::size_t channel, const ChannelPair& pair) {
  // No colour mode has more channels; growing the list to an index a caller got wrong would cost memory
  // in proportion to it.
  if (channel > MAX_CHANNEL) return false;
  if (channel < ranges.size()) {
    ranges[channel] = pair;
  } else if (!is_default_pair(pair)) {
    ranges.resize(channel + 1);
    ranges[channel] = pair;
  }
  // A default pair beyond the end would be trimmed again at once, so the list is not grown for it.
  while (!ranges.empty() && is_default_pair(ranges.back())) ranges.pop_back();
  return true;
}

}  // namespace doc::blend_if
