#!/usr/bin/env bash
# The layer check passes on the tree and fails on an include planted to run
# up the layers (a list command including the shell, a run-time file
# including the widgets).
# $1: path of the tollery binary (unused); $2: source directory.
set -u
src=$2
check="$src/scripts/check-layers.py"
python3 "$check" "$src" || { echo "FAIL: the tree has includes that run up the layers"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for plant in "src/lists/database.cc:shell/commands.h" "src/xbase/dbf/table.cc:ui/box.h" \
             "src/import/codes.cc:maint/tally.h" "tests/lists/database_test.cc:shell/shell.h"; do
  file=${plant%%:*}
  header=${plant#*:}
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$src/src" "$src/tests" "$work/tree/"
  printf '#include "%s"\n' "$header" >> "$work/tree/$file"
  if python3 "$check" "$work/tree" > "$work/out"; then
    echo "FAIL: an include of $header planted in $file was not caught"
    exit 1
  fi
  grep -q "$file" "$work/out" || { echo "FAIL: the report does not name $file:"; cat "$work/out"; exit 1; }
done
echo "layer check passed and caught every planted include"
