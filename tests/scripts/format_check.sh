#!/usr/bin/env bash
# Every C++ file of the tree is as the root .clang-format lays it out.
# $1: path of the tollery binary (unused); $2: source directory.
set -u
bash "$2/scripts/check-format.sh" || {
  echo "FAIL: files differ from .clang-format; run: clang-format -i on them (scripts/check-format.sh lists them)"
  exit 1
}
