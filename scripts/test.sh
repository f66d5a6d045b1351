#!/usr/bin/env bash
# The whole test suite from nothing: installs what is missing, builds the
# Windows program and its tests (plus the native sanitizer build), and runs
# every test with ctest on a private virtual display. Leaves no Xvfb,
# wineserver or simulator behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/wine-env.sh

scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows

build="$root/build/windows"
cleanup() {
  stop_wineservers "$build"
  stop_xvfb
}
trap cleanup EXIT
start_xvfb
ctest --preset windows "$@"
