#!/usr/bin/env bash
# Footprint and speed of the program next to references, all from one run:
# idle cost, start-up, memory over 1,000 checks and summary handling under Wine
# (against a minimal tray program of the bench's own, the same with the
# program's system libraries loaded, and one WinINet request that parses nothing), the parser next to
# pugixml and to its previous version and the cipher next to OpenSSL natively; and a soak of 300 checks
# under faults drawn at random, which tells whether every new item was announced exactly once. Prints one
# table; raw figures stay in build/bench-results.
#   scripts/bench.sh [--idle-seconds N]     (default 300: the full idle run)
#   scripts/bench.sh --smoke BUILD_DIR      every Wine bench program once, briefly, against
#                                           that Windows build, and the table without the
#                                           native rows: figures meaningless, for the test run
#   scripts/bench.sh --smoke-build BUILD_DIR  only builds what --smoke runs (the test run
#                                           builds it beside the first tests)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/wine-env.sh

idle_seconds=300 smoke= smoke_build_only=
while [ $# -gt 0 ]; do
  case "$1" in
    --idle-seconds) idle_seconds=$2; shift ;;
    --smoke) smoke=$(cd "$2" && pwd); shift ;;
    --smoke-build) smoke=$(cd "$2" && pwd) smoke_build_only=1; shift ;;
    *) echo "usage: scripts/bench.sh [--idle-seconds N] | --smoke BUILD_DIR | --smoke-build BUILD_DIR" >&2; exit 2 ;;
  esac
  shift
done

if [ -n "$smoke" ]; then
  # The test run's own build and display habits; a prefix of its own.
  cmake -S bench/windows -B "$smoke/bench" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDEVOVIZA_BUILD="$smoke" >/dev/null
  cmake --build "$smoke/bench" >/dev/null
  [ -z "$smoke_build_only" ] || exit 0
  export LANG=en_US.UTF-8 WINEPREFIX="$smoke/wine/bench-smoke"
  trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; stop_xvfb' EXIT
  start_xvfb
  ensure_prefix
  # A server that stays: between two of the bench's Wine programs the prefix
  # has none running, and a program that starts just as the server goes down
  # loses it (the likely cause of one "recvmsg: Connection reset by peer").
  wineserver -p
  wine reg delete 'HKCU\Software\Zentro' /f >/dev/null 2>&1 || true
  /usr/bin/python3 bench/wine_bench.py --build "$smoke" --bench-bin "$smoke/bench/bin" --idle-seconds 3 \
    --warmup-seconds 3 --startup-runs 1 --summary-runs 1 --growth-checks 1 --growth-accounts 2 --repetitions 1 \
    --soak-checks 6 --soak-faults short,restart --soak-items 1 --soak-interval 1 --out "$smoke/bench/smoke.json"
  /usr/bin/python3 bench/report.py "$smoke/bench/smoke.json"
  exit 0
fi

scripts/setup.sh
win="$root/build/bench-windows"
native="$root/build/bench-native"
results="$root/build/bench-results"
mkdir -p "$results"

echo "building ..." >&2
# Another checkout's bench on the same machine takes another port through BENCH_UPDATE_HOST.
cmake --preset windows -B "$win" -DDEVOVIZA_WITH_NATIVE=OFF \
  -DDEVOVIZA_UPDATE_HOST="${BENCH_UPDATE_HOST:-http://127.0.0.1:47833}" -DDEVOVIZA_STARTUP_MARKS=ON >/dev/null
# The soak runs the scenarios' program (short request deadline, network from a file).
cmake --build "$win" -j2 --target DeVoviza DeVoviza_test_program devoviza_win devoviza_core devoviza_res >/dev/null
cmake -S bench/windows -B "$win/bench" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DDEVOVIZA_BUILD="$win" >/dev/null
cmake --build "$win/bench" -j2 >/dev/null
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  >/dev/null
cmake --build "$native" -j2 --target bench_parser bench_cipher >/dev/null

echo "parser and cipher (native) ..." >&2
# Eleven rounds, the parsers' runs shuffled among each other: on a shared machine a
# single run of each can land in a slow moment of one and a fast one of the other.
"$native/bin/bench_parser" --benchmark_format=json --benchmark_min_time=0.1 --benchmark_repetitions=11 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true >"$results/parser.json"
"$native/bin/bench_cipher" --benchmark_format=json --benchmark_min_time=0.5 >"$results/cipher.json"

export LANG=en_US.UTF-8
export WINEPREFIX="$win/wine/bench"
cleanup() {
  WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$WINEPREFIX" wineserver -w >/dev/null 2>&1 || true
  stop_xvfb
}
trap cleanup EXIT
start_xvfb
ensure_prefix
# A clean start: the program's settings are the bench's alone.
wine reg delete 'HKCU\Software\Zentro' /f >/dev/null 2>&1 || true
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
/usr/bin/python3 bench/wine_bench.py --build "$win" --bench-bin "$win/bench/bin" --idle-seconds "$idle_seconds" \
  --out "$results/wine.json"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "DeVoviza benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $load_before before / $load_after after"
# The fuzz campaign is too long for this run: its last result (bench/fuzz_campaign.sh) joins the table.
/usr/bin/python3 bench/report.py "$results/wine.json" "$results/parser.json" "$results/cipher.json" \
  "$root/build/fuzz-campaign/summary.json"
