#!/usr/bin/python3
"""Whole-process timing of `nimbrel --version` against /bin/true in the same
run (median wall time over many runs), and the peak memory of one run.

usage: bench/startup_bench.py path/to/nimbrel [runs]"""

import os
import resource
import statistics
import subprocess
import sys
import time


def median_wall(argv, runs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter_ns()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        samples.append(time.perf_counter_ns() - start)
    return statistics.median(samples)


def peak_rss_kib(argv):
    # A fresh interpreter-free child: fork, exec, and read the child's rusage.
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        os.execv(argv[0], argv)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def main():
    nimbrel = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    true_ns = median_wall(["/bin/true"], runs)
    version_ns = median_wall([nimbrel, "--version"], runs)
    ratio = version_ns / true_ns
    rss = peak_rss_kib([nimbrel, "--version"])
    print(f"/bin/true median:           {true_ns / 1e6:.3f} ms")
    print(f"nimbrel --version median:   {version_ns / 1e6:.3f} ms  ({ratio:.2f} x /bin/true; goal <= 3)")
    print(f"nimbrel --version peak RSS: {rss / 1024:.2f} MiB (goal <= 8)")


if __name__ == "__main__":
    main()
