"""Nothing outlives a run killed with SIGKILL, which no handler of ours sees:
the program it was running and that program's own children are ended, and
the files it was using (the values file holds secrets) are removed by the
next run, even one that has nothing to do with them."""

import os
import signal

import pexpect
import pytest

from conftest import finish
from test_chart_flows import HANG, leftovers, prepare, wait_for_call
from test_signals import gone


def with_grandchild(env, program, match):
    """`program`, called with `match` in its arguments, first starts a child
    of its own in the background (recording its pid), then runs as before."""
    wrapper = env.bin / program
    real = env.fakes / program
    wrapper.write_text(f"""#!/bin/sh
case "$*" in *"{match}"*) sleep {HANG} & echo $! >> "{env.root}/grandchildren" ;; esac
exec "{real}" "$@"
""")
    wrapper.chmod(0o755)


def grandchildren(env):
    path = env.root / "grandchildren"
    return [int(line) for line in path.read_text().split()] if path.exists() else []


def all_leftovers(env):
    return (leftovers(env) + sorted(p.name for p in env.tmp.glob("k3d-config-*")) +
            sorted(p.name for p in env.work.glob(".helm-values.lock")))


# step -> (command line, program that hangs, its rule's match, the words of its call)
STEPS = {
    "cluster-create": (["cluster", "create", "--skip-wizard"], "k3d", "cluster create", ["cluster", "create"]),
    "clone": (["chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive"],
              "git", "clone", ["clone"]),
    "helm": (["chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive"],
             "helm", "upgrade --install argo-cd", ["upgrade", "--install", "argo-cd"]),
}


@pytest.mark.parametrize("step", STEPS)
def test_a_killed_run_leaves_no_program_and_the_next_run_no_file(env, fakes, step):
    args, program, match, words = STEPS[step]
    prepare(env, fakes)
    fakes.rule(program, match, sleep=HANG)
    if program != "git":  # git is the recorded real one (test_chart_flows.record_git)
        with_grandchild(env, program, match)

    child = env.spawn(*args)
    pid = wait_for_call(fakes, program, words, timeout=20)
    files = all_leftovers(env)
    assert files, f"nothing of the {step} step exists while it runs"
    os.kill(child.pid, signal.SIGKILL)
    child.expect(pexpect.EOF, timeout=15)
    child.wait()
    assert child.signalstatus == signal.SIGKILL

    assert gone(pid), f"{program} {' '.join(words)} is still running"
    for orphan in grandchildren(env):
        assert gone(orphan), f"the child of {program} is still running"
    assert all_leftovers(env) == files, "the killed run removed nothing itself"

    fakes.clear_rules()
    result = env.run("cluster", "list")
    assert result.returncode == 0, result.stdout + result.stderr
    assert all_leftovers(env) == []


def test_a_live_runs_files_are_kept(env, fakes):
    args, program, match, words = STEPS["helm"]
    prepare(env, fakes)
    fakes.rule(program, match, sleep=HANG)
    child = env.spawn(*args)
    wait_for_call(fakes, program, words, timeout=20)
    files = all_leftovers(env)

    result = env.run("cluster", "list")
    assert result.returncode == 0, result.stdout + result.stderr
    assert all_leftovers(env) == files
    child.kill(signal.SIGTERM)
    finish(child)
