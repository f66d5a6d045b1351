#!/usr/bin/env bash
# A long fuzz campaign of the answers target (parser next to the previous one,
# answer readers, history form, cipher hex, sign-on addresses) under ASan and
# UBSan: runs until the given number of executions, then prints executions,
# executions per second, coverage (edges and features), crashes and sanitizer
# reports, and merges into the committed seed corpus only the inputs that add
# coverage.
#   bench/fuzz_campaign.sh [--runs N] [--seconds S] [--workers N] [--max-len BYTES] [--no-keep] [--report-only]
# Defaults: 10,000,000 executions (all workers together), no time limit (with
# --seconds each worker also stops after S seconds), 1 worker, inputs up to
# 4096 bytes, keep. --report-only summarises the last campaign's logs again
# (and keeps its new inputs) without running anything.
# Exits non-zero on any crash, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=10000000 seconds=0 workers=1 max_len=4096 keep=1 report_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --workers) workers=$2; shift ;;
    --max-len) max_len=$2; shift ;;
    --no-keep) keep=0 ;;
    --report-only) report_only=1 ;;
    *) echo "usage: bench/fuzz_campaign.sh [--runs N] [--seconds S] [--workers N] [--max-len BYTES] [--no-keep] [--report-only]" >&2; exit 2 ;;
  esac
  shift
done

build="$root/build/fuzz"
work="$root/build/fuzz-campaign"
seeds="$root/tests/core/fuzz_corpus"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DDEVOVIZA_SANITIZE=ON -DDEVOVIZA_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_answers >/dev/null
fuzzer="$build/bin/fuzz_answers"

if [ "$report_only" = 0 ]; then
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts" "$work/logs"
  cp "$seeds"/* "$work/corpus/"

  # Each worker runs its share; libFuzzer's -runs counts one process's executions.
  # An input counts as hung after 60 s: on a loaded machine a worker can wait
  # ten seconds for a processor, and every input here takes well under one.
  share=$(((runs + workers - 1) / workers))
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  start=$(date +%s.%N)
  pids=()
  for ((w = 0; w < workers; w++)); do
    "$fuzzer" -runs="$share" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -seed=$((20261215 + w)) -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/logs/worker$w.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  end=$(date +%s.%N)
  echo "$start $end" >"$work/times"
else
  read -r start end <"$work/times" 2>/dev/null || { start=0; end=1; }
  workers=$(ls "$work"/logs/worker*.log | wc -l)
  failed=0
fi

executions=0
for log in "$work"/logs/worker*.log; do
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  executions=$((executions + ${n:-0}))
done
# Coverage of the whole corpus in one pass: edges ("cov") and features ("ft").
"$fuzzer" -runs=0 -max_len="$max_len" -print_final_stats=1 "$work/corpus" >"$work/logs/coverage.log" 2>&1 || true
coverage=$(grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$work/logs/coverage.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
# An input reported slow is not a crash: it is run again alone and its time
# shown (a loaded or stalled machine makes any input look slow).
crashes=$(find "$work/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
slow_report=
for unit in $(find "$work/artifacts" -type f -name 'slow-unit-*' | sort); do
  alone=$("$fuzzer" "$unit" 2>&1 | sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p')
  slow_report+="${slow_report:+, }$(basename "$unit") ${alone:-?} ms alone"
done
reports=$(grep -lE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|deadly signal' "$work"/logs/worker*.log | wc -l || true)
seconds=$(echo "$end - $start" | bc)

kept=0
if [ "$keep" = 1 ] && [ "$failed" = 0 ]; then
  before=$(ls "$seeds" | wc -l)
  "$fuzzer" -merge=1 -max_len="$max_len" "$seeds" "$work/corpus" >"$work/logs/merge.log" 2>&1
  kept=$(($(ls "$seeds" | wc -l) - before))
fi

rate=$(echo "$executions / $seconds" | bc)
printf '{"executions": %d, "seconds": %d, "executions_per_second": %d, "coverage": "%s", "crashes": %d, "reports": %d, "kept": %d}\n' \
  "$executions" "${seconds%.*}" "$rate" "${coverage:-unknown}" "$crashes" "$reports" "$kept" >"$work/summary.json"
echo "fuzz campaign: $executions executions (goal $runs) in ${seconds%.*} s ($rate per second)," \
  "$workers worker(s), inputs up to $max_len bytes"
echo "coverage of the final corpus ($(ls "$work/corpus" | wc -l) inputs): ${coverage:-unknown}"
echo "crashes: $crashes, logs with sanitizer reports: $reports; new seed inputs kept: $kept (tests/core/fuzz_corpus)"
[ -z "$slow_report" ] || echo "inputs reported slow during the run, run again alone: $slow_report"
echo "logs, artifacts and summary.json (read by scripts/bench.sh): $work"
[ "$failed" = 0 ] && [ "$crashes" = 0 ] && [ "$reports" = 0 ]
