#!/bin/sh
# Runs a command with a JACK server (dummy backend) of its own running.
set -eu
export JACK_DEFAULT_SERVER="kov3x-devices-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r 48000 -p 256 > /dev/null 2>&1 &
jack_pid=$!
trap 'kill $jack_pid 2>/dev/null || true' EXIT
sleep 1
KOV3X_JACK_SERVER="$JACK_DEFAULT_SERVER" "$@"
