#!/usr/bin/env bash
# Installs what is needed, builds everything with sanitizers and warnings as
# errors, runs every test (unit, end-to-end, real programs), builds the
# release configuration with warnings as errors (the optimiser finds warnings
# a debug build never sees), then runs each fuzz target for a while. Exits
# non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset ci
cmake --build --preset ci
ctest --preset ci --parallel 2

cmake --preset release-werror
cmake --build --preset release-werror

FUZZ_SECONDS="${FUZZ_SECONDS:-30}"
# A fixed seed makes a run repeatable: a finding reproduces on the next run
# instead of vanishing. Set FUZZ_SEED=0 for a fresh random exploration.
FUZZ_SEED="${FUZZ_SEED:-1}"
cmake --preset fuzz
cmake --build --preset fuzz
shopt -s nullglob
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzzing $name for ${FUZZ_SECONDS}s"
  "$target" -seed="$FUZZ_SEED" -max_total_time="$FUZZ_SECONDS" -artifact_prefix="build/fuzz/$name-" "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "fuzzing finished without a crash"
