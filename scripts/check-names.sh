#!/usr/bin/env bash
# Checks the naming rule (.clang-tidy, readability-identifier-naming) over
# every source under src/, in parallel, and nothing else, so it finishes in
# a few minutes. Needs a configured build for its compile commands (the `ci`
# build by default). Exits 1 and lists each name that breaks the rule.
#   scripts/check-names.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/ci}"
jobs="${JOBS:-$(nproc)}"

if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "check-names: no $build_dir/compile_commands.json; configure that build first" >&2
  exit 2
fi

output="$build_dir/naming-output.log"
report="$build_dir/naming.log"
# The compile commands may carry GCC-only warning options, unknown to clang.
status=0
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet \
  -checks='-*,readability-identifier-naming' -header-filter="$PWD/src/.*" \
  -extra-arg=-Wno-unknown-warning-option \
  "$PWD/src/.*\\.cpp\$" >"$output" 2>&1 || status=$?
# Headers are checked through every source that includes them: one line per
# finding is enough.
sed 's/\x1b\[[0-9;]*m//g' "$output" |
  grep -E '^/.*: warning: .*\[readability-identifier-naming\]$' | sort -u >"$report" || true

count=$(wc -l <"$report")
if [ "$count" -gt 0 ]; then
  sed "s|^$PWD/||" "$report"
  echo "check-names: $count names break the naming rule" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  sed 's/\x1b\[[0-9;]*m//g' "$output" | grep -E 'error:' | sort -u | head -n 20 >&2
  echo "check-names: clang-tidy failed (status $status; output in $output)" >&2
  exit 1
fi
echo "check-names: every name follows the rule ($(grep -c '^clang-tidy' "$output") sources)"
