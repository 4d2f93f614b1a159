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
# Each parameter's default, as hosts read it from the description, is the
# one the parameter table gives.
for pair in Tuning=0.5 Cutoff=0 Resonance=0 Envmod=0 Decay=0 Accent=0 Volume=0.75 Waveform=0 \
    Highpass=0 Drive=0 Distort=0 DistortMode=0 ResoTrim=0.5 GateTrim=0.5 Detune=0.5 BassBoost=0.5 \
    VCFTrim=0.5 TrebleBoost=0.5 Pregain=0.5 VCANoiseLevel=0.2 VCOFlutter=0.1 VCOOffset=0.5; do
  id="kParameter${pair%%=*}"; want="${pair#*=}"
  got="$(awk -v id="plug:$id" '$1 == id { inside = 1; next } inside && $1 == "lv2:default" { print $2; exit }' "$bundle/dsp.ttl")"
  awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && a + 0 == b + 0) }' \
    || { echo "$id: default '$got' in dsp.ttl, the table says $want"; exit 1; }
done
# The programs are LV2 presets a host lists by name: "Default" and every
# factory line, named as its file.
src="${3:-}"
presets="$(echo "$info" | sed -n '/^[[:space:]]*Presets:/,/^[[:space:]]*$/p' | sed 's/^[[:space:]]*Presets:[[:space:]]*//')"
echo "$presets" | grep -q "^[[:space:]]*Default$" || { echo "lv2info lists no Default preset"; echo "$info"; exit 1; }
if [ -n "$src" ]; then
  count=0
  for pat in "$src"/data/patterns/factory/*.pat; do
    name="$(basename "$pat" .pat)"
    echo "$presets" | grep -q "^[[:space:]]*$name$" || { echo "lv2info lists no preset $name"; echo "$presets"; exit 1; }
    count=$((count + 1))
  done
  listed="$(echo "$presets" | grep -c "^[[:space:]]*[A-Za-z0-9]")"
  [ "$listed" -eq $((count + 1)) ] || { echo "lv2info lists $listed presets, expected $((count + 1))"; echo "$presets"; exit 1; }
fi
echo "lv2 bundle ok: $uri"
