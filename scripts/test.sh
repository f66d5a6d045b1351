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
# Cheap checks first: every source formatted, folders included one way only.
scripts/check-format.sh
scripts/check-layout.py >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows

build="$root/build/windows"
# Two displays: the Korean prefix's virtual desktop must not cover the
# English one, where some tests click. Scenario files start displays of their own.
cleanup() {
  stop_wineservers "$build"
  stop_xvfb
  if [ -n "${ko_xvfb:-}" ]; then kill "$ko_xvfb" 2>/dev/null || true; wait "$ko_xvfb" 2>/dev/null || true; fi
}
trap cleanup EXIT
start_xvfb
ko_xvfb=$XVFB_PID
export DEVOVIZA_DISPLAY_KO=$DISPLAY
start_xvfb
ctest --preset windows "$@"
