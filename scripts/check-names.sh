#!/usr/bin/env bash
# Checks the naming rule (.clang-tidy, readability-identifier-naming) over
# every source under src/, in parallel, and nothing else, so it finishes in
# a few minutes. Each source is parsed on its own, so a source that leans on
# an include of another fails here even where the builds compile a library
# as a few unity files. Exits 1 and lists each name that breaks the rule.
#   scripts/check-names.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"

# The compile commands of the ci configuration, one per source: configured
# only, never built.
build_dir=build/names
cmake --preset ci -B "$build_dir" -DCMAKE_UNITY_BUILD=OFF >/dev/null

# A check that passed is not repeated while the sources, the rule and
# clang-tidy stay the same.
stamp="$build_dir/naming.passed"
fingerprint=$({ find src .clang-tidy -type f -print0 | sort -z | xargs -0 sha256sum; clang-tidy --version; } | sha256sum)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$fingerprint" ]; then
  echo "check-names: every name follows the rule (sources unchanged since the last check)"
  exit 0
fi
rm -f "$stamp"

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
checked=$(grep -c '^clang-tidy' "$output" || true)
if [ "$checked" -eq 0 ]; then
  echo "check-names: no source was checked (compile commands in $build_dir)" >&2
  exit 1
fi
echo "$fingerprint" >"$stamp"
echo "check-names: every name follows the rule ($checked sources)"
