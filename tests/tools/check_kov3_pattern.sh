#!/bin/sh
# Runs kov3-pattern the way a user does: show and convert on the hand-made
# fixtures (and on the foreign files when they lie beside the source tree),
# bad input that must exit 2 without writing anything, and a MIDI export
# read back by midicsv, a parser that owes nothing to our writer.
#   check_kov3_pattern.sh TOOL SOURCE_DIR FOREIGN_DIR
set -u
tool=$1
src=$2
foreign=$3
own="$src/tests/fixtures/import"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect CODE CMD... : exit code, with stdout and stderr kept for the checks.
expect() {
  want=$1
  shift
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" -eq "$want" ] || fail "exit $got (wanted $want): $* -- $(head -c 300 "$work/err")"
}

has() {
  grep -qF -- "$2" "$1" || fail "$1 lacks: $2"
}

# ---------------------------------------------------------------- show
expect 0 "$tool" show "$own/bank.ph"
has "$work/out" "bank.ph, slot 1"
has "$work/out" "length 16, triplet off, shuffle 0"
has "$work/out" "   2 D#      15 up     gate -      -"
has "$work/out" "   5 C-      12 -      rest -      -"
has "$work/out" "   6 A-      -3 -      gate accent slide"
[ "$(grep -c '^ *[0-9]' "$work/out")" -eq 16 ] || fail "show prints one row per step"
expect 0 "$tool" show "$own/bank.tb" --slot 4
has "$work/out" "length 4, triplet on, shuffle 24"
expect 0 "$tool" show --slot 3 "$own/bank.tb"
has "$work/out" "   2 G-       7 -      tie  accent slide"

# ---------------------------------------------------------------- bad input
printf 'not a pattern\n' >"$work/broken.seq"
printf 'BARS\t= 32\n' >"$work/track.prm"
printf 'keep' >"$work/kept.mid"
for args in \
  "show" \
  "show $own/bank.ph --frobnicate" \
  "show $own/bank.ph $own/bank.tb" \
  "print $own/bank.ph" \
  "show $work/missing.seq" \
  "show $work" \
  "show $work/broken.seq" \
  "show $work/track.prm" \
  "show $own/README.md" \
  "show $own/bank.ph --slot 4" \
  "show $own/bank.ph --slot 0" \
  "show $own/bank.ph --slot x" \
  "show $own/bank.tb --slot 25" \
  "show $own/bank.ph --slot" \
  "convert $own/bank.ph $work/kept.mid --tempo 2" \
  "convert $own/bank.ph $work/out.wav" \
  "convert $own/bank.ph $work/out.repatch --tempo 120" \
  "convert $work/broken.seq $work/kept.mid" \
  "convert $own/bank.ph $work/no/such/dir/out.mid"; do
  # shellcheck disable=SC2086
  case "$args" in
    *no/such/dir*) expect 1 "$tool" $args ;;
    *) expect 2 "$tool" $args ;;
  esac
  [ -s "$work/err" ] || fail "no message for: $args"
done
[ "$(cat "$work/kept.mid")" = keep ] || fail "a failed convert touched its output"
ls -A "$work" | grep -q kov3-pattern && fail "temporary files left behind"
[ -e "$work/out.wav" ] || [ -e "$work/out.repatch" ] && fail "a refused convert wrote a file"

# Pipes, devices and files that are not patterns, whatever their names say.
mkfifo "$work/pipe.pat"
ln -s /dev/zero "$work/zero.pat"
: >"$work/empty.pat"
head -c 2048 /dev/zero >"$work/zeros.pat"
awk 'BEGIN { for (i = 0; i < 1024; i++) printf "%c", (i * 37 + 11) % 256 }' >"$work/random.pat"
cp "$own/README.md" "$work/readme.pat"
# A TB-03 pattern of four steps cut inside its last step line.
printf 'END_STEP\t= 3\nTRIPLET\t= 0\nSTEP 1\t= STATE=1 NOTE=36 ACCENT=0 SLIDE=0\nSTEP 2\t= STATE=1 NOTE=38 ACCENT=1 SLIDE=0\nSTEP 3\t= STATE=0 NOTE=36 ACCENT=0 SLIDE=0\nSTEP 4\t= STATE=1 NO' >"$work/cut.prm"
for bad in pipe.pat zero.pat empty.pat zeros.pat random.pat readme.pat cut.prm; do
  expect 2 timeout 20 "$tool" show "$work/$bad"
  expect 2 timeout 20 "$tool" convert "$work/$bad" "$work/kept.mid"
  [ -s "$work/err" ] || fail "no message for: $bad"
done
[ "$(cat "$work/kept.mid")" = keep ] || fail "a refused input touched the output"
rm -f "$work/pipe.pat" "$work/zero.pat"

# ---------------------------------------------------------------- convert
expect 0 "$tool" convert "$own/bank.ph" "$work/two.pat" --slot 2 --tempo 133
has "$work/two.pat" "; KOV3 Meta tag: 64"
has "$work/two.pat" "Tempo: 133.000000"
[ "$(grep -vc '^;' "$work/two.pat")" -eq 64 ] || fail "slot 2 has 64 steps"
[ "$(wc -l <"$work/two.param")" -eq 22 ] || fail "the companion holds 22 parameters"
has "$work/two.param" '"Cutoff" = 0.00000000'
expect 0 "$tool" show "$work/two.pat"
has "$work/out" "length 64"
# A .pat and its .param change together or not at all: with the companion's
# name taken by a folder the second rename fails, and the old .pat stays.
printf 'old pattern' >"$work/pair.pat"
mkdir -p "$work/pair.param/inside"
expect 1 "$tool" convert "$own/bank.ph" "$work/pair.pat"
[ "$(cat "$work/pair.pat")" = "old pattern" ] || fail "a failed convert replaced the .pat without its .param"
mkdir -p "$work/lone.param/inside"
expect 1 "$tool" convert "$own/bank.ph" "$work/lone.pat"
[ -e "$work/lone.pat" ] && fail "a failed convert left a .pat without its .param"
ls -A "$work" | grep -q kov3-pattern && fail "temporary files left behind"
rm -rf "$work/pair.param" "$work/lone.param"
expect 0 "$tool" convert "$own/bank.ph" "$work/pair.pat"
has "$work/pair.pat" "; KOV3 Meta tag:"
[ -s "$work/pair.param" ] || fail "convert wrote no companion over a free name"
ls -A "$work" | grep -q kov3-pattern && fail "temporary files left behind"
expect 0 "$tool" convert "$own/bank.tb" "$work/b.REPATCH" --slot 13
has "$work/b.REPATCH" '<Value property="dpatternlength"  type="number" >'
has "$work/b.REPATCH" '<Value property="dup15"  type="number" >'

# ---------------------------------------------------------------- MIDI read back
# readback NAME [ARGS]: NAME.pat converted to .mid and read by midicsv must
# give want.csv exactly.
readback() {
  name=$1
  shift
  expect 0 "$tool" convert "$work/$name.pat" "$work/$name.mid" "$@"
  midicsv "$work/$name.mid" "$work/$name.csv" || fail "midicsv cannot read $name.mid"
  diff -u "$work/want.csv" "$work/$name.csv" || fail "$name.mid read back differs"
}

if command -v midicsv >/dev/null 2>&1; then
  # C accent slide, E (accent carried), G up, rest, A down slide, A.
  printf '; KOV3 Meta tag: 6\n0 0 0 1 1 1\n4 0 0 0 0 1\n7 0 1 0 0 1\n0 0 0 0 0 0\n-3 1 0 0 1 1\n-3 0 0 0 0 1\n' \
    >"$work/line.pat"
  cat >"$work/want.csv" <<'CSV'
0, 0, Header, 0, 1, 96
1, 0, Start_track
1, 0, Note_on_c, 0, 36, 127
1, 24, Note_on_c, 0, 40, 127
1, 36, Note_off_c, 0, 36, 127
1, 36, Note_off_c, 0, 40, 127
1, 48, Note_on_c, 0, 55, 99
1, 60, Note_off_c, 0, 55, 99
1, 96, Note_on_c, 0, 21, 99
1, 120, Note_on_c, 0, 33, 99
1, 132, Note_off_c, 0, 21, 99
1, 132, Note_off_c, 0, 33, 99
1, 132, End_track
0, 0, End_of_file
CSV
  readback line

  # Triplet timing and a tempo event from --tempo.
  printf '; KOV3 Meta tag: 2147483651\n0 0 0 0 0 1\n2 0 0 0 0 1\n4 0 0 0 1 1\n' >"$work/tri.pat"
  cat >"$work/want.csv" <<'CSV'
0, 0, Header, 0, 1, 96
1, 0, Start_track
1, 0, Tempo, 428571
1, 0, Note_on_c, 0, 36, 99
1, 16, Note_off_c, 0, 36, 99
1, 32, Note_on_c, 0, 38, 99
1, 48, Note_off_c, 0, 38, 99
1, 64, Note_on_c, 0, 40, 99
1, 96, Note_off_c, 0, 40, 99
1, 96, End_track
0, 0, End_of_file
CSV
  readback tri --tempo 140
else
  fail "midicsv is not installed (tools/setup.sh installs it)"
fi

# ---------------------------------------------------------------- analyze
# WAV files written byte by byte: 16 steps of a square wave, per four steps
# a loud C, a quiet G, a loud C and a rest, each note sounding for the first
# half of its step. The notes sit a third of a semitone sharp, as we advise
# users to record, so the analyzer's truncation lands on them.
# Functions share the script's variables, so each counts with its own.
le() {
  le_n=$1
  le_i=0
  while [ "$le_i" -lt "$2" ]; do
    # shellcheck disable=SC2059
    printf "\\$(printf '%03o' $((le_n & 255)))"
    le_n=$((le_n >> 8))
    le_i=$((le_i + 1))
  done
}
# wavhead RATE CHANNELS FRAMES: a 16-bit PCM header.
wavhead() {
  bytes=$(($3 * $2 * 2))
  printf 'RIFF'; le $((36 + bytes)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le "$2" 2
  le "$1" 4; le $(($1 * $2 * 2)) 4; le $(($2 * 2)) 2; le 16 2; printf 'data'; le "$bytes" 4
}
# cycles PERIOD COUNT LOUD CHANNELS: square cycles; channel 1 is channel 0
# inverted, so a reader that mixed the channels would hear nothing.
cycles() {
  h=$(($1 / 2))
  if [ "$3" = loud ]; then hi='\000\060'; lo='\000\320'; else hi='\000\020'; lo='\000\360'; fi
  if [ "$4" = 2 ]; then up="$hi$lo"; down="$lo$hi"; else up=$hi; down=$lo; fi
  one=$(mktemp -p "$work")
  # shellcheck disable=SC2059
  { printf "$up%.0s" $(seq "$h"); printf "$down%.0s" $(seq "$h"); } >"$one"
  c_i=0
  while [ "$c_i" -lt "$2" ]; do cat "$one"; c_i=$((c_i + 1)); done
  rm -f "$one"
}
# line RATE CHANNELS STEP C_PERIOD G_PERIOD
line() {
  wavhead "$1" "$2" $((16 * $3))
  i=0
  while [ "$i" -lt 16 ]; do
    case $((i % 4)) in
      0 | 2) p=$4; loud=loud ;;
      1) p=$5; loud=quiet ;;
      3) p=0 ;;
    esac
    n=0
    if [ "$p" -gt 0 ]; then n=$(($3 / 2 / p)); cycles "$p" "$n" "$loud" "$2"; fi
    head -c $((($3 - n * p) * $2 * 2)) /dev/zero
    i=$((i + 1))
  done
}
line 44100 1 5512 662 442 >"$work/mono44.wav"
line 96000 2 12000 1442 962 >"$work/stereo96.wav"
{ wavhead 44100 1 88200; head -c 176400 /dev/zero; } >"$work/silence.wav"
{ wavhead 44100 2 10; head -c 40 /dev/zero; } >"$work/short.wav"
head -c 1000 "$work/mono44.wav" >"$work/truncated.wav"

expect 0 "$tool" analyze "$work/mono44.wav" "$work/mono44.pat"
[ -s "$work/mono44.param" ] || fail "analyze wrote no companion"
expect 0 "$tool" show "$work/mono44.pat"
has "$work/out" "length 16, triplet off, shuffle 0"
has "$work/out" "   1 C-       0 -      gate accent -"
has "$work/out" "   2 G-       7 -      gate -      -"
has "$work/out" "   4 C#       1 down   rest -      -"
has "$work/out" "  15 C-       0 -      gate accent -"
[ "$(grep -c ' rest ' "$work/out")" -eq 4 ] || fail "analyze: one rest in every four steps"
# The same bar at 96 kHz in channel 0 of a stereo file, with the markers
# given backwards and past the end.
expect 0 "$tool" analyze "$work/stereo96.wav" "$work/stereo96.pat" --from 9 --to 0
cmp -s "$work/mono44.pat" "$work/stereo96.pat" || fail "96 kHz stereo reads otherwise than 44.1 kHz mono"
# Half the bar as eight steps gives the first eight.
expect 0 "$tool" analyze "$work/mono44.wav" "$work/half.pat" --steps 8 --to 0.99982
expect 0 "$tool" show "$work/half.pat"
has "$work/out" "length 8,"
has "$work/out" "   6 G-       7 -      gate -      -"
expect 0 "$tool" analyze "$work/silence.wav" "$work/silence.pat"
expect 0 "$tool" show "$work/silence.pat"
[ "$(grep -c ' rest ' "$work/out")" -eq 16 ] || fail "a silent bar is 16 rests"
# A loop of three bars at 120 bpm, recorded from its seventh step on and
# dropped without markers: a loud low C on the one, quieter Cs on the other
# beats, a G on the fourth sixteenth of each half bar.
loopfile() {
  wavhead 44100 1 $((48 * 5512))
  i=6
  while [ "$i" -lt 54 ]; do
    case $((i % 16)) in
      0) p=662; loud=loud ;;
      4 | 8 | 12) p=662; loud=quiet ;;
      3 | 11) p=442; loud=quiet ;;
      *) p=0 ;;
    esac
    n=0
    if [ "$p" -gt 0 ]; then n=$((5512 / 2 / p)); cycles "$p" "$n" "$loud" 1; fi
    head -c $(((5512 - n * p) * 2)) /dev/zero
    i=$((i + 1))
  done
}
loopfile >"$work/loop.wav"
expect 0 "$tool" analyze "$work/loop.wav" "$work/loop.pat"
has "$work/out" "120.0 bpm, bar 1 of 2"
expect 0 "$tool" show "$work/loop.pat"
has "$work/out" "   1 C-       0 -      gate accent -"
has "$work/out" "   4 G-       7 -      gate -      -"
has "$work/out" "   5 C-       0 -      gate -      -"
[ "$(grep -c ' rest ' "$work/out")" -eq 10 ] || fail "analyze of a loop: ten rests in the pass"
grep -q "Tempo: 120" "$work/loop.pat" || fail "the loop's tempo goes into the pattern file"
# With markers it reads what they hold, as before: the first bar, rotated.
expect 0 "$tool" analyze "$work/loop.wav" "$work/marked.pat" --from 0 --to 2.0001
[ -s "$work/out" ] && fail "analyze with markers prints no tempo: $(cat "$work/out")"
expect 0 "$tool" show "$work/marked.pat"
has "$work/out" "  11 C-       0 -      gate accent -"
# Headers that promise more than the file holds, with memory held to
# 300 MB: refused (or, for a valid file of 65535 channels, read) at once.
# wavhead8 CHANNELS DATA_BYTES: an 8-bit PCM header.
wavhead8() {
  printf 'RIFF'; le $((36 + $2)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le "$1" 2
  le 44100 4; le $((44100 * $1)) 4; le "$1" 2; le 8 2; printf 'data'; le "$2" 4
}
wavhead 44100 1 2147483520 >"$work/huge.wav"
truncate -s $((44 + 4294967040)) "$work/huge.wav"
{ wavhead 44100 1 100000; head -c 2000 /dev/zero; } >"$work/long-data.wav"
wavhead8 65535 $((65535 * 4000)) >"$work/wide.wav"
truncate -s $((44 + 65535 * 4000)) "$work/wide.wav"
for crafted in huge long-data; do
  expect 2 sh -c 'ulimit -v 300000; exec timeout 20 "$0" analyze "$1" "$2"' "$tool" "$work/$crafted.wav" "$work/crafted.pat"
  grep -q '^kov3-pattern: ' "$work/err" || fail "$crafted.wav: $(head -c 300 "$work/err")"
done
expect 0 sh -c 'ulimit -v 300000; exec timeout 20 "$0" analyze "$1" "$2"' "$tool" "$work/wide.wav" "$work/crafted.pat"
rm -f "$work/huge.wav" "$work/wide.wav" "$work/crafted.pat" "$work/crafted.param"

printf 'keep' >"$work/kept.pat"
for args in \
  "analyze $work/short.wav $work/kept.pat" \
  "analyze $work/mono44.wav $work/kept.pat --from 1 --to 1" \
  "analyze $work/mono44.wav $work/kept.pat --from 3 --to 5" \
  "analyze $work/truncated.wav $work/kept.pat" \
  "analyze $work/missing.wav $work/kept.pat" \
  "analyze $own/bank.ph $work/kept.pat" \
  "analyze $work/mono44.wav $work/out.mid" \
  "analyze $work/mono44.wav $work/kept.pat --steps 0" \
  "analyze $work/mono44.wav $work/kept.pat --steps 65" \
  "analyze $work/mono44.wav $work/kept.pat --from -1" \
  "analyze $work/mono44.wav $work/kept.pat --to x" \
  "analyze $work/mono44.wav $work/kept.pat --slot 2" \
  "analyze $work/mono44.wav" \
  "show $own/bank.ph --steps 8" \
  "analyze $work/mono44.wav $work/no/such/dir/out.pat"; do
  # shellcheck disable=SC2086
  case "$args" in
    *no/such/dir*) expect 1 "$tool" $args ;;
    *) expect 2 "$tool" $args ;;
  esac
  [ -s "$work/err" ] || fail "no message for: $args"
  grep -q '^kov3-pattern: ' "$work/err" || fail "message without the tool's name for: $args"
done
[ "$(cat "$work/kept.pat")" = keep ] || fail "a refused analyze touched its output"
[ -e "$work/out.mid" ] && fail "analyze wrote a .mid"
ls -A "$work" | grep -q kov3-pattern && fail "temporary files left behind"

# ---------------------------------------------------------------- real files
if [ -f "$foreign/README.md" ]; then
  expect 0 "$tool" show "$foreign/seq/td3control_jam_pattern.seq"
  has "$work/out" "   1 D#      -9 -      gate -      -"
  has "$work/out" "   5 C-      24 -      gate accent slide"
  has "$work/out" "   8 C-     -12 -      rest -      -"
  expect 2 "$tool" show "$foreign/prm/tb03_initial_dump/TB03_TRACK1.PRM"
  expect 0 "$tool" show "$foreign/rbs/td3control_jam_pattern_2devices_all_patterns.rbs" --slot 64
  expect 2 "$tool" show "$foreign/rbs/td3control_jam_pattern.rbs" --slot 65
  n=0
  for f in "$foreign"/seq/*.seq "$foreign"/rbs/*.rbs "$foreign"/prm/tb03_initial_dump/TB03_PTN*.PRM; do
    base=$(basename "$f")
    expect 0 "$tool" convert "$f" "$work/$base.pat"
    expect 0 "$tool" convert "$f" "$work/$base.mid"
    [ -s "$work/$base.param" ] || fail "$base: no companion"
    if command -v midicsv >/dev/null 2>&1; then
      midicsv "$work/$base.mid" "$work/$base.csv" || fail "$base: midicsv cannot read it"
      ons=$(grep -c 'Note_on_c' "$work/$base.csv")
      offs=$(grep -c 'Note_off_c' "$work/$base.csv")
      [ "$ons" -eq "$offs" ] || fail "$base: $ons note-ons but $offs note-offs"
    fi
    n=$((n + 1))
  done
  echo "converted $n real files"
else
  echo "foreign fixtures not found at $foreign: real-file checks skipped"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "kov3-pattern checks passed"
