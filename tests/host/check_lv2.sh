#!/bin/sh
# Checks the LV2 bundle with lilv's own tools, as LV2 hosts will see it.
set -eu
bundle="$1"
uri="$2"
[ -f "$bundle/manifest.ttl" ] || { echo "no manifest.ttl in $bundle"; exit 1; }
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2:/usr/local/lib/lv2"
lv2ls | grep -qx "$uri" || { echo "lv2ls does not list $uri"; lv2ls; exit 1; }
info="$(lv2info "$uri")"
echo "$info" | grep -q "Name:.*KOV3x" || { echo "lv2info shows no name"; echo "$info"; exit 1; }
echo "$info" | grep -q "Class: *Instrument Plugin" || { echo "not an instrument"; echo "$info"; exit 1; }
echo "$info" | grep -q "audio_out_2" || { echo "no stereo output"; echo "$info"; exit 1; }
echo "$info" | grep -q "atom#AtomPort" || { echo "no event ports"; echo "$info"; exit 1; }
grep -q "midi:MidiEvent" "$bundle/dsp.ttl" || { echo "no MIDI support declared"; exit 1; }
# Parameters are LV2 patch properties, which lv2info does not list.
grep -q "kParameterCutoff" "$bundle/dsp.ttl" || { echo "no Cutoff parameter"; exit 1; }
echo "lv2 bundle ok: $uri"
