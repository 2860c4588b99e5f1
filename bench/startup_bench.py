#!/usr/bin/python3
"""Whole-process timing of `nimbrel --version` against /bin/true in the same
run (median wall time over many runs), and the peak memory of one run.

usage: bench/startup_bench.py path/to/nimbrel [runs]"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def median_wall(argv, runs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter_ns()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        samples.append(time.perf_counter_ns() - start)
    return statistics.median(samples)


# A child's peak RSS includes what its parent had resident when it forked (the
# high-water mark survives exec), so the probe forks from a tiny C program
# instead of from this interpreter.
PROBE_SOURCE = r"""
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
int main(int argc, char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
"""


def peak_rss_kib(argv):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "probe.c")
        exe = os.path.join(tmp, "probe")
        with open(src, "w") as f:
            f.write(PROBE_SOURCE)
        subprocess.run(["cc", "-O2", "-static", "-o", exe, src], check=True)
        baseline = int(subprocess.run([exe, "/bin/true"], capture_output=True, text=True).stdout)
        measured = int(subprocess.run([exe, *argv], capture_output=True, text=True).stdout)
        return measured, baseline


def main():
    nimbrel = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    true_ns = median_wall(["/bin/true"], runs)
    version_ns = median_wall([nimbrel, "--version"], runs)
    ratio = version_ns / true_ns
    rss, true_rss = peak_rss_kib([nimbrel, "--version"])
    print(f"/bin/true median:           {true_ns / 1e6:.3f} ms")
    print(f"nimbrel --version median:   {version_ns / 1e6:.3f} ms  ({ratio:.2f} x /bin/true; goal <= 3)")
    print(f"nimbrel --version peak RSS: {rss / 1024:.2f} MiB (goal <= 8; /bin/true: {true_rss / 1024:.2f} MiB)")


if __name__ == "__main__":
    main()
