#!/usr/bin/env bash
# Runs every fuzz target briefly on its seed corpus (fuzz/corpus/<target>/).
set -euo pipefail
dir=$1; secs=${2:-10}
shopt -s nullglob
targets=("$dir"/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets"; exit 0; fi
pids=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  work=$(mktemp -d)
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  mkdir -p "$work/corpus"
  # New inputs go to the scratch corpus (first folder); the seeds are only read.
  ( cd "$work" && "$OLDPWD/$t" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 \
      corpus ${seeds:+"$OLDPWD/$seeds"} >"$work/log" 2>&1 \
    && echo "fuzz: $name ok" \
    || { echo "fuzz: $name FAILED"; tail -n 40 "$work/log"; exit 1; } ) &
  pids+=($!)
done
rc=0
for p in "${pids[@]}"; do wait "$p" || rc=1; done
exit $rc
