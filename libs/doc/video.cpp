#include "doc/video.h"

#include <algorithm>

namespace doc::video {

std::optional<std::size_t> Timeline::current_frame() const {
  if (duration == 0) return std::nullopt;
  return std::min(current, duration - 1);
}

std::pair<std::size_t, std::size_t> Timeline::work_area() const {
  std::size_t end = std::min(work_end, duration);
  return {std::min(work_start, end), end};
}

const std::vector<raster::Surface>& VideoData::shown_frames() const {
  return show_altered || !original_frames ? frames : *original_frames;
}

const raster::Surface* VideoData::frame_at(std::size_t current) const {
  const auto& shown = shown_frames();
  if (shown.empty()) return nullptr;
  return &shown[std::min(current, shown.size() - 1)];
}

}  // namespace doc::video
