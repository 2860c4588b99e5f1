#!/usr/bin/python3
"""CPU used by nimbrel itself while the readiness wait of `nimbrel chart
install` polls applications that never get ready. The wait wakes every 10 ms
to notice an interruption; those wake-ups must sleep in between, not spin:
goal at most 0.5 % of one core over 60 s, counting nimbrel's own threads only
(the utime and stime of /proc/<pid>/stat), not the kubectl runs it starts.

The sample starts when the wait begins ("Installing ArgoCD applications..."),
so it covers the 30 s initial delay (ticks only) and then the polling phase
(one kubectl listing every 2 s). Afterwards nimbrel gets SIGINT, as from
Ctrl+C, and must end.

usage: bench/readiness_cpu.py [path/to/nimbrel] [seconds]
  defaults: $NIMBREL_BIN or build/release/nimbrel, 60 s"""

import os
import signal
import subprocess
import sys
import threading
import time

from chart_env import ChartEnv, nimbrel_binary

GOAL_PERCENT = 0.5
WAIT_STARTED = "Installing ArgoCD applications..."
TICKS = os.sysconf("SC_CLK_TCK")


def own_cpu_seconds(pid):
    """utime + stime of every thread of the process, its children excluded."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / TICKS


def context_switches(pid):
    """Voluntary context switches summed over the live threads: one per sleep."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status", encoding="ascii") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return total


def main():
    binary = nimbrel_binary(sys.argv)
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    with ChartEnv() as env:
        # Every application stays Progressing/OutOfSync for good.
        env.fakes.rule("kubectl", "health.status",
                       stdout="platform\tProgressing\tOutOfSync\nmonitoring\tProgressing\tOutOfSync\n")
        proc = subprocess.Popen(env.install_argv(binary), env=env.vars, cwd=env.work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        started = threading.Event()
        output = []

        def read():
            for line in proc.stdout:
                output.append(line)
                if WAIT_STARTED in line:
                    started.set()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        if not started.wait(120):
            proc.kill()
            proc.wait()
            sys.exit("the readiness wait never started:\n" + "".join(output))

        cpu_start = own_cpu_seconds(proc.pid)
        switches_start = context_switches(proc.pid)
        wall_start = time.monotonic()
        half = seconds / 2
        time.sleep(half)
        cpu_half = own_cpu_seconds(proc.pid)
        time.sleep(seconds - half)
        cpu_end = own_cpu_seconds(proc.pid)
        switches_end = context_switches(proc.pid)
        wall = time.monotonic() - wall_start
        listings = sum(1 for c in env.fakes.argvs("kubectl") if any("health.status" in a for a in c))

        proc.send_signal(signal.SIGINT)
        try:
            status = proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
            print("nimbrel did not end within 10 s of SIGINT (killed)")
        reader.join(5)

    percent = (cpu_end - cpu_start) / wall * 100
    first = (cpu_half - cpu_start) / half * 100
    second = (cpu_end - cpu_half) / (wall - half) * 100
    print(f"sampled:      {wall:.1f} s from the start of the wait ({listings} listings run)")
    print(f"nimbrel CPU:  {(cpu_end - cpu_start) * 1000:.0f} ms = {percent:.3f} % of one core "
          f"(goal <= {GOAL_PERCENT} %; clock tick {1000 / TICKS:.0f} ms)")
    print(f"  first {half:.0f} s:  {first:.3f} %   last {wall - half:.0f} s: {second:.3f} %")
    print(f"wake-ups:     {(switches_end - switches_start) / wall:.0f} per second (voluntary context switches)")
    print(f"after SIGINT: exit status {status}")
    return 0 if percent <= GOAL_PERCENT else 1


if __name__ == "__main__":
    sys.exit(main())
