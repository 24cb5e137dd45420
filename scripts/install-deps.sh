#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test,
# skipping those already present. Runs apt-get as root (directly, or through
# sudo when run by another user). Packages are installed without their
# recommendations, so everything used at run time is named here too.
#
#   scripts/install-deps.sh           what the Linux build, its runs and tests need
#   scripts/install-deps.sh windows   also the Windows cross-compiler and what
#                                     its tests run on: Wine, with GStreamer's
#                                     MP3 decoder behind its media framework
#   scripts/install-deps.sh web       also the web build's compiler (emscripten)
#                                     and the browser its tests run in,
#                                     driven through WebDriver
#   scripts/install-deps.sh dist      also what makes the downloads (zip, the
#                                     Debian package tools) and checks them
#                                     (unzip, lintian)
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  libsdl2-dev libmpg123-dev libmp3lame-dev libgl-dev
  googletest libgtest-dev
  clang libclang-rt-dev
  # run: OpenGL on the CPU where there is no graphics card; the X core fonts
  # SDL draws its message boxes with (without them no box can be shown)
  libgl1-mesa-dri xfonts-base
  # the capture program and the tests that look at its output
  ffmpeg
  # scripts/render-farm: GNU parallel, the process tools that end what its
  # jobs leave behind, and ssh and rsync to reach other hosts (the server only
  # for the test that runs a private one on the loopback)
  parallel procps rsync openssh-client openssh-server
  # tests: a virtual X display, keys and window queries, the cursor query,
  # the shader validator, the debugger that holds a program on its way out
  xvfb xauth xdotool x11-utils libxfixes-dev glslang-tools gdb
)
if [ "${1:-}" = windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix
    wine wine64
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  )
fi
if [ "${1:-}" = web ]; then
  packages+=(emscripten chromium chromium-driver python3)
fi
if [ "${1:-}" = dist ]; then
  packages+=(zip unzip dpkg-dev lintian xz-utils binutils-mingw-w64-x86-64)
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
# Another apt may be running (an unattended upgrade, a second install): wait
# up to ten minutes for it instead of failing.
wait_seconds=600
apt_options=(-o "DPkg::Lock::Timeout=$wait_seconds")

# apt-get update does not wait for the lock of the package lists; try again
# while another apt holds it.
deadline=$((SECONDS + wait_seconds))
until log=$("${sudo[@]}" apt-get update -qq "${apt_options[@]}" 2>&1); do
  if ! grep -q "Could not get lock" <<<"$log" || [ "$SECONDS" -ge "$deadline" ]; then
    printf '%s\n' "$log" >&2
    exit 1
  fi
  sleep 5
done
[ -z "$log" ] || printf '%s\n' "$log"
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${apt_options[@]}" "${missing[@]}"
