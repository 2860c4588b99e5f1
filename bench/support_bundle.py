#!/usr/bin/python3
"""Time and peak memory of `nimbrel support-bundle` in a world of 100 ArgoCD
applications, 20 of them not ready (each in a namespace of its own with a
crashing pod whose container has a 500-line log), against a shell running
the very same commands (read from the bundle's index) one after another.

The cluster side is the real kubectl against the test API server
(tests/kubeapi); k3d, docker and helm are the fakes of tests/fakes. Peak
memory is nimbrel's own high-water mark (VmHWM, sampled until it exits), not
its programs'; for the shell, the largest process it ran.

usage: bench/support_bundle.py [path/to/nimbrel] [runs]
  defaults: $NIMBREL_BIN or build/release/nimbrel, 3 runs"""

import os
import resource
import shlex
import subprocess
import sys
import tarfile
import time

from chart_env import ROOT, ChartEnv, nimbrel_binary

sys.path.insert(0, os.path.join(ROOT, "tests", "kubeapi"))
from kubeapi import KubeApi  # noqa: E402

KUBECTL = os.path.join(ROOT, "build", "tools", "kube", "kubectl")
APPS, NOT_READY, LOG_LINES = 100, 20, 500


def scenario():
    apps, pods, events, namespaces = [], [], [], []
    log = "".join(f"line {i}: something went wrong while starting\n" for i in range(LOG_LINES))
    for i in range(APPS):
        name = f"app-{i:03d}"
        ready = i >= NOT_READY
        namespaces.append(name)
        apps.append({"name": name, "destination": name,
                     "timeline": [[0, "Healthy", "Synced"] if ready else [0, "Degraded", "OutOfSync"]]})
        if not ready:
            pods.append({"namespace": name, "name": f"{name}-0", "phase": "Running",
                         "containers": [{"name": "main", "restarts": 5,
                                         "state": {"waiting": {"reason": "CrashLoopBackOff"}}, "log": log}]})
            events.append({"namespace": name, "object": f"{name}-0", "reason": "BackOff",
                           "message": "Back-off restarting failed container"})
    return {"namespaces": namespaces, "applications": apps, "pods": pods, "events": events}


def high_water_kib(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_bundle(binary, env, out):
    started = time.monotonic()
    process = subprocess.Popen([binary, "support-bundle", "--output", out], env=env.vars, cwd=env.work,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    peak = 0
    while process.poll() is None:
        peak = max(peak, high_water_kib(process.pid))
        time.sleep(0.002)
    elapsed = time.monotonic() - started
    if process.returncode != 0:
        sys.exit(f"support-bundle failed: {process.stderr.read().decode()}")
    return elapsed, peak


def shell_script(bundle):
    """The commands of the bundle's index, one after another, each into a file."""
    with tarfile.open(bundle) as archive:
        index = archive.extractfile("nimbrel-support/index.tsv").read().decode()
    lines = ["set +e", "mkdir -p out"]
    for n, row in enumerate(index.splitlines()[1:]):
        entry, _status, _took, command = row.split("\t")
        if not command or " (secrets redacted)" in command or command.startswith("/") and entry.startswith("runs/"):
            continue
        lines.append(" ".join(shlex.quote(a) for a in shlex.split(command)) + f" > out/{n} 2>&1")
    return "\n".join(lines) + "\n", len(lines) - 2


def run_shell(script, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    started = time.monotonic()
    subprocess.run(["/bin/sh", "-c", script], env=env.vars, cwd=env.work, check=True)
    elapsed = time.monotonic() - started
    return elapsed, max(before, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)


def main():
    binary = nimbrel_binary(sys.argv)
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not os.access(KUBECTL, os.X_OK):
        sys.exit(f"the real kubectl is missing ({KUBECTL}): run scripts/install-deps.sh --test")
    with ChartEnv() as env:
        os.makedirs(os.path.join(env.root_dir, "bin"))
        os.symlink(os.path.realpath(KUBECTL), os.path.join(env.root_dir, "bin", "kubectl"))
        env.vars["PATH"] = os.path.join(env.root_dir, "bin") + os.pathsep + env.vars["PATH"]
        server = KubeApi(os.path.join(env.root_dir, "kubeapi"), scenario()).start()
        try:
            server.write_kubeconfig(env.home, ["dev"])
            bundle_times, peaks = [], []
            for i in range(runs):
                elapsed, peak = run_bundle(binary, env, f"bundle-{i}.tar.gz")
                bundle_times.append(elapsed)
                peaks.append(peak)
            script, commands = shell_script(os.path.join(env.work, "bundle-0.tar.gz"))
            shell_times, shell_peak = [], 0
            for _ in range(runs):
                elapsed, peak = run_shell(script, env)
                shell_times.append(elapsed)
                shell_peak = max(shell_peak, peak)
        finally:
            server.stop()
    best, shell_best = min(bundle_times), min(shell_times)
    print(f"{APPS} applications, {NOT_READY} not ready, {commands} commands")
    print(f"nimbrel support-bundle: {best:.2f} s (best of {runs}), peak memory {max(peaks) / 1024:.1f} MiB (own)")
    print(f"shell, one after another: {shell_best:.2f} s (best of {runs}), largest process {shell_peak / 1024:.1f} MiB")
    print(f"ratio: {best / shell_best:.2f} x")


if __name__ == "__main__":
    main()
