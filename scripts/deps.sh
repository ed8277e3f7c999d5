#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, when any is missing.
set -euo pipefail
PACKAGES=(build-essential cmake ninja-build pkg-config clang-format
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev libbullet-dev
  nlohmann-json3-dev libcurl4-openssl-dev libtweeny-dev libspdlog-dev
  libsqlite3-dev fonts-dejavu-core fonts-noto-core libgl1-mesa-dri libegl-mesa0
  xvfb xauth mesa-utils libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libx11-dev clang libclang-rt-14-dev lld
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
