#!/bin/sh
# Regenerates the manual's pictures (docs/images) from the editor's
# screenshot tests, on a virtual X display. Run after building:
#   sh tools/manual-screenshots.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
mkdir -p docs/images
KOV3X_ARTEFACTS="$PWD/docs/images" KOV3X_SOURCE_DIR="$PWD" \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$build/kov3_editor_tests" --gtest_filter='Screenshots.*'
ls docs/images
