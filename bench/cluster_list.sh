#!/usr/bin/env bash
# Our own overhead in `nimbrel cluster list`: the command against tiny shell
# fakes of docker, kubectl and k3d, compared with a shell script that runs the
# same programs one after another (the prerequisite checks, then the listing)
# and prints the listing. nimbrel runs its three checks and the listing side
# by side, so with fakes that each take 50 ms it should need at most 0.35 x
# the script's time (the floor is 0.3 x), and with instant fakes at most 1.0 x.
#
# It also times the floor: a minimal program making the same runs side by
# side (bench/cluster_list_floor.cpp). Where starting a process is costly
# and does not scale across cores, the floor itself is well above 0.5 x,
# and what nimbrel adds is its time minus the floor's.
#
# Usage: bench/cluster_list.sh [path/to/nimbrel] [runs] [clusters] [delay_ms]
#   defaults: $NIMBREL_BIN or build/release/nimbrel, 50 runs, 5 clusters,
#   0 ms (instant fakes); try 50.
# Uses hyperfine when installed, else a timed loop in bash (time_commands.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-${NIMBREL_BIN:-$here/../build/release/nimbrel}}
runs=${2:-50}
clusters=${3:-5}
delay_ms=${4:-0}
if ((delay_ms > 0)); then goal=0.35; else goal=1.00; fi
delay=$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')
[[ -x $bin ]] || { echo "nimbrel binary not found: $bin (build a Release tree first)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
# The least any program can spend on the same runs (bench/cluster_list_floor.cpp),
# built next to nimbrel in a release tree; left out when missing.
floor=${NIMBREL_FLOOR_BIN:-$(dirname "$bin")/bench/cluster_list_floor}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fakes" "$work/tmp" "$work/home"

# The listing k3d would print, in its shape (fields the parser reads).
{
  printf '['
  for ((i = 0; i < clusters; i++)); do
    ((i > 0)) && printf ','
    printf '{"name":"bench-%d","network":{"name":"k3d-bench-%d"},"token":"x","serversCount":1,' "$i" "$i"
    printf '"serversRunning":1,"agentsCount":3,"agentsRunning":3,"hasLoadbalancer":true,'
    printf '"imageVolume":"k3d-bench-%d-images","nodes":[' "$i"
    printf '{"name":"k3d-bench-%d-server-0","role":"server","created":"2024-05-01T10:00:00.123456789Z",' "$i"
    printf '"runtimeLabels":{"k3d.cluster":"bench-%d","k3d.server.api.port":"%d"},' "$i" $((6550 + i))
    printf '"State":{"Running":true,"Status":"running","Started":"2024-05-01T10:00:01Z"}},'
    printf '{"name":"k3d-bench-%d-serverlb","role":"loadbalancer","created":"2024-05-01T10:00:00Z",' "$i"
    printf '"portMappings":{"80":[{"HostIp":"0.0.0.0","HostPort":"%d"}]}}]}' $((8080 + i))
  done
  printf ']\n'
} > "$work/listing.json"

# Cheap fakes: a shell that answers from a file (after the delay, if any).
pause=""
((delay_ms > 0)) && pause="sleep $delay"
for prog in docker kubectl; do
  printf '#!/bin/sh\n%s\necho ok\n' "$pause" > "$work/fakes/$prog"
done
cat > "$work/fakes/k3d" <<EOF
#!/bin/sh
$pause
if [ "\$1" = cluster ]; then cat "$work/listing.json"; else echo "k3d version v5.7.4"; fi
EOF
chmod +x "$work/fakes/"*

# The same programs in the same order, output read and printed.
cat > "$work/baseline.sh" <<'EOF'
#!/bin/sh
docker ps > /dev/null
kubectl version --client > /dev/null
k3d version > /dev/null
listing=$(k3d cluster list --output json)
printf '%s\n' "$listing"
EOF
chmod +x "$work/baseline.sh"

export PATH="$work/fakes:/usr/bin:/bin" TMPDIR="$work/tmp" HOME="$work/home" NIMBREL_FANCY_LOGO=false
nimbrel_cmd="$bin cluster list"
baseline_cmd="$work/baseline.sh"

# Sanity: both work and nimbrel lists every cluster.
listed=$($nimbrel_cmd | grep -c '^bench-' || true)
[[ $listed -eq $clusters ]] || { echo "nimbrel listed $listed of $clusters clusters" >&2; exit 1; }

timed=(script "$baseline_cmd" nimbrel "$nimbrel_cmd")
[[ -x $floor ]] && timed+=(floor "$floor")

source "$here/time_commands.sh"
time_commands "$work/totals" "$runs" "${timed[@]}"
awk -v n="$runs" -v c="$clusters" -v g="$goal" -v d="$delay_ms" '
  { total[$1] = $2 }
  END {
    printf "clusters: %d, runs: %d each, fake delay: %d ms\n", c, n, d
    printf "script:  %.2f ms per run\n", total["script"] / n / 1000
    printf "nimbrel: %.2f ms per run\n", total["nimbrel"] / n / 1000
    printf "ratio:   %.3f (goal <= %s)\n", total["nimbrel"] / total["script"], g
    if ("floor" in total) {
      printf "floor:   %.2f ms per run, ratio %.3f; nimbrel adds %.2f ms\n", total["floor"] / n / 1000,
             total["floor"] / total["script"], (total["nimbrel"] - total["floor"]) / n / 1000
    }
  }' "$work/totals"
