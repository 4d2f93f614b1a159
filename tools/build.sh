#!/bin/sh
# One entry point for people and CI:
#   tools/build.sh demo   install, build everything, render the demo to demo.wav
#   tools/build.sh test   install, build everything, run every test
set -eu
cd "$(dirname "$0")/.."
mode="${1:-demo}"
sh tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
case "$mode" in
  demo)
    ./build/kov3-render --seed 1 --setting VCAClicks=0 \
      --notes "36:0:0.25,48:0.25:0.25:127,43:0.5:0.5,36:1.0:0.25,39:1.25:0.25:120,41:1.5:0.5" \
      --param kParameterCutoff=0.6 --param kParameterResonance=0.8 \
      --param kParameterEnvmod=0.7 --param kParameterAccent=1 -o demo.wav
    echo "wrote demo.wav; plug-ins are in build/KOV3x_artefacts/Release/"
    ;;
  test)
    cd build && ctest --output-on-failure
    ;;
  *)
    echo "usage: tools/build.sh demo|test" >&2
    exit 2
    ;;
esac
