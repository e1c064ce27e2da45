#!/usr/bin/env bash
# Prepares the data folder run/ on first use with the project's sample listings.
set -euo pipefail
mkdir -p run
if [ ! -e run/.prepared ]; then
  cp samples/*.TXT run/ 2>/dev/null || true
  touch run/.prepared
fi
