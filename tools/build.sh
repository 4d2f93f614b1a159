#!/bin/sh
# One entry point for people and CI:
#   tools/build.sh demo   install, build the plug-ins and tools, render the demo to demo.wav
#   tools/build.sh test   install, build everything, run every test
set -eu
cd "$(dirname "$0")/.."
mode="${1:-demo}"
sh tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
case "$mode" in
  demo)
    # Only what a user runs: the plug-ins, the standalone and the tools.
    cmake --build build -j2 --target KOV3x_All kov3-render kov3-pattern
    ./build/kov3-render --pattern data/patterns/acid-01.pat --tempo 130 --seconds 8 --seed 1 \
      --param kParameterCutoff=0.45 --param kParameterResonance=0.8 --param kParameterEnvmod=0.6 \
      --param kParameterDecay=0.4 --param kParameterAccent=0.9 -o demo.wav
    echo "wrote demo.wav; plug-ins are in build/KOV3x_artefacts/Release/"
    ;;
  test)
    cmake --build build -j2
    cd build && ctest --output-on-failure
    ;;
  *)
    echo "usage: tools/build.sh demo|test" >&2
    exit 2
    ;;
esac
