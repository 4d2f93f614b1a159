#!/bin/sh
# Tracktion's pluginval on the built VST3 and LV2 at strictness 10, in its
# fixed order and in random orders over several seeds (hosts call plug-ins
# in no fixed order). The validator is a test tool, built from the copy
# beside the project (../shared/tools/pluginval) into a scratch folder.
#   tests/host/run_pluginval.sh [build folder]       default: build
#   PLUGINVAL=/path/to/pluginval   use that binary instead of building one
#   PLUGINVAL_SEEDS="0x1 0x2 ..."  the random orders to try
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
tools="$(pwd)/../shared/tools/pluginval"
if [ -z "${PLUGINVAL:-}" ]; then
  PLUGINVAL=/tmp/pluginval/bin/pluginval
  [ -x "$PLUGINVAL" ] || bash "$tools/build.sh"
fi
export PLUGINVAL
seeds=${PLUGINVAL_SEEDS:-"0x3e62877 0x6dda4be 0x6c8f8b9 0x1 0x2a 0x5eed 0xbadc0de"}
vst3="$build/KOV3x_artefacts/Release/VST3/KOV3x.vst3"
lv2="$build/KOV3x_artefacts/Release/LV2/KOV3x.lv2"
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
failed=""
run() {
  name=$1; shift
  if xvfb-run -a "$@" >"$log/out" 2>&1; then
    echo "pass  $name"
  else
    echo "FAIL  $name"
    grep -E '!!!|FAILED|not restored|Error' "$log/out" | head -20
    failed="$failed|$name"
  fi
}
for order in fixed $seeds; do
  if [ "$order" = fixed ]; then extra=""; else extra="--randomise --random-seed $order"; fi
  # shellcheck disable=SC2086
  run "VST3 $order" "$PLUGINVAL" --strictness-level 10 $extra --skip-gui-tests --timeout-ms 600000 --validate "$vst3"
  # shellcheck disable=SC2086
  run "LV2 $order" bash "$tools/pluginval-lv2.sh" "$lv2" --strictness-level 10 $extra --skip-gui-tests --timeout-ms 600000
done
if [ -n "$failed" ]; then
  echo "pluginval failed: $failed"
  exit 1
fi
echo "pluginval passed: VST3 and LV2, fixed order and seeds $seeds"
