#!/bin/sh
# The Debian package, as a user gets it: built with CPack, checked by
# lintian, installed with dpkg into this machine, used from the system
# folders (lv2ls, JUCE's hosting of the VST3 and LV2, kov3-render), and
# removed again without leaving a file behind. Needs root; skipped (77)
# otherwise, and when kov3x is already installed from elsewhere.
#   check_package.sh BUILD_DIR HOST_TESTS_EXE
set -u
build=$1
host_tests=$2
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to install the package"; exit 77; }
command -v dpkg >/dev/null 2>&1 || { echo "skipped: no dpkg"; exit 77; }
if dpkg-query -W -f='${Status}' kov3x 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: a kov3x package is already installed"; exit 77
fi
work=$(mktemp -d)
trap 'dpkg -r kov3x >/dev/null 2>&1; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack exited"; }
deb=$(ls "$work"/kov3x_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no package was made"; exit 1; }
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no shared-library dependencies: $(dpkg-deb -f "$deb" Depends)"

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
  grep -c "^W:" "$work/lintian.log" | xargs echo "lintian warnings:"
fi

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
dpkg -L kov3x >"$work/files.txt"
for f in /usr/lib/lv2/KOV3x.lv2/manifest.ttl /usr/lib/vst3/KOV3x.vst3/Contents/x86_64-linux/KOV3x.so /usr/bin/kov3x \
         /usr/bin/kov3-render /usr/bin/kov3-pattern /usr/share/applications/kov3x.desktop \
         /usr/share/icons/hicolor/256x256/apps/kov3x.png /usr/share/kov3x/patterns/acid-01.pat /usr/share/doc/kov3x/copyright; do
  [ -e "$f" ] || fail "missing $f"
done

if command -v lv2ls >/dev/null 2>&1; then
  LV2_PATH=/usr/lib/lv2 lv2ls | grep -q kov3x || fail "lv2ls does not list the plug-in from /usr/lib/lv2"
fi
KOV3X_VST3=/usr/lib/vst3/KOV3x.vst3 KOV3X_LV2=/usr/lib/lv2/KOV3x.lv2 \
  xvfb-run -a "$host_tests" --gtest_filter='PluginHosting.Vst3LoadsAndRenders:PluginHosting.Lv2LoadsAndRenders' \
  >"$work/host.log" 2>&1 || { tail -20 "$work/host.log"; fail "the installed plug-ins did not load and render"; }
(cd "$work" && /usr/bin/kov3-render --pattern /usr/share/kov3x/patterns/acid-01.pat --seconds 2 -o demo.wav >/dev/null 2>&1) \
  || fail "/usr/bin/kov3-render did not render"
[ -s "$work/demo.wav" ] || fail "no demo.wav from the installed renderer"

dpkg -r kov3x >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r failed"; }
while IFS= read -r f; do
  [ -f "$f" ] && fail "left behind: $f"
done <"$work/files.txt"
for d in /usr/lib/lv2/KOV3x.lv2 /usr/lib/vst3/KOV3x.vst3 /usr/share/kov3x /usr/share/doc/kov3x; do
  [ -e "$d" ] && fail "left behind: $d"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "package installs, works from the system folders and removes cleanly"
