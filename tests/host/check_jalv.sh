#!/bin/sh
# Plays the LV2 bundle in jalv, a real LV2 host, on a JACK server with the
# dummy backend (no sound card needed).
set -eu
bundle="$(cd "$1" && pwd)"
uri="$2"
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2:/usr/local/lib/lv2"
export JACK_DEFAULT_SERVER="kov3x-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 44100 -p 256 > /tmp/kov3x-jackd-$$.log 2>&1 &
jack_pid=$!
trap 'kill $jack_pid 2>/dev/null || true; rm -f /tmp/kov3x-jackd-$$.log' EXIT
sleep 1
# jalv runs until its standard input closes: three seconds of processing.
out="$( (sleep 3) | timeout 20 jalv -n kov3x-test "$uri" 2>&1)" || { echo "jalv failed"; echo "$out"; exit 1; }
echo "$out" | grep -q "Block length: *256" || { echo "jalv did not start the plug-in"; echo "$out"; exit 1; }
echo "$out" | grep -qi "error\|failed" && { echo "jalv reported an error"; echo "$out"; exit 1; }
echo "jalv played $uri"
