#!/usr/bin/env bash
# Installs what the tests need, builds everything with sanitizers and warnings
# as errors, runs every test (unit, end-to-end, real programs, the install),
# builds the release configuration with warnings as errors (the optimiser
# finds warnings a debug build never sees), packages it and checks the
# package, then runs each fuzz target for a while. Every phase prints a
# heading and its time; a summary ends the output: the phases with their
# times, then ctest's count of tests as
# "tests: <n> passed, <n> failed". Stops at the first failing phase.
#
# ccache, when installed, is the compiler launcher: a second run from a fresh
# clone then compiles little. Nothing depends on it.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS="${FUZZ_SECONDS:-30}"
# A fixed seed makes a run repeatable: a finding reproduces on the next run
# instead of vanishing. Set FUZZ_SEED=0 for a fresh random exploration.
FUZZ_SEED="${FUZZ_SEED:-1}"
# Fuzz targets run side by side, this many at a time (each still for
# FUZZ_SECONDS).
FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}"
JOBS="${JOBS:-$(nproc)}"
# Tests mostly wait (on a pseudo-terminal, a fake program, a timer): twice
# as many as there are cores keeps the cores busy without crowding them.
TEST_JOBS="${TEST_JOBS:-$((2 * $(nproc)))}"

if command -v ccache >/dev/null 2>&1 && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
  # Sources compiled with a precompiled header are cached only with these.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
fi

script_start=$SECONDS
phase_start=$SECONDS
phase_names=()
phase_times=()
passed=0
current=""

elapsed() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

summary() {
  local status=$?
  echo
  echo "== summary"
  local i
  for i in "${!phase_names[@]}"; do
    printf '  %-22s %8s  passed\n' "${phase_names[$i]}" "$(elapsed "${phase_times[$i]}")"
  done
  local failed=0
  if [ "$status" -ne 0 ] && [ -n "$current" ]; then
    printf '  %-22s %8s  FAILED\n' "$current" "$(elapsed $((SECONDS - phase_start)))"
    failed=1
  fi
  printf '  %-22s %8s\n' "total" "$(elapsed $((SECONDS - script_start)))"
  echo "phases: $passed passed, $failed failed"
  # ctest's own closing line, "N% tests passed, F tests failed out of T".
  local counts
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\)$/\1 \2/p' build/ci/ctest.log 2>/dev/null | tail -n 1)
  if [ -n "$counts" ]; then
    set -- $counts
    echo "tests: $(($2 - $1)) passed, $1 failed"
  fi
}
trap summary EXIT

# phase <name> <command...>: runs one phase under a heading.
phase() {
  current="$1"
  shift
  echo
  echo "== $current"
  phase_start=$SECONDS
  "$@"
  phase_names+=("$current")
  phase_times+=($((SECONDS - phase_start)))
  echo "-- $current: $(elapsed $((SECONDS - phase_start)))"
  passed=$((passed + 1))
  current=""
}

configure_and_build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}

# One line per target: runs, coverage, result. libFuzzer's own output goes
# to build/fuzz/<target>.log and is shown only when the target fails.
fuzz_one() {
  local target="$1" name corpus log seeds=()
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  log="build/fuzz/$name.log"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if "$target" -seed="$FUZZ_SEED" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
       -artifact_prefix="build/fuzz/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    local runs cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    printf '%-24s %10s runs  coverage %6s  ok\n' "$name" "${runs:-?}" "${cov:-?}"
  else
    printf '%-24s FAILED (log: %s)\n' "$name" "$log"
    grep -v -e '^###### Recommended dictionary' -e '^"' "$log" | tail -n 40
    return 1
  fi
}

fuzz_all() {
  shopt -s nullglob
  local targets=(build/fuzz/fuzz/*_fuzz) pids=() names=() i failed=0
  [ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets built" >&2; return 1; }
  for i in "${!targets[@]}"; do
    # Results are printed in target order, whatever order they end in.
    fuzz_one "${targets[$i]}" >"build/fuzz/$(basename "${targets[$i]}").line" 2>&1 &
    pids+=($!)
    names+=("${targets[$i]}")
    while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed=1
    cat "build/fuzz/$(basename "${names[$i]}").line"
  done
  [ "$failed" -eq 0 ] && echo "fuzzing finished without a crash (${FUZZ_SECONDS}s per target, seed $FUZZ_SEED)"
  return "$failed"
}

phase "dependencies" bash scripts/install-deps.sh --test
phase "ci build" configure_and_build ci
run_ctest() {
  rm -f build/ci/ctest.log
  ctest --preset ci --parallel "$TEST_JOBS" 2>&1 | tee build/ci/ctest.log
}

phase "ctest" run_ctest
phase "release-werror build" configure_and_build release-werror

# The Debian package and the archive of the release build; lintian must find
# no error in the package, whose contents are then tried from an unpacked
# root (tests/e2e/package, which only this phase can run).
package_and_check() {
  local build=build/release-werror deb
  rm -f "$build"/nimbrel_*.deb "$build"/nimbrel-*.tar.gz
  (cd "$build" && cpack -G "DEB;TGZ" >/dev/null)
  deb=$(ls "$build"/nimbrel_*_amd64.deb)
  lintian --fail-on error --tag-display-limit 0 "$deb"
  (cd tests/e2e && NIMBREL_PACKAGE="$PWD/../../$deb" /usr/bin/python3 -m pytest -q -p no:cacheprovider package)
}
phase "package" package_and_check
phase "naming check" bash scripts/check-names.sh
phase "fuzz build" configure_and_build fuzz
phase "fuzzing" fuzz_all
