#!/bin/sh
# CPU of the standalone's message thread while the panel sits idle: audio
# running through a JACK dummy server at 48 kHz / 512, the classic view
# showing, nothing moving. Prints the share of one core over the window.
#   sh bench/editor_idle.sh [STANDALONE] [SECONDS]
set -eu
app=${1:-build/KOV3x_artefacts/Release/Standalone/KOV3x}
seconds=${2:-30}
app=$(realpath "$app")
work=$(mktemp -d)
export HOME="$work" JACK_DEFAULT_SERVER="kov3x-idle-$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jack_pid=$!
app_pid=
cleanup() { [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; kill "$jack_pid" 2>/dev/null; sleep 0.5; rm -rf "$work"; }
trap cleanup EXIT
sleep 1
# The standalone opens the JACK device it finds in its settings.
mkdir -p "$work/.config"
cat > "$work/.config/KOV3x.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML
"$app" > "$work/app.log" 2>&1 &
app_pid=$!
sleep 8   # start-up text, lamp sweep and first paints are over
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/task/$app_pid/stat"; }
all() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
connected=$(jack_lsp 2>/dev/null | grep -c KOV3x || true)
m0=$(ticks); a0=$(all); t0=$(date +%s.%N)
sleep "$seconds"
m1=$(ticks); a1=$(all); t1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
awk -v m="$((m1 - m0))" -v a="$((a1 - a0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v ports="$connected" 'BEGIN {
    s = t1 - t0
    printf "message thread %.2f %% of a core, whole process %.2f %% (%.1f s, %d JACK ports of KOV3x)\n",
           100 * m / hz / s, 100 * a / hz / s, s, ports }'
