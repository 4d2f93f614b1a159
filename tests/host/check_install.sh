#!/bin/sh
# A user install into a scratch home and its uninstall: the plug-ins land
# where hosts look (~/.vst3, ~/.lv2), the programs in ~/.local/bin, and the
# uninstall leaves none of the installed files behind.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
src=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

HOME=$home cmake --install "$build" --prefix "$home/.local" >"$home/install.log" 2>&1 || { cat "$home/install.log"; fail "install exited $?"; }
manifest=$build/install_manifest.txt
cp "$manifest" "$home/manifest.txt"

for f in .vst3/KOV3x.vst3/Contents/x86_64-linux/KOV3x.so .lv2/KOV3x.lv2/manifest.ttl .lv2/KOV3x.lv2/libKOV3x.so \
         .local/bin/kov3x .local/bin/kov3-render .local/bin/kov3-pattern \
         .local/share/applications/kov3x.desktop .local/share/icons/hicolor/256x256/apps/kov3x.png \
         .local/share/kov3x/patterns/acid-01.pat; do
  [ -e "$home/$f" ] || fail "missing ~/$f"
done
[ -x "$home/.local/bin/kov3x" ] || fail "the standalone is not executable"

if command -v lv2ls >/dev/null 2>&1; then
  LV2_PATH=$home/.lv2 lv2ls | grep -q kov3x || fail "lv2ls does not list the plug-in from ~/.lv2"
fi
"$home/.local/bin/kov3-render" --pattern "$home/.local/share/kov3x/patterns/acid-01.pat" --seconds 1 -o "$home/demo.wav" >/dev/null 2>&1 \
  || fail "the installed kov3-render did not render"
[ -s "$home/demo.wav" ] || fail "no demo.wav"

cmake -DMANIFEST="$home/manifest.txt" -P "$src/cmake/Uninstall.cmake" >/dev/null || fail "uninstall exited $?"
while IFS= read -r f; do
  [ -e "$f" ] && fail "left behind: $f"
done <"$home/manifest.txt"
for d in .vst3/KOV3x.vst3 .lv2/KOV3x.lv2 .local/share/kov3x; do
  [ -e "$home/$d" ] && fail "left behind: ~/$d"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "user install and uninstall: ok ($(wc -l <"$home/manifest.txt") files)"
