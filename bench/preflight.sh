#!/usr/bin/env bash
# The preflight of an installation on a remote cluster, against the test API
# server answering every request after 50 ms, compared with a shell script
# that starts the same kubectl queries side by side (`&`, then `wait`) and
# prints what they said. The preflight starts them all before it waits for
# any, so it should need at most 1.2 x the script's time.
#
# Usage: bench/preflight.sh [path/to/preflight_driver] [runs]
#   defaults: $PREFLIGHT_DRIVER or build/ci/tests/preflight_driver (a test
#   tool: it needs a tree built with tests), 20 runs. The real kubectl comes
#   from build/tools/kube (scripts/install-deps.sh --test fetches it).
# Uses hyperfine when installed, else a timed loop in bash (time_commands.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver=${1:-${PREFLIGHT_DRIVER:-$here/../build/ci/tests/preflight_driver}}
runs=${2:-20}
goal=1.20
kubectl=$(realpath "$here/../build/tools/kube/kubectl")
[[ -x $driver ]] || { echo "preflight_driver not found: $driver (build a tree with tests first)" >&2; exit 2; }
[[ -x $kubectl ]] || { echo "the real kubectl is missing: $kubectl" >&2; exit 2; }
driver=$(realpath "$driver")

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$work/home/.kube" "$work/tmp"
ln -s "$kubectl" "$work/bin/kubectl"

cat > "$work/scenario.json" <<'JSON'
{"gitVersion": "v1.31.4", "delay": 0.05,
 "nodes": [{"name": "a", "memory": "16Gi"}],
 "storageClasses": [{"name": "standard", "default": true}]}
JSON
/usr/bin/python3 "$here/../tests/kubeapi/server.py" --scenario "$work/scenario.json" --port-file "$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
[[ -s $work/port ]] || { echo "the test API server did not start" >&2; exit 1; }

cat > "$work/home/.kube/config" <<YAML
apiVersion: v1
kind: Config
clusters:
- name: bench
  cluster:
    server: http://127.0.0.1:$(cat "$work/port")
users:
- name: me
  user: {}
contexts:
- name: bench
  context:
    cluster: bench
    user: me
YAML

# The same queries, side by side, their output read and printed.
cat > "$work/baseline.sh" <<'EOF_SCRIPT'
#!/bin/bash
dir=$(mktemp -d)
k() { local out=$1; shift; kubectl "$@" --context bench > "$dir/$out" 2>&1 & }
k version version -o json
k nodes get nodes -o json
k storage get storageclasses -o json
i=0
for cluster_wide in namespaces customresourcedefinitions.apiextensions.k8s.io \
    clusterroles.rbac.authorization.k8s.io clusterrolebindings.rbac.authorization.k8s.io; do
  k "can-i-$((i++))" auth can-i create "$cluster_wide" --all-namespaces
done
for in_namespace in deployments.apps statefulsets.apps services secrets configmaps serviceaccounts \
    roles.rbac.authorization.k8s.io rolebindings.rbac.authorization.k8s.io applications.argoproj.io; do
  k "can-i-$((i++))" auth can-i create "$in_namespace" -n argocd
done
wait
cat "$dir"/*
rm -rf "$dir"
EOF_SCRIPT
chmod +x "$work/baseline.sh"

export PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" TMPDIR="$work/tmp"
nimbrel_cmd="$driver bench"
baseline_cmd="$work/baseline.sh"

# Sanity: the preflight passes, so both sides ask the same healthy cluster.
$nimbrel_cmd > /dev/null || { echo "the preflight did not pass" >&2; $nimbrel_cmd; exit 1; }

source "$here/time_commands.sh"
time_commands "$work/totals" "$runs" script "$baseline_cmd" preflight "$nimbrel_cmd"
awk -v n="$runs" -v g="$goal" '
  { total[$1] = $2 }
  END {
    printf "runs: %d each, 50 ms per API request\n", n
    printf "script:    %.1f ms per run\n", total["script"] / n / 1000
    printf "preflight: %.1f ms per run\n", total["preflight"] / n / 1000
    printf "ratio:     %.3f (goal <= %s)\n", total["preflight"] / total["script"], g
  }' "$work/totals"
