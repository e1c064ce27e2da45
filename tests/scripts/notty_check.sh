#!/usr/bin/env bash
# A program started without a terminal (standard input or output redirected)
# must say so in one line and end with status 2.
# $1: path of the tollery binary; $2: source directory.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" < /dev/null > "$work/out" 2> "$work/err"
rc=$?
if [ "$rc" -ne 2 ]; then echo "FAIL: exit status $rc, wanted 2"; exit 1; fi
if [ "$(wc -l < "$work/err")" -ne 1 ]; then echo "FAIL: wanted one line of error:"; cat "$work/err"; exit 1; fi
if [ -s "$work/out" ]; then echo "FAIL: wrote to standard output:"; cat -A "$work/out"; exit 1; fi
"$bin" extra-argument < /dev/null > /dev/null 2>&1
rc=$?
if [ "$rc" -ne 2 ]; then echo "FAIL: an argument gave exit status $rc, wanted 2"; exit 1; fi
echo "not-a-terminal check passed: $(cat "$work/err")"
