#!/bin/sh
# The skin generator is deterministic: two runs write the same bytes, and
# those bytes are the ones committed under data/skin (rerun the generator
# and commit when the artwork changes).
#   check_skin_generator.sh GEN_SKIN_EXE SOURCE_DIR
set -u
gen=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$gen" "$work/a" || fail "first run exited $?"
"$gen" "$work/b" || fail "second run exited $?"

files=$(cd "$work/a" && find . -type f -printf "%P\n" | sort)
[ -n "$files" ] || fail "the generator wrote nothing"

# Same set of files in both runs and in the committed folder.
for dir in "$work/b" "$src/data/skin"; do
  other=$(cd "$dir" && find . -type f -printf "%P\n" | sort)
  [ "$files" = "$other" ] || fail "file list of $dir differs: $(printf '%s\n' "$files" "$other" | sort | uniq -u | tr '\n' ' ')"
done

for f in $files; do
  cmp -s "$work/a/$f" "$work/b/$f" || fail "$f differs between two runs"
  if [ -f "$src/data/skin/$f" ]; then
    cmp -s "$work/a/$f" "$src/data/skin/$f" || fail "$f differs from the committed data/skin/$f"
  fi
done

# The application icon the same way.
"$gen" --icon "$work/icon-a.png" || fail "icon run exited $?"
"$gen" --icon "$work/icon-b.png" || fail "second icon run exited $?"
cmp -s "$work/icon-a.png" "$work/icon-b.png" || fail "the icon differs between two runs"
cmp -s "$work/icon-a.png" "$src/data/icons/kov3x.png" || fail "the icon differs from the committed data/icons/kov3x.png"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "skin generator: $(echo "$files" | wc -l) files, identical across runs and to data/skin"
