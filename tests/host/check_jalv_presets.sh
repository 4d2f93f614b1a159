#!/bin/sh
# The LV2 presets in jalv, a real LV2 host, on a JACK server with the
# dummy backend: its preset list (the console's "presets") names "Default"
# and every factory line, and choosing a line's preset ("preset URI") plays
# that line. The sign is the line's rhythm under a rolling JACK transport:
# the default pattern sounds every sixteenth, the line has rests and slides,
# so it starts far fewer notes in the same time.
#   check_jalv_presets.sh BUNDLE URI SOURCE_DIR ONSETS RECORDER
set -eu
bundle="$(cd "$1" && pwd)"
uri="$2"
src="$3"
onsets="$4"
recorder="$5"
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2:/usr/local/lib/lv2"
export JACK_DEFAULT_SERVER="kov3x-presets-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
work="$(mktemp -d)"
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack_pid=$!
trap 'exec 3>&- 4>&- 2>/dev/null || true; kill $jack_pid 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

# jalv runs until its standard input closes; its console answers commands.
out="$( (sleep 2; echo presets; sleep 1) | timeout 20 jalv -n kov3x-list "$uri" 2>&1)" || { echo "jalv failed"; echo "$out"; exit 1; }
for name in Default $(for p in "$src"/data/patterns/factory/*.pat; do basename "$p" .pat; done); do
  echo "$out" | grep -q "($name)\$" || { echo "jalv lists no preset $name"; echo "$out"; exit 1; }
done
echo "jalv lists Default and the factory lines"
line="acid-09-tied-drone"
preset="$(echo "$out" | sed -n "s/^[> ]*\([^ ]*\) ($line)\$/\1/p")"
[ -n "$preset" ] || { echo "no preset URI for $line"; exit 1; }

# Plays 2.5 s of rolling transport after the console command $1 (or none)
# and prints how many notes started.
notes() {
  rm -f "$work/jalv.in" "$work/transport.in"
  mkfifo "$work/jalv.in" "$work/transport.in"
  timeout 30 jalv -n kov3x-preset "$uri" < "$work/jalv.in" > "$work/jalv.out" 2>&1 &
  jalv_pid=$!
  exec 3> "$work/jalv.in"
  timeout 30 jack_transport < "$work/transport.in" > /dev/null 2>&1 &
  transport_pid=$!
  exec 4> "$work/transport.in"
  echo "locate 0" >&4
  sleep 2
  [ -n "$1" ] && echo "$1" >&3
  # The plug-in takes a preset on its message thread, within a tick.
  sleep 1
  "$recorder" "$work/roll.wav" 3.5 kov3x-preset:audio_out_1 > "$work/rec.out" 2>&1 &
  rec_pid=$!
  sleep 0.5
  echo "play" >&4
  sleep 2.5
  echo "stop" >&4
  wait $rec_pid || { echo "the recorder failed"; cat "$work/rec.out" >&2; exit 1; }
  exec 4>&- 3>&-
  wait $transport_pid 2>/dev/null || true
  wait $jalv_pid 2>/dev/null || true
  grep -qi "error" "$work/jalv.out" && { echo "jalv reported an error:" >&2; cat "$work/jalv.out" >&2; exit 1; }
  "$onsets" "$work/roll.wav" | grep -c '^onset'
}
plain="$(notes "")"
chosen="$(notes "preset $preset")"
echo "notes started in 2.5 s: $plain with the default pattern, $chosen after \"preset $preset\""
[ "$plain" -ge 12 ] || { echo "the default pattern did not play"; exit 1; }
[ "$chosen" -ge 3 ] || { echo "the preset's line did not play"; exit 1; }
[ $((chosen * 10)) -le $((plain * 6)) ] || { echo "the preset did not bring $line's rhythm"; exit 1; }
echo "jalv loaded the preset $preset"
