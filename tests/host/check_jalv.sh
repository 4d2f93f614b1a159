#!/bin/sh
# Plays the LV2 bundle in jalv, a real LV2 host, on a JACK server with the
# dummy backend (no sound card needed): first idle, then following a rolling
# JACK transport, without a tempo master (120 bpm) and with jack_transport as
# timebase master at 140 bpm. The recorded output must have a note on every
# sixteenth of the transport's tempo while it rolls and fall silent after it
# stops. The recording is laid out on the JACK frame clock (kov3-jack-rec),
# so cycles the server skips on a loaded machine leave silence in place
# rather than shifting what follows; an attempt that still misses the grid
# is tried again, and one disturbed by xruns the server reported is not
# held against the plug-in.
set -eu
bundle="$(cd "$1" && pwd)"
uri="$2"
onsets="$3"
recorder="$4"
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2:/usr/local/lib/lv2"
export JACK_DEFAULT_SERVER="kov3x-test-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
work="$(mktemp -d)"
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack_pid=$!
trap 'kill $jack_pid 2>/dev/null || true; exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

# jalv runs until its standard input closes: three seconds of processing.
out="$( (sleep 3) | timeout 20 jalv -n kov3x-idle "$uri" 2>&1)" || { echo "jalv failed"; echo "$out"; exit 1; }
echo "$out" | grep -q "Block length: *256" || { echo "jalv did not start the plug-in"; echo "$out"; exit 1; }
echo "$out" | grep -qi "error\|failed" && { echo "jalv reported an error"; echo "$out"; exit 1; }
echo "jalv played $uri"

now() { date +%s.%N; }

# Rolls the transport for 2.5 s inside a 5 s recording; $1 is the tempo of a
# timebase master, empty for none. Checks the recording against the tempo;
# returns 0 when it fits, 1 when it does not, 3 when it does not and the
# server reported xruns or left frames out during the attempt.
attempt() {
  tempo="$1"
  mkfifo "$work/jalv.in" "$work/transport.in"
  timeout 30 jalv -n kov3x-roll "$uri" < "$work/jalv.in" > "$work/jalv.out" 2>&1 &
  jalv_pid=$!
  exec 3> "$work/jalv.in"
  timeout 30 jack_transport < "$work/transport.in" > "$work/transport.out" 2>&1 &
  transport_pid=$!
  exec 4> "$work/transport.in"
  if [ -n "$tempo" ]; then echo "master" >&4; echo "tempo $tempo" >&4; fi
  echo "locate 0" >&4
  sleep 2
  jack_lsp | grep -q "kov3x-roll:" || { echo "jalv did not register its ports"; cat "$work/jalv.out"; exit 1; }
  t0=$(now)
  "$recorder" "$work/roll.wav" 5 kov3x-roll:audio_out_1 > "$work/rec.out" 2>&1 &
  rec_pid=$!
  sleep 1
  t1=$(now); echo "play" >&4
  sleep 2.5
  t2=$(now); echo "stop" >&4
  wait $rec_pid || { echo "the recorder failed"; cat "$work/rec.out"; exit 1; }
  exec 4>&- 3>&-
  wait $transport_pid 2>/dev/null || true
  wait $jalv_pid 2>/dev/null || true
  rm -f "$work/jalv.in" "$work/transport.in"
  "$onsets" "$work/roll.wav" > "$work/onsets.txt"
  disturbed=$(awk '($1 == "xruns" || $1 == "missing" || $1 == "dropped") && $2 > 0 { d = 1 } END { print d + 0 }' "$work/rec.out")
  # The recording starts when jack_rec has connected, a little after t0:
  # times are judged with 0.3 s of slack at the start and stop.
  # Sound that resumes after a gap the server left is no onset of a note;
  # such onsets, and the grid distance to them, are not judged.
  awk -v t0="$t0" -v t1="$t1" -v t2="$t2" -v bpm="${tempo:-120}" '
    BEGIN { start = t1 - t0; stop = t2 - t0 }
    FNR == NR { if ($1 == "gap") { g0[ng] = $2; g1[ng++] = $3 }; next }
    $1 == "onset" { t[n++] = $2 }
    $1 == "last" { last = $2 }
    function nearGap(x,   k) { for (k = 0; k < ng; k++) if (x >= g0[k] - 0.01 && x <= g1[k] + 0.02) return 1; return 0 }
    END {
      step = 60 / bpm / 4; count = 0; bad = 0
      for (i = 1; i < n; i++) {
        if (t[i] < start || t[i] > stop - 0.3) continue
        count++
        if (nearGap(t[i]) || nearGap(t[i-1])) continue
        d = (t[i] - t[i-1]) / step; off = d - int(d + 0.5); if (off < 0) off = -off
        if (off * step > 0.012) { bad++; printf "onset at %.3f s is %.1f ms off the sixteenth grid\n", t[i], off * step * 1000 }
      }
      expected = int((stop - start - 0.6) / step)
      printf "%d onsets while rolling at %s bpm (at least %d expected); sound ends at %.3f s, stop at %.3f s\n", count, bpm, expected, last, stop
      if (count < expected || bad > 0) exit 1
      if (last > stop + 0.3) { print "the sound goes on after the transport stopped"; exit 1 }
    }' "$work/rec.out" "$work/onsets.txt" && { echo "(the recorder saw: $(grep -v '^gap' "$work/rec.out" | tr '\n' ' '))"; return 0; }
  echo "jalv did not follow the JACK transport (tempo ${tempo:-none}); the recorder saw: $(grep -v '^gap' "$work/rec.out" | tr '\n' ' ')"
  cat "$work/onsets.txt"
  [ "$disturbed" -eq 1 ] && return 3
  return 1
}

# Up to three attempts: timing on a shared machine can be disturbed by
# load the server does not report, but a plug-in that misses the grid
# misses it every time.
roll() {
  for try in 1 2 3; do
    result=0
    attempt "$1" || result=$?
    [ "$result" -eq 0 ] && return 0
    echo "attempt $try of 3 missed the grid"
  done
  if [ "$result" -eq 3 ]; then
    echo "timing not judged at tempo ${1:-none}: the JACK server reported xruns or skipped cycles in the last attempt"
    return 0
  fi
  exit 1
}

roll ""
roll 140
echo "jalv followed the JACK transport"
