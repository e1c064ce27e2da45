#!/usr/bin/env bash
# Runs every benchmark program once and prints its figures. The table
# benchmark's DuckDB peer comes from the npm package @duckdb/node-api,
# installed here (not by `make test`) into <build>/bench-peers.
set -euo pipefail
dir=${1:-build}
shopt -s nullglob
TL_DEPS_BENCH=1 bash scripts/ensure-deps.sh || echo "(npm could not be installed: DuckDB's columns stay empty)"
peers="$dir/bench-peers"
mkdir -p "$peers"
cp bench/peers/*.mjs "$peers/"
if [ ! -d "$peers/node_modules/@duckdb/node-api" ]; then
  if command -v npm >/dev/null 2>&1; then
    npm install --prefix "$peers" --no-audit --no-fund --silent @duckdb/node-api@1.5.6-r.1 >/dev/null ||
      echo "(DuckDB could not be installed: its columns stay empty)"
  else
    echo "(npm not found: DuckDB's columns stay empty)"
  fi
fi
export TL_BENCH_PEERS="$peers"
if [ -n "${TL_BENCH_ONLY:-}" ]; then
  "$dir/bench/$TL_BENCH_ONLY"
  exit
fi
for b in "$dir"/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.1 || exit 1
done
