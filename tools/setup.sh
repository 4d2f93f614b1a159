#!/bin/sh
# Installs everything the build, the tests and the demo need (Debian 12).
set -eu
packages="build-essential cmake pkg-config juce-modules-source
  libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libgl-dev
  libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  lv2-dev sordi lilv-utils jalv jackd2
  libgtest-dev libgmock-dev libbenchmark-dev midicsv xvfb xauth lintian"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
