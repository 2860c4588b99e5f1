# Sourced by the shell benchmarks: times commands against each other.
#
# time_commands <totals-file> <runs> <name> <command> [<name> <command>]...
# With hyperfine installed, hyperfine times them and the script ends here.
# Otherwise one run of each in turn, `runs` times over (after 3 warm-up
# rounds), so that load from elsewhere hits them alike, timed with bash's
# own clock read in place: no extra process (not even a subshell) around
# each run. Writes one "<name> <total microseconds>" line per command to
# the totals file.
time_commands() {
  local totals_file=$1 runs=$2
  shift 2
  local names=() cmds=()
  while (($# > 0)); do
    names+=("$1")
    cmds+=("$2")
    shift 2
  done
  if command -v hyperfine > /dev/null; then
    hyperfine --warmup 3 --runs "$runs" -N "${cmds[@]}"
    exit 0
  fi
  local w r i cmd start end
  for ((w = 0; w < 3; w++)); do for cmd in "${cmds[@]}"; do $cmd > /dev/null; done; done
  local totals=()
  for ((r = 0; r < runs; r++)); do
    for i in "${!cmds[@]}"; do
      start=${EPOCHREALTIME/[.,]/}
      ${cmds[$i]} > /dev/null
      end=${EPOCHREALTIME/[.,]/}
      totals[i]=$((${totals[i]:-0} + 10#$end - 10#$start))
    done
  done
  for i in "${!cmds[@]}"; do echo "${names[$i]} ${totals[$i]}"; done > "$totals_file"
}
