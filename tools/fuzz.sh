#!/bin/sh
# Builds the libFuzzer targets of the file readers and the tuning-message
# parser with address and undefined-behaviour checks, and runs each for a
# bounded time. Any crash, sanitizer report or broken invariant fails.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_OUT      build and corpus folder (default build-fuzz in the repo)
#   FUZZ_TARGETS  subset to run, e.g. "tun sysex" (default all)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
out=${FUZZ_OUT:-$root/build-fuzz}
targets=${FUZZ_TARGETS:-"pattern ph tb prm seq rbs config map tun sysex skin xmlshape state"}

have_fuzzer_runtime() {
  command -v clang++ >/dev/null 2>&1 || return 1
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1
}
if ! have_fuzzer_runtime; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

sources_for() {
  case "$1" in
    pattern) echo "files/PatternFile.cpp files/ReadableFile.cpp sequencer/Pattern.cpp" ;;
    ph|tb|prm|seq|rbs) echo "files/PatternImport.cpp files/PatternFile.cpp files/ReadableFile.cpp sequencer/Pattern.cpp" ;;
    config|map|tun) echo "files/SettingsFiles.cpp files/ReadableFile.cpp" ;;
    sysex) echo "files/MtsClient.cpp" ;;
    xmlshape) echo "files/XmlGuard.cpp" ;;
    skin) echo "editor/SkinPicture.cpp -lpng -ljpeg" ;;
    state) echo "" ;;
    *) echo "unknown fuzz target $1" >&2; exit 2 ;;
  esac
}

mkdir -p "$out"
# The targets hand each input to the readers as a file; a memory-backed
# folder keeps that from dominating the run time.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi
failed=""
for t in $targets; do
  echo "== fuzz_$t: building"
  if [ "$t" = state ]; then
    # The state reader needs JUCE: built through CMake with clang (slow once).
    CC=clang CXX=clang++ cmake -S "$root" -B "$out/state-build" -DCMAKE_BUILD_TYPE=Release \
      -DKOV3X_FUZZ=ON -DKOV3X_SANITIZED_ROBUSTNESS=OFF -DKOV3X_THREAD_SANITIZER=OFF >/dev/null
    cmake --build "$out/state-build" -j2 --target fuzz_state >/dev/null
    cp "$out/state-build/fuzz_state" "$out/fuzz_state"
  else
    # shellcheck disable=SC2046
    clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -I. tests/fuzz/fuzz_$t.cpp $(sources_for "$t") -ldl -o "$out/fuzz_$t"
  fi
  corpus="$out/corpus_$t"
  mkdir -p "$corpus"
  # Small valid seeds so the mutations start inside each format.
  case "$t" in
    pattern) [ -d tests/fixtures/patterns ] && cp -n tests/fixtures/patterns/* "$corpus"/ 2>/dev/null || true ;;
    ph) cp -n tests/fixtures/import/bank.ph "$corpus"/ ;;
    tb) cp -n tests/fixtures/import/bank.tb "$corpus"/ ;;
    prm) printf 'END_STEP\t= 2\nTRIPLET\t= 1\nSTEP 1\t= STATE=1 NOTE=36 ACCENT=1 SLIDE=0\nSTEP 2\t= STATE=2 NOTE=40 ACCENT=0 SLIDE=1\n' >"$corpus/seed" ;;
    seq) { printf '\043\230\124\166'; head -c 131 /dev/zero; printf '\000\000\000\017\017\017\017\000\010\000\000'; } >"$corpus/seed" ;;
    rbs) printf 'CAT \000\000\000\020DEVLMIXR\000\000\000\003abc\000' >"$corpus/seed" ;;
    config) printf 'LockToPresetLengths = 1\n; note\nEmulationEngine = 0x4\nSkin = "A B"\n' >"$corpus/seed" ;;
    map) printf 'MidiMapSize = 2\n1\n2\n3\n4\n' >"$corpus/seed" ;;
    tun) printf '[Exact Tuning]\nbasefreq = 8.17\nnote 69 = 432\n' >"$corpus/seed" ;;
    sysex) printf '\001\000' >"$corpus/seed" ;;
    skin)
      # Small pictures of the skin (PNG) and a JPEG made from one of them.
      for f in data/skin/KOV3-SilverBox-2/skb01.png data/skin/KOV3-SilverBox-2/KOV3-Logo-White.png; do
        [ -f "$f" ] && cp -n "$f" "$corpus"/ 2>/dev/null || true
      done
      [ -f tests/fixtures/skin/seed.jpg ] && cp -n tests/fixtures/skin/seed.jpg "$corpus"/ 2>/dev/null || true ;;
    state|xmlshape)
      printf 'VC2!\067\000\000\000<?xml version="1.0"?><KOV3PLUGINSETTINGS CurrentPattern="3"/>\000' >"$corpus/seed"
      # Nested far deeper than any state, as a crafted project would be.
      python3 -c 'import sys; sys.stdout.write("<KOV3PLUGINSETTINGS>" + "<a>" * 30000 + "</a>" * 30000 + "</KOV3PLUGINSETTINGS>")' >"$corpus/deep" ;;
  esac
  # Real files of the foreign formats, when they lie beside the source tree.
  foreign="$root/../shared/fixtures/foreign"
  case "$t" in
    seq|rbs) [ -d "$foreign/$t" ] && cp -n "$foreign/$t"/*."$t" "$corpus"/ 2>/dev/null || true ;;
    prm) [ -d "$foreign/prm" ] && cp -n "$foreign"/prm/*/*.PRM "$corpus"/ 2>/dev/null || true ;;
  esac
  echo "== fuzz_$t: running ${seconds}s"
  # The state reader takes states of any size and nesting: its inputs may
  # grow to 4 MB, with a dictionary of markup to build nesting from.
  maxlen=65536
  extra=""
  case "$t" in
    state|xmlshape) maxlen=4194304; extra="-dict=$root/tests/fuzz/state.dict" ;;
  esac
  # shellcheck disable=SC2086
  if "$out/fuzz_$t" "$corpus" -max_total_time="$seconds" -max_len="$maxlen" $extra -timeout=10 \
       -artifact_prefix="$out/crash_${t}_" -print_final_stats=1 >"$out/fuzz_$t.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$out/fuzz_$t.log" || true
  else
    echo "fuzz_$t FAILED; log: $out/fuzz_$t.log"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$out/fuzz_$t.log" | head -20 || true
    failed="$failed $t"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzing failed:$failed"
  exit 1
fi
echo "fuzzing passed: $targets"
