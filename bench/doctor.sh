#!/usr/bin/env bash
# `nimbrel doctor` on a healthy machine against instant shell fakes of every
# program it asks, compared with a shell script that runs the same probes,
# version queries and listings one after another and prints what they said.
# nimbrel starts them all before it waits for any, so it should need at most
# 1.2 x the script's time.
#
# Usage: bench/doctor.sh [path/to/nimbrel] [runs]
#   defaults: $NIMBREL_BIN or build/release/nimbrel, 50 runs.
# Uses hyperfine when installed, else a timed loop in bash (time_commands.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-${NIMBREL_BIN:-$here/../build/release/nimbrel}}
runs=${2:-50}
goal=1.20
[[ -x $bin ]] || { echo "nimbrel binary not found: $bin (build a Release tree first)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fakes" "$work/tmp" "$work/home"

# Instant fakes: each prints what the real program's first line would say.
fake() {
  local name=$1
  shift
  { printf '#!/bin/sh\n'; printf '%s\n' "$@"; } > "$work/fakes/$name"
}
fake docker 'if [ "$1" = version ]; then echo 27.3.1; else echo "CONTAINER ID   IMAGE"; fi'
fake kubectl 'if [ "$1" = config ]; then echo k3d-bench; else echo "Client Version: v1.31.5"; fi'
fake k3d 'if [ "$1" = cluster ]; then echo "[{\"name\":\"bench\"}]"; else echo "k3d version v5.7.4"; fi'
fake helm "echo 'version.BuildInfo{Version:\"v3.16.3\"}'"
fake git 'echo "git version 2.39.5"'
fake mkcert 'echo v1.4.4'
fake telepresence 'echo "OSS Client : v2.20.0"'
fake jq 'echo jq-1.6'
fake skaffold 'echo v2.13.2'
chmod +x "$work/fakes/"*

# The same programs, one after another, their output read and printed.
cat > "$work/baseline.sh" <<'EOF'
#!/bin/sh
for probe in "docker ps" "docker version --format {{.Client.Version}}" "kubectl version --client" \
    "k3d version" "git --version" "helm version" "mkcert -version" "telepresence version" "jq --version" \
    "skaffold version" "k3d cluster list --output json" "kubectl config get-contexts -o name"; do
  out=$($probe)
  printf '%s\n' "$out"
done
EOF
chmod +x "$work/baseline.sh"

export PATH="$work/fakes:/usr/bin:/bin" TMPDIR="$work/tmp" HOME="$work/home" NIMBREL_FANCY_LOGO=false
nimbrel_cmd="$bin doctor"
baseline_cmd="$work/baseline.sh"

# Sanity: everything is found, so doctor ends with status 0.
$nimbrel_cmd > /dev/null || { echo "nimbrel doctor did not find a healthy machine" >&2; $nimbrel_cmd; exit 1; }

source "$here/time_commands.sh"
time_commands "$work/totals" "$runs" script "$baseline_cmd" nimbrel "$nimbrel_cmd"
awk -v n="$runs" -v g="$goal" '
  { total[$1] = $2 }
  END {
    printf "runs: %d each, instant fakes\n", n
    printf "script:  %.2f ms per run\n", total["script"] / n / 1000
    printf "nimbrel: %.2f ms per run\n", total["nimbrel"] / n / 1000
    printf "ratio:   %.3f (goal <= %s)\n", total["nimbrel"] / total["script"], g
  }' "$work/totals"
