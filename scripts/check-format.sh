#!/usr/bin/env bash
# Checks C++ files against the root .clang-format: lists every file that
# clang-format would change, with the changes, and fails if there is one.
#   scripts/check-format.sh              every .cc and .h of src/, tests/, bench/, fuzz/
#   scripts/check-format.sh FILE...      just these files
#   scripts/check-format.sh --list       only the names of the files that differ
# Set CLANG_FORMAT to use another binary (default: clang-format-14, else
# clang-format).
set -u
cd "$(dirname "$0")/.." || exit 2
list_only=0
if [ "${1:-}" = "--list" ]; then
  list_only=1
  shift
fi
fmt=${CLANG_FORMAT:-}
if [ -z "$fmt" ]; then
  if command -v clang-format-14 >/dev/null 2>&1; then fmt=clang-format-14
  elif command -v clang-format >/dev/null 2>&1; then fmt=clang-format
  else echo "check-format: clang-format is not installed (apt-get install clang-format)" >&2; exit 2
  fi
fi
if [ $# -gt 0 ]; then
  files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files 'src/*.cc' 'src/*.h' 'tests/*.cc' 'tests/*.h' \
                                    'bench/*.cc' 'bench/*.h' 'fuzz/*.cc' 'fuzz/*.h')
else
  # A copy of the tree without its history: every source file in it.
  mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cc' -o -name '*.h' \) | sort)
fi
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
differ=0
for f in "${files[@]}"; do
  if [ ! -f "$f" ]; then
    echo "check-format: no such file: $f" >&2
    differ=$((differ + 1))
    continue
  fi
  if ! "$fmt" --style=file "$f" > "$tmp" 2>&1; then
    echo "check-format: $fmt failed on $f: $(cat "$tmp")" >&2
    differ=$((differ + 1))
    continue
  fi
  if ! cmp -s "$tmp" "$f"; then
    differ=$((differ + 1))
    if [ "$list_only" = 1 ]; then
      echo "$f"
    else
      diff -u --label "$f" --label "$f (formatted)" "$f" "$tmp"
    fi
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "check-format: $differ of ${#files[@]} file(s) differ from .clang-format" >&2
  exit 1
fi
echo "check-format: ${#files[@]} file(s) match .clang-format"
