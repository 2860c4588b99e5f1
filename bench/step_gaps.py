#!/usr/bin/python3
"""Idle time nimbrel adds between the steps of a whole non-interactive
`nimbrel chart install` against instant fakes: from the exit of one program
it runs to the start of the next (the fork of the next child), taken from
`strace -f` timestamps. Goal: at most 5 ms for every such gap, besides the
fixed waits of the readiness wait (30 s before the first look, then 2 s
until the first listing, in 10 ms ticks), which are shown separately with
what they took beyond their nominal time. The wait's start is the line it
prints first; what nimbrel does between the last step and that line counts
as a gap like the others.

Only nimbrel's own children count (what a fake or git starts is their
business); a gap exists only while no child of nimbrel runs. Figures include
strace's own cost per traced call, so they are an upper bound. On a machine
busy with other work a gap also holds the time nimbrel waited for a CPU;
run as root, the installation gets a higher priority (nice -10) to keep
that small.

usage: bench/step_gaps.py [path/to/nimbrel] [runs] [trace directory]
  defaults: $NIMBREL_BIN or build/release/nimbrel, 3 runs (each ~35 s);
  the strace logs are kept in the trace directory when one is given"""

import os
import re
import shutil
import statistics
import subprocess
import sys

from chart_env import ChartEnv, nimbrel_binary

GOAL_MS = 5.0
INITIAL_DELAY_S = 30.0
POLL_INTERVAL_S = 2.0
LISTING_MARK = "health.status"  # only the applications listing asks for it
WAIT_STARTED = "Installing ArgoCD applications..."  # the wait's first line (non-interactive)
# Flags whose value is the next argument, left out of the labels.
VALUE_FLAGS = {"--context", "--kube-context", "-n", "--namespace", "-o", "--output", "-f", "--values", "--timeout",
               "--depth", "--branch", "-l"}

LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")
RETURNS = re.compile(r"=\s+(-?\d+)(?:\s+\w+\s+\(.*\))?$")


def parse_strings(text):
    """The C-quoted strings of strace's argv array at the start of `text`."""
    out, i = [], text.find("[")
    if i < 0:
        return out
    i += 1
    while i < len(text) and text[i] != "]":
        if text[i] == '"':
            j, buf = i + 1, []
            while j < len(text) and text[j] != '"':
                if text[j] == "\\" and j + 1 < len(text):
                    j += 1
                    buf.append({"n": "\n", "t": "\t"}.get(text[j], text[j]))
                else:
                    buf.append(text[j])
                j += 1
            out.append("".join(buf))
            i = j + 1
        else:
            i += 1
    return out


class Child:
    def __init__(self, start):
        self.start = start
        self.end = None
        self.argv = []

    def label(self):
        if not self.argv:
            return "?"
        words, skip = [os.path.basename(self.argv[0])], False
        for arg in self.argv[1:]:
            if len(words) >= 4:
                break
            if skip:
                skip = False
            elif arg.startswith("-"):
                skip = arg in VALUE_FLAGS
            else:
                words.append(os.path.basename(arg) if len(arg) > 30 and "/" in arg else arg)
        if any(LISTING_MARK in a for a in self.argv):
            words.append("(applications listing)")
        return " ".join(words)


class WaitStart:
    """The start of the readiness wait: the line it prints first."""

    @staticmethod
    def label():
        return "(readiness wait begins)"


def children_of(trace_file):
    """nimbrel's direct children in start order, and nimbrel's exec and exit times."""
    root = None
    threads = set()
    pending = {}  # tid -> (start time, text so far) of an unfinished clone
    children = {}
    argvs, ends = {}, {}  # every other process's program and end
    first = last = wait_start = None
    with open(trace_file, encoding="utf-8", errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, when, text = int(m.group(1)), float(m.group(2)), m.group(3)
            if root is None:
                root, first = pid, when
                threads.add(pid)
            if pid in threads:
                if pid == root and text.startswith("+++ exited"):
                    last = when
                if text.startswith("write(1, ") and WAIT_STARTED in text and wait_start is None:
                    wait_start = when
                call = None
                if re.match(r"(clone3?|vfork|fork)\(", text):
                    if text.endswith("<unfinished ...>"):
                        pending[pid] = (when, text)
                        continue
                    call = (when, text)
                elif text.startswith("<... clone") or text.startswith("<... vfork"):
                    start, head = pending.pop(pid, (when, ""))
                    call = (start, head + text)
                if call:
                    r = RETURNS.search(call[1])
                    if r and int(r.group(1)) > 0:
                        new = int(r.group(1))
                        if "CLONE_THREAD" in call[1]:
                            threads.add(new)
                        else:
                            children[new] = Child(call[0])
            else:
                # Kept for every process: a child's first lines can come before
                # the fork's return names it. A split call ("<unfinished ...>",
                # "<... execve resumed>") has its arguments on the first line; a
                # failed one ends in "= -1 ENOENT (...)" on its own line.
                if text.startswith("execve(") and " = -1 " not in text:
                    argvs.setdefault(pid, parse_strings(text[text.find(", ") + 2:]))
                elif text.startswith("+++ exited") or text.startswith("+++ killed"):
                    ends[pid] = when
    for pid, child in children.items():
        child.argv = argvs.get(pid, [])
        child.end = ends.get(pid)
    return sorted(children.values(), key=lambda c: c.start), first, last, wait_start


def gaps(children):
    """(gap seconds, previous child, next child) wherever nimbrel ran no child."""
    out, busy_until, busy_child = [], None, None
    for child in children:
        if child.end is None:
            continue
        if busy_until is not None and child.start > busy_until:
            out.append((child.start - busy_until, busy_child, child))
        if busy_until is None or child.end > busy_until:
            busy_until, busy_child = child.end, child
    return out


def one_run(strace, binary, trace_dir, index):
    with ChartEnv() as env:
        trace = os.path.join(trace_dir, f"trace-{index}.txt")
        boost = [shutil.which("nice") or "/usr/bin/nice", "-n", "-10"] if os.geteuid() == 0 else []
        argv = [*boost, strace, "-f", "--seccomp-bpf", "-ttt", "-q", "-s", "512", "-e", "signal=none",
                "-e", "trace=clone,clone3,fork,vfork,execve,exit_group,write", "-o", trace, *env.install_argv(binary)]
        result = subprocess.run(argv, env=env.vars, cwd=env.work, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            sys.exit(f"the installation failed ({result.returncode}):\n{result.stdout}{result.stderr}")
        children, first, last, wait_start = children_of(trace)
    listings_seen = 0
    steps, fixed = [], []
    for gap, before, after in gaps(children):
        if any(LISTING_MARK in a for a in after.argv):
            nominal = (INITIAL_DELAY_S if listings_seen == 0 else 0.0) + POLL_INTERVAL_S
            listings_seen += 1
            if gap >= nominal:
                # What comes before the wait begins is a step's end like any other.
                if wait_start is not None and after.start - gap < wait_start < after.start:
                    steps.append((wait_start - (after.start - gap), before, WaitStart()))
                    gap, before = after.start - wait_start, WaitStart()
                fixed.append((gap, nominal, before, after))
                continue
        steps.append((gap, before, after))
    return children, steps, fixed, first, last


def main():
    strace = shutil.which("strace")
    if not strace:
        sys.exit("strace is needed")
    binary = nimbrel_binary(sys.argv)
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    import tempfile
    worst_per_run = []
    with tempfile.TemporaryDirectory() as scratch:
        trace_dir = sys.argv[3] if len(sys.argv) > 3 else scratch
        os.makedirs(trace_dir, exist_ok=True)
        for run in range(1, runs + 1):
            children, steps, fixed, first, last = one_run(strace, binary, trace_dir, run)
            steps.sort(key=lambda s: s[0], reverse=True)
            print(f"run {run}: {len(children)} programs, {len(steps)} gaps between steps")
            for gap, before, after in steps[:5]:
                print(f"  {gap * 1000:7.2f} ms  {before.label()}  ->  {after.label()}")
            for gap, nominal, before, after in fixed:
                print(f"  fixed wait {nominal:.0f} s: took {gap:.4f} s ({(gap - nominal) * 1000:+.2f} ms)  "
                      f"{before.label()}  ->  {after.label()}")
            if children and first is not None and last is not None:
                print(f"  start to first program {(children[0].start - first) * 1000:.2f} ms, "
                      f"last program's exit to nimbrel's exit {(last - max(c.end for c in children if c.end)) * 1000:.2f} ms")
            worst_per_run.append(steps[0][0] * 1000 if steps else 0.0)
    print(f"largest gap per run: {', '.join(f'{w:.2f}' for w in worst_per_run)} ms "
          f"(median {statistics.median(worst_per_run):.2f} ms; goal <= {GOAL_MS:.0f} ms)")
    return 0 if statistics.median(worst_per_run) <= GOAL_MS else 1


if __name__ == "__main__":
    sys.exit(main())
