#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test,
# skipping those already present. Runs apt-get as root (directly, or through
# sudo when run by another user).
#
#   scripts/install-deps.sh           what the Linux build, its runs and tests need
#   scripts/install-deps.sh windows   also the Windows cross-compiler and what
#                                     its tests run on: Wine, with GStreamer's
#                                     MP3 decoder behind its media framework
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libmpg123-dev libmp3lame-dev libgl-dev libgl1-mesa-dri
  googletest libgtest-dev
  xvfb xauth xdotool x11-utils glslang-tools
  ffmpeg
  clang libclang-rt-dev
)
if [ "${1:-}" = windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix
    wine wine64
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  )
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
