#!/bin/sh
# The factory pattern generator is deterministic: two runs write the same
# bytes, and those bytes are the ones committed under data/patterns/factory
# (which the program embeds). Rerun the generator and commit when a line
# changes.
#   check_factory_patterns.sh GEN_FACTORY_PATTERNS_EXE SOURCE_DIR
set -u
gen=$1
committed=$2/data/patterns/factory
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$gen" "$work/a" >/dev/null || fail "first run exited $?"
"$gen" "$work/b" >/dev/null || fail "second run exited $?"

files=$(cd "$work/a" && find . -type f -printf "%P\n" | sort)
[ -n "$files" ] || fail "the generator wrote nothing"

for dir in "$work/b" "$committed"; do
  other=$(cd "$dir" && find . -type f -printf "%P\n" | sort)
  [ "$files" = "$other" ] || fail "file list of $dir differs: $(printf '%s\n' "$files" "$other" | sort | uniq -u | tr '\n' ' ')"
done

for f in $files; do
  cmp -s "$work/a/$f" "$work/b/$f" || fail "$f differs between two runs"
  if [ -f "$committed/$f" ]; then
    cmp -s "$work/a/$f" "$committed/$f" || fail "$f differs from the committed data/patterns/factory/$f"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "factory patterns: $(echo "$files" | wc -l) files, identical across runs and to data/patterns/factory"
