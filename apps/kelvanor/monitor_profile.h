// The display-profile reader: the displays of the X screen (XRandR monitors) with the ICC profiles that
// colour-management daemons put on the root window (_ICC_PROFILE for the first monitor, _ICC_PROFILE_n
// for the n-th). Profile bytes come from other processes and are checked before use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/channel.h"
#include "ui/services.h"

struct _XDisplay;

namespace kelvanor::monitor_profile {

// Larger root-window properties are not read at all.
inline constexpr std::size_t kMaxProfileBytes = 4u << 20;

// One monitor as XRandR lists it, in pixels.
struct Monitor {
  std::string name;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

// "_ICC_PROFILE" for the first monitor, "_ICC_PROFILE_{n}" for the others.
std::string property_name(std::size_t index);

// The profile and its description when the bytes are a readable ICC profile; none otherwise.
struct CheckedProfile {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::string description;
};
std::optional<CheckedProfile> check_profile(std::vector<std::uint8_t> bytes);

// The display records of monitors and their profiles (absent or invalid ones give displays without one).
std::vector<engine::display_color::Display> displays_of(const std::vector<Monitor>& monitors,
                                                        std::vector<std::optional<std::vector<std::uint8_t>>> profiles);

// Reads the displays now (X11; blocks on the X server only), on a connection of its own or on the
// caller's.
ui::DisplaysAnswer detect();
ui::DisplaysAnswer detect_on(_XDisplay* dpy);
// Starts a reading on a background thread and returns where its one answer arrives.
ui::channel::Receiver<ui::DisplaysAnswer> detect_async();

}  // namespace kelvanor::monitor_profile
