#!/bin/sh
# Validates the built LV2 bundle against the installed LV2 specifications
# with lv2_validate (lv2-dev, through sordi's sord_validate): every file of
# the bundle, no error and no warning.
set -u
bundle="$1"
command -v lv2_validate >/dev/null || { echo "lv2_validate is missing: run tools/setup.sh"; exit 1; }
command -v sord_validate >/dev/null || { echo "sord_validate is missing: run tools/setup.sh"; exit 1; }
ls "$bundle"/*.ttl >/dev/null 2>&1 || { echo "no .ttl files in $bundle"; exit 1; }
out="$(lv2_validate "$bundle"/*.ttl 2>&1)"
status=$?
echo "$out"
# sord_validate reports each problem on a line starting "error:" or
# "warning:", and closes with "Found N errors among M files".
problems="$(echo "$out" | grep -ci '^\(error\|warning\)')"
summary="$(echo "$out" | grep '^Found [0-9]* errors')"
if [ "$status" -ne 0 ] || [ "$problems" -ne 0 ] || ! echo "$summary" | grep -q '^Found 0 errors'; then
  echo "lv2_validate: exit $status, $problems error or warning lines, \"$summary\""
  exit 1
fi
echo "lv2_validate: $(ls "$bundle"/*.ttl | wc -l) files, 0 errors"
