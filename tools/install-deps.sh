#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test, but only
# when something is missing. Safe to run again and again.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the MediaInfo query program is watched opening files in a test
  strace
  # media
  libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswresample-dev
  libswscale-dev libavdevice-dev libavcodec-extra libmediainfo0v5
  libtag1-dev ffmpeg sox espeak-ng
  # a decimal-comma locale is compiled by the picture tests (localedef)
  locales
  # effect library
  libfftw3-dev libsoundtouch-dev libwebrtc-audio-processing-dev
  # foundation
  libcurl4-openssl-dev libjsoncpp-dev libpugixml-dev libssl-dev openssl
  libboost-filesystem-dev libboost-regex-dev libboost-system-dev
  python3
  # window system and toolkit
  libgtk-3-dev libcairo2-dev libpango1.0-dev libgdk-pixbuf-2.0-dev libx11-dev libxext-dev libxcomposite-dev libwebkit2gtk-4.1-dev
  fonts-noto-cjk xvfb xauth xdotool x11-utils imagemagick
  # the texts in the skin pictures (tools/skins)
  pango1.0-tools
  # developer mixes for the separation evaluation
  fluidsynth fluid-soundfont-gm timgm6mb-soundfont musescore-general-soundfont-small flite python3-numpy
  festival festvox-kallpc16k festvox-us-slt-hts csound-soundfont opl3-soundfont
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
