#!/usr/bin/env bash
# The whole test suite from nothing: installs what is missing, builds the
# Windows program and its tests, and runs every test with ctest on a private
# virtual display (ctest also builds the native sanitizer tests and the Wine
# bench programs, beside the first scenarios). Leaves no Xvfb,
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

build="$root/build/windows"
rm -f "$build/desktop-restarts.log"
# The two pristine prefixes every test prefix is copied from, made while the
# build runs: wineboot mostly waits, and every scenario would wait for it.
for lang in en_US.UTF-8 ko_KR.UTF-8; do
  (export LANG=$lang && WINEPREFIX=$(wine_prefix_for "$build") && export WINEPREFIX && ensure_prefix) &
done
cmake --build --preset windows
wait
# Two displays: the Korean prefix's virtual desktop must not cover the
# English one, where some tests click. Scenario files start displays of their own.
keepers=$(mktemp -d)
cleanup() {
  if [ -s "$build/desktop-restarts.log" ]; then
    echo "Displays and Wine desktops of the scenarios that had to start twice:"
    cat "$build/desktop-restarts.log"
  fi
  stop_wineservers "$build"
  stop_xvfb
  if [ -n "${ko_xvfb:-}" ]; then kill "$ko_xvfb" 2>/dev/null || true; wait "$ko_xvfb" 2>/dev/null || true; fi
  rm -rf "$keepers"
}
trap cleanup EXIT
start_xvfb
ko_xvfb=$XVFB_PID
export DEVOVIZA_DISPLAY_KO=$DISPLAY
start_xvfb
# The unit tests' two prefixes each keep one idle Wine process on their
# desktop for the whole run (the scenarios' control program, waiting for a
# query that never comes). Without it Wine closes a prefix's desktop a second
# after its last program ends and starts it again, with the wineserver and
# Wine's system processes, for the next test, and a test that starts just then
# can find the desktop's window gone (an X BadWindow at its first window).
for lang in en_US.UTF-8 ko_KR.UTF-8; do
  mkfifo "$keepers/$lang"
  LANG=$lang scripts/wine-run "$build/bin/winctl.exe" serve <"$keepers/$lang" >/dev/null 2>&1 &
  exec {keeper}>"$keepers/$lang"
  echo foreground >&"$keeper"  # any query joins it to the desktop
done
ctest --preset windows "$@"
