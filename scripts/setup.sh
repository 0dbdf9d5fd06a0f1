#!/usr/bin/env bash
# Installs, through apt, every Debian package that building, testing and running Kelvanor needs.
# Idempotent: packages already present are skipped, and nothing is fetched from anywhere but apt.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # libraries linked into the program
  libtbb-dev libfmt-dev libicu-dev
  # keyboard shortcut set files (XML, read with document type declarations refused)
  libpugixml-dev
  # native format: CRC-32, raw deflate, Zstandard, PNG previews; deflated interface data
  zlib1g-dev libdeflate-dev libzstd-dev libpng-dev
  # OpenGL 4.5 through EGL (headless in tests) with Mesa's drivers (llvmpipe is the software adapter)
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  # the interface: SDL2 windows and input, Dear ImGui widgets, XInput2 pen samples, fonts through
  # FreeType and fontconfig, and Xvfb so the window tests run without a display
  libsdl2-dev libimgui-dev libx11-dev libxi-dev libfreetype-dev libfontconfig-dev xvfb xauth
  # the desktop's file chooser over D-Bus; display lists and screen capture on X11
  libdbus-1-dev libxrandr-dev libxext-dev libgl1-mesa-dev
  fonts-inter fonts-dejavu-core fonts-hack fonts-wqy-zenhei fonts-thai-tlwg
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the other side of the clipboard and window tests
  xclip xdotool
  # BLAKE3 oracle for the hash tests
  b3sum
  # references used only by tests and benchmarks, and real profiles to test against
  liblcms2-dev icc-profiles-free colord-data argyll libgs-common libcairo2-dev
  libvips-dev
  libopencv-dev
)

# With --bench, also what only the benchmarks compare against: another editor's layered format (XCF),
# written from the command line for the save benchmark's scale.
if [ "${1:-}" = "--bench" ]; then
  packages+=(gimp)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
