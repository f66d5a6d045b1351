#!/usr/bin/env bash
# Fails, listing the files, when a C++ source of the repository is not
# formatted with its .clang-format. scripts/check-format.sh --fix formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# A few files per clang-format run, on every processor: one run per file
# spent most of its time starting clang-format.
status=0
out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null) ||
  status=$?
if ((status)); then
  echo "check-format: not formatted (run scripts/check-format.sh --fix):" >&2
  bad=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/  \1/p' <<<"$out" | sort -u)
  # Anything else clang-format said (a file it could not read) is shown whole.
  printf '%s\n' "${bad:-$out}" >&2
  exit 1
fi
