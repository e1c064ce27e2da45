#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are
# missing and we run as root; otherwise says what to install.
set -euo pipefail
need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg -s "$1" >/dev/null 2>&1; }
have_cmd cmake   || need+=(cmake)
have_cmd g++     || need+=(g++)
have_cmd make    || need+=(make)
have_cmd clang++ || need+=(clang)
have_cmd tmux    || need+=(tmux)
have_cmd ccache  || need+=(ccache)
have_cmd ninja   || need+=(ninja-build)
have_cmd sqlite3 || need+=(sqlite3)
have_cmd clang-format || need+=(clang-format)
have_pkg libgtest-dev      || need+=(libgtest-dev)
have_pkg libgmock-dev      || need+=(libgmock-dev)
have_pkg libbenchmark-dev  || need+=(libbenchmark-dev)
have_pkg libclang-rt-dev   || need+=(libclang-rt-dev)
have_pkg python3-dbfread   || need+=(python3-dbfread)
# The second reader of our tables in the interop and crash tests.
have_cmd dbview  || need+=(dbview)
have_pkg libsqlite3-dev    || need+=(libsqlite3-dev)
# `make bench` only: npm brings the DuckDB peer of the table benchmark.
if [ "${TL_DEPS_BENCH:-}" = 1 ]; then have_cmd npm || need+=(npm); fi
# The print spooler of the printing test, without its recommended extras.
spool=()
have_cmd cupsd || [ -x /usr/sbin/cupsd ] || spool+=(cups-daemon)
have_cmd lp    || spool+=(cups-client)
[ ${#need[@]} -eq 0 ] && [ ${#spool[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && have_cmd apt-get; then
  echo "Installing: ${need[*]} ${spool[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  [ ${#need[@]} -eq 0 ] || apt-get install -y -qq "${need[@]}" >/dev/null
  [ ${#spool[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${spool[@]}" >/dev/null
else
  echo "Please install these Debian packages first: ${need[*]} ${spool[*]}" >&2
  echo "  sudo apt-get install ${need[*]} ${spool[*]}" >&2
  exit 1
fi
