#!/usr/bin/python3
"""`nimbrel status` against the test API server of tests/kubeapi with the
real kubectl and helm (build/tools/kube) and the fake k3d.

1. Latency: every API answer delayed 50 ms. nimbrel against a shell script
   running the same programs side by side (k3d's listing, the server
   version, the applications, the warning events, the releases, the values);
   goal at most 1.2 x the script, medians over the runs.
2. --watch on 100 applications in a pseudo-terminal: nimbrel's own CPU (its
   threads, not the programs it starts) over the sample, with a reading every
   2 s; goal at most 1 % of one core. Then SIGINT, which must end it with 0.

usage: bench/status.py [path/to/nimbrel] [runs] [watch seconds]
  defaults: $NIMBREL_BIN or build/release/nimbrel, 10 runs, 30 s"""

import os
import pty
import signal
import statistics
import subprocess
import sys
import threading
import time

from chart_env import ROOT, ChartEnv, nimbrel_binary

sys.path.insert(0, os.path.join(ROOT, "tests", "kubeapi"))
from kubeapi import KubeApi  # noqa: E402

GOAL_RATIO = 1.2
GOAL_WATCH_PERCENT = 1.0
TICKS = os.sysconf("SC_CLK_TCK")
KUBE_DIR = os.environ.get("NIMBREL_KUBE_DIR") or os.path.join(ROOT, "build", "tools", "kube")

SCRIPT = """
k3d cluster list -o json > /dev/null &
kubectl --context k3d-dev version -o json > /dev/null &
kubectl --context k3d-dev -n argocd get applications.argoproj.io -o json > /dev/null &
kubectl --context k3d-dev get events --all-namespaces --field-selector type=Warning -o json > /dev/null &
helm list --deployed --failed --pending -n argocd -o json --kube-context k3d-dev > /dev/null &
helm get values app-of-apps -n argocd -o json --kube-context k3d-dev > /dev/null &
wait
"""


def scenario(apps, latency):
    names = [f"app-{i:03d}" for i in range(apps)]
    return {
        "delay": latency,
        "applications": [{"name": n, "destination": n,
                          "timeline": [[0, "Degraded" if i % 10 == 0 else "Healthy", "Synced"]]}
                         for i, n in enumerate(names)],
        "application_status": {n: {"since": 60, "conditions": [{"type": "SyncError", "message": "failed"}],
                                   "resources": [{"kind": "Deployment", "namespace": n, "name": "web",
                                                  "health": "Degraded", "message": "0 of 1 ready"}]}
                               for i, n in enumerate(names) if i % 10 == 0},
        "helm_releases": [{"name": "argo-cd", "namespace": "argocd", "chart": "argo-cd", "version": "8.2.7",
                           "revision": 1, "status": "deployed"},
                          {"name": "app-of-apps", "namespace": "argocd", "chart": "app-of-apps", "version": "1.0.0",
                           "revision": 2, "status": "deployed", "values": {"deployment": {"oss": {"enabled": True}}}}],
    }


def own_cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class World:
    """ChartEnv with the real kubectl and helm first on PATH and an API server."""

    def __init__(self, apps, latency):
        self.env = ChartEnv()
        real = os.path.join(self.env.root_dir, "real")
        os.makedirs(real)
        for tool in ("kubectl", "helm"):
            os.symlink(os.path.realpath(os.path.join(KUBE_DIR, tool)), os.path.join(real, tool))
        self.vars = dict(self.env.vars, PATH=real + os.pathsep + self.env.vars["PATH"])
        self.server = KubeApi(os.path.join(self.env.root_dir, "kubeapi"), scenario(apps, latency)).start()
        self.server.write_kubeconfig(self.env.home, ["dev"])

    def close(self):
        self.server.stop()
        self.env.close()


def timed(argv, env, cwd):
    start = time.monotonic()
    subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def latency(binary, runs):
    world = World(apps=20, latency=0.05)
    try:
        own, shell = [], []
        # A first run of each fills kubectl's discovery cache, as on any machine.
        timed([binary, "status"], world.vars, world.env.work)
        timed(["bash", "-c", SCRIPT], world.vars, world.env.work)
        for _ in range(runs):
            own.append(timed([binary, "status"], world.vars, world.env.work))
            shell.append(timed(["bash", "-c", SCRIPT], world.vars, world.env.work))
    finally:
        world.close()
    ratio = statistics.median(own) / statistics.median(shell)
    print(f"latency 50 ms: nimbrel {statistics.median(own) * 1000:.0f} ms, "
          f"script {statistics.median(shell) * 1000:.0f} ms (medians of {runs}): "
          f"{ratio:.2f} x (goal <= {GOAL_RATIO})")
    return ratio <= GOAL_RATIO


def watch_cpu(binary, seconds):
    world = World(apps=100, latency=0)
    master, slave = pty.openpty()
    try:
        proc = subprocess.Popen([binary, "status", "--watch"], env=dict(world.vars, TERM="xterm-256color"),
                                cwd=world.env.work, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        seen = []
        drawn = threading.Event()

        def read():
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return
                if not data:
                    return
                seen.append(data)
                if b"Applications (" in data:
                    drawn.set()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        if not drawn.wait(60):
            proc.kill()
            sys.exit("status --watch drew nothing:\n" + b"".join(seen).decode(errors="replace"))
        cpu_start = own_cpu_seconds(proc.pid)
        wall_start = time.monotonic()
        time.sleep(seconds)
        cpu = own_cpu_seconds(proc.pid) - cpu_start
        wall = time.monotonic() - wall_start
        proc.send_signal(signal.SIGINT)
        status = proc.wait(15)
    finally:
        os.close(master)
        world.close()
    percent = cpu / wall * 100
    print(f"--watch, 100 applications: {cpu * 1000:.0f} ms of nimbrel's CPU in {wall:.1f} s = {percent:.2f} % "
          f"of one core (goal <= {GOAL_WATCH_PERCENT} %; clock tick {1000 / TICKS:.0f} ms); "
          f"after SIGINT: exit status {status}")
    return percent <= GOAL_WATCH_PERCENT and status == 0


def main():
    binary = nimbrel_binary(sys.argv)
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    ok = latency(binary, runs)
    ok = watch_cpu(binary, seconds) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
