// The video timeline of an animated document and the frames of video layers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_form.h"
#include "raster/surface.h"

namespace doc::video {

// Frames counted at a frame rate. The defaults are a new timeline's: 30 frames at 30 per second, the
// work area all of them. The timeline commands keep the fields within their bounds, but a stored
// timeline may hold anything, so readers of the positions go through the checked accessors.
struct Timeline {
  float fps = 30;
  std::size_t duration = 30;   // frames
  std::size_t current = 0;     // from 0
  std::size_t work_start = 0;  // first frame of the work area
  std::size_t work_end = 30;   // the frame after its last

  // The current frame within the timeline (the last frame when `current` lies beyond it); none for a
  // timeline without frames.
  std::optional<std::size_t> current_frame() const;
  // The work area as [start, end) within [0, duration]; start == end when it holds no frame.
  std::pair<std::size_t, std::size_t> work_area() const;

  friend bool operator==(const Timeline&, const Timeline&) = default;
};

struct VideoBlank {
  friend bool operator==(const VideoBlank&, const VideoBlank&) = default;
};
struct VideoFile {
  std::string path;  // reloading a frame reads it again from here
  friend bool operator==(const VideoFile&, const VideoFile&) = default;
};

using VideoSourceKinds = std::variant<VideoBlank, VideoFile>;

// Where a video layer's frames came from.
struct VideoSource : VideoSourceKinds {
  using Blank = VideoBlank;
  using File = VideoFile;
  using VideoSourceKinds::VideoSourceKinds;

  friend bool operator==(const VideoSource&, const VideoSource&) = default;
};

// The video part of a layer. Copies share every frame's tiles.
struct VideoData {
  std::vector<raster::Surface> frames;  // as altered
  std::optional<std::vector<raster::Surface>> original_frames;  // kept for restoring
  VideoSource source;
  float fps = 0;
  bool show_altered = false;

  // `frames` when altered frames are shown or no originals are kept, else `original_frames`.
  const std::vector<raster::Surface>& shown_frames() const;
  // The shown frame for the timeline's current frame `current` (the last one beyond the end); null when
  // no frame is shown.
  const raster::Surface* frame_at(std::size_t current) const;

  // Every field, frames included: surfaces compare their storage, tile identity first, so comparing
  // shared frames is cheap and a changed frame makes the layers differ.
  friend bool operator==(const VideoData&, const VideoData&) = default;
};

}  // namespace doc::video

namespace base::json {

template <>
struct Form<doc::video::Timeline> : RecordForm<doc::video::Timeline> {
  using T = doc::video::Timeline;
  static constexpr std::string_view name = "Timeline";
  static constexpr auto fields =
      std::make_tuple(field<&T::fps>("fps"), field<&T::duration>("duration"), field<&T::current>("current"),
                      field<&T::work_start>("work_start").defaulted(), field<&T::work_end>("work_end"));
};

template <>
struct Form<doc::video::VideoFile> : RecordForm<doc::video::VideoFile> {
  static constexpr std::string_view name = "VideoSource::File";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&doc::video::VideoFile::path>("path"));
};

template <>
struct Form<doc::video::VideoSourceKinds> : UnionForm<doc::video::VideoSourceKinds> {
  static constexpr auto cases = std::make_tuple(unit_case<doc::video::VideoBlank>("Blank"),
                                                struct_case<doc::video::VideoFile>("File"));
};
template <>
struct Form<doc::video::VideoSource> : Form<doc::video::VideoSourceKinds> {};

}  // namespace base::json
