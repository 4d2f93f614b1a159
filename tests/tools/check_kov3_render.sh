#!/bin/sh
# Runs kov3-render the way a user does: float output that keeps values
# beyond full scale, engine 6 below 44.1 kHz, and everything that must fail
# with exit 2 and one line while an existing output stays exactly as it
# was: a full disk, a folder that cannot be written to, a folder as the
# output, pipes and devices, files that are not patterns, lengths and
# settings out of range. A pipe as Config.ini must not hang the renderer.
#   check_kov3_render.sh TOOL SOURCE_DIR
set -u
tool=$1
src=$2
work=$(mktemp -d)
chmod 755 "$work"
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A data folder of our own, so the user's Config.ini plays no part.
export XDG_DATA_HOME="$work/xdg"
mkdir -p "$XDG_DATA_HOME/Quorvane/KOV3x"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect CODE CMD...: exit code, with stderr kept in $work/err. A hang is
# cut after 60 s and counts as a failure.
expect() {
  want=$1
  shift
  timeout 60 "$@" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" -eq "$want" ] || fail "exit $got (wanted $want): $* -- $(head -c 300 "$work/err")"
}

# The float samples of a WAV file written by the tool, one per line.
floats() {
  at=$(grep -obUa 'data' "$1" | head -n 1 | cut -d: -f1)
  od -A n -v -t f4 -j $((at + 8)) "$1" | tr -s ' ' '\n' | grep -v '^$'
}

# ---------------------------------------------------------------- output formats
expect 0 "$tool" --help
grep -q -- '--format' "$work/out" || fail "--help does not name --format"
grep -qi 'clip' "$work/out" || fail "--help does not say that integer output clips"
grep -q -- "--param over the pattern file" "$work/out" || fail "--help does not say that --param wins over the pattern file"

loud="--engine 2 --notes 36:0:0.5:127,24:0.5:0.5:127 --param kParameterVolume=1 --param kParameterCutoff=1
      --param kParameterEnvmod=1 --param kParameterResonance=1 --param kParameterAccent=1 --seed 1"
# shellcheck disable=SC2086
expect 0 "$tool" $loud --setting OutputClipping=0 --format f32 -o "$work/free.wav"
over=$(floats "$work/free.wav" | awk '$1 > 1.0 || $1 < -1.0 { n++ } END { print n + 0 }')
[ "$over" -gt 0 ] || fail "f32 with the limiter off kept no sample beyond 1.0"
# shellcheck disable=SC2086
expect 0 "$tool" $loud --format f32 -o "$work/limited.wav"
over=$(floats "$work/limited.wav" | awk '$1 > 0.99 || $1 < -0.99 { n++ } END { print n + 0 }')
[ "$over" -eq 0 ] || fail "f32 with the limiter on has $over samples beyond 0.99"
# shellcheck disable=SC2086
expect 0 "$tool" $loud --setting OutputClipping=0 -o "$work/int.wav"
[ "$(head -c 4 "$work/int.wav")" = RIFF ] || fail "the default output is not a RIFF file"

# Engine 6 below 44.1 kHz with the filter open sounds instead of turning to NaN.
for rate in 24000 32000 40000; do
  expect 0 "$tool" --engine 6 --rate $rate --notes 45:0:1 --seconds 1.5 --param kParameterCutoff=1 \
    --param kParameterEnvmod=1 --param kParameterResonance=1 --param kParameterAccent=1 -o "$work/e6.wav"
  grep -qi nan "$work/err" && fail "engine 6 at $rate Hz: $(cat "$work/err")"
  grep -q 'peak=0\.000000' "$work/err" && fail "engine 6 at $rate Hz is silent"
done

# ---------------------------------------------------------------- failed writes
# must_fail_keeping FILE CONTENT CMD...: exit 2, one line, FILE unchanged,
# no temporary file left beside it.
must_fail_keeping() {
  file=$1
  content=$2
  shift 2
  expect 2 "$@"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line for: $* -- $(cat "$work/err")"
  [ "$(cat "$file" 2>/dev/null)" = "$content" ] || fail "the old $file changed: $*"
  ls -A "$(dirname "$file")" | grep -q 'kov3-render-' && fail "temporary file left beside $file"
}

# A full disk: a small tmpfs where we may mount one, else a file size limit
# (the writes fail the same way, with the signal ignored).
mkdir "$work/full"
if mount -t tmpfs -o size=64k kov3-full "$work/full" 2>/dev/null; then
  mounted="$work/full"
  printf 'old' >"$work/full/out.wav"
  must_fail_keeping "$work/full/out.wav" old "$tool" --seconds 2 -o "$work/full/out.wav"
  umount "$work/full" && mounted=""
else
  echo "no tmpfs here: a file size limit stands in for the full disk"
fi
printf 'old' >"$work/full/out.wav"
must_fail_keeping "$work/full/out.wav" old sh -c "trap '' XFSZ; ulimit -f 64; exec \"\$0\" --seconds 2 -o \"\$1\"" \
  "$tool" "$work/full/out.wav"

# An output that can be written to in a folder that cannot: root writes
# anywhere, so the tool runs as nobody then.
mkdir "$work/locked"
printf 'old' >"$work/locked/out.wav"
chmod 666 "$work/locked/out.wav"
chmod 555 "$work/locked"
if [ "$(id -u)" -eq 0 ]; then
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
else
  as_user=""
fi
# shellcheck disable=SC2086
must_fail_keeping "$work/locked/out.wav" old $as_user "$tool" --seconds 1 -o "$work/locked/out.wav"
chmod 755 "$work/locked"

# A folder as the output: refused, the folder left alone.
mkdir "$work/folder"
expect 2 "$tool" --seconds 1 -o "$work/folder"
[ -d "$work/folder" ] || fail "-o naming a folder replaced it"

# A successful render replaces an existing file whole, keeping its mode.
printf 'old' >"$work/replace.wav"
chmod 640 "$work/replace.wav"
expect 0 "$tool" --seconds 0.5 -o "$work/replace.wav"
[ "$(head -c 4 "$work/replace.wav")" = RIFF ] || fail "a render did not replace the old file"
[ "$(stat -c %a "$work/replace.wav")" = 640 ] || fail "a render changed the file's mode"

# ---------------------------------------------------------------- bad input
mkfifo "$work/pipe.pat"
ln -s /dev/zero "$work/zero.pat"
: >"$work/empty.pat"
head -c 2048 /dev/zero >"$work/zeros.pat"
# Bytes of every value, a stand-in for a random file that repeats exactly.
awk 'BEGIN { for (i = 0; i < 1024; i++) printf "%c", (i * 37 + 11) % 256 }' >"$work/random.pat"
cp "$src/README.md" "$work/readme.pat"
for bad in pipe zero empty zeros random readme; do
  expect 2 "$tool" --pattern "$work/$bad.pat" -o "$work/bad.wav"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line for the pattern $bad"
done
for args in "--notes 36:50000:1" "--notes 36:1e300:1" "--notes 36:3599:2" \
  "--setting EmulationEngine=9" "--setting VCOMode=1e9" "--setting VCOMode=1.5" "--setting NoSuchKey=1" \
  "--format f64" "--seconds 3601"; do
  # shellcheck disable=SC2086
  expect 2 "$tool" $args -o "$work/bad.wav"
done
[ -e "$work/bad.wav" ] && fail "refused input wrote an output"
expect 0 "$tool" --pattern "$src/data/patterns/acid-01.pat" --seconds 1 -o "$work/good.wav"

# ---------------------------------------------------------------- who wins
# The command line over the pattern file's knob tags: --param over every
# tag, --setting PatternLock=1 keeping the tags out, the tags over the
# defaults. Two pattern files with the same steps and different Cutoff
# tags, without companions, so only the tags differ.
mkdir "$work/wins"
cp "$src/data/patterns/factory/acid-01-minor-bounce.pat" "$work/wins/low.pat"
sed 's/Cutoff: [0-9.]*/Cutoff: 0.900000/' "$work/wins/low.pat" >"$work/wins/high.pat"
grep -q 'Cutoff: 0.450000' "$work/wins/low.pat" || fail "the factory line no longer carries Cutoff: 0.45"
grep -q 'Cutoff: 0.900000' "$work/wins/high.pat" || fail "the high-cutoff copy has no Cutoff tag"
# render NAME ARGS...: one second of the line, repeatable.
render() {
  name=$1
  shift
  expect 0 "$tool" --seconds 1 --seed 7 --setting VCAClicks=0 "$@" -o "$work/wins/$name.wav"
}
render low --pattern "$work/wins/low.pat"
render high --pattern "$work/wins/high.pat"
render low_p01 --pattern "$work/wins/low.pat" --param kParameterCutoff=0.1
render low_p09 --pattern "$work/wins/low.pat" --param kParameterCutoff=0.9
render high_p01 --pattern "$work/wins/high.pat" --param kParameterCutoff=0.1
render low_p045 --pattern "$work/wins/low.pat" --param kParameterCutoff=0.45
render p01_first --param kParameterCutoff=0.1 --pattern "$work/wins/low.pat"
render low_lock --pattern "$work/wins/low.pat" --setting PatternLock=1
render high_lock --pattern "$work/wins/high.pat" --setting PatternLock=1
render high_lock_p09 --pattern "$work/wins/high.pat" --setting PatternLock=1 --param kParameterCutoff=0.9
# same|differ A B WHY
while read -r how a b why; do
  [ -n "$how" ] || continue
  if cmp -s "$work/wins/$a.wav" "$work/wins/$b.wav"; then same=same; else same=differ; fi
  [ "$same" = "$how" ] || fail "$a and $b $same, but they should $how: $why"
done <<EOF_TABLE
differ low high the Cutoff tag sets the cutoff
differ low_p01 low_p09 --param beats the Cutoff tag
same low_p01 high_p01 --param beats either tag
same low_p045 low --param naming the tag's value changes nothing
same p01_first low_p01 the order on the command line does not matter
differ low low_p01 --param changes the line's sound
same low_lock high_lock PatternLock=1 keeps the tags out
differ high high_lock PatternLock=1 leaves the default cutoff
differ high_lock high_lock_p09 --param still applies under PatternLock=1
EOF_TABLE

# A Config.ini that is a pipe or a device is passed over at start-up.
for kind in pipe device; do
  rm -f "$XDG_DATA_HOME/Quorvane/KOV3x/Config.ini"
  if [ $kind = pipe ]; then mkfifo "$XDG_DATA_HOME/Quorvane/KOV3x/Config.ini"
  else ln -s /dev/zero "$XDG_DATA_HOME/Quorvane/KOV3x/Config.ini"; fi
  expect 0 "$tool" --seconds 0.5 -o "$work/config.wav"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "kov3-render checks passed"
