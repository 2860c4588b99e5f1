"""Output nobody reads any more stops the run like a signal: a pipe whose
reader has gone (`nimbrel chart install ... | head -1`, or closed while a
step runs) or a descriptor that cannot be written ends the programs that
run, removes every file the run made (helm-values-tmp.yaml holds the
repository tokens) and ends nimbrel with status 1 instead of a SIGPIPE
death mid-run."""

import os
import subprocess

import pytest

from test_chart_flows import HANG, PHASES, helm_installs, leftovers, prepare, wait_for_call
from test_signals import gone

INSTALL = ["chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive"]


def start(env, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    full_env = dict(env.vars)
    return subprocess.Popen([os.environ["NIMBREL_BIN"], *INSTALL], env=full_env, cwd=str(env.work),
                            stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)


def assert_stopped_cleanly(env, fakes, nimbrel):
    assert nimbrel.wait(timeout=30) == 1
    for call in fakes.calls():
        assert gone(call["pid"]), f"{call['program']} {' '.join(call['argv'])} is still running"
    assert leftovers(env) == []


def test_piped_into_head(env, fakes):
    prepare(env, fakes)
    nimbrel = start(env)
    head = subprocess.Popen(["head", "-1"], stdin=nimbrel.stdout, stdout=subprocess.PIPE)
    nimbrel.stdout.close()  # head alone reads it now
    first_line, _ = head.communicate(timeout=30)
    assert first_line.count(b"\n") == 1
    assert_stopped_cleanly(env, fakes, nimbrel)
    assert b"Error: write /dev/stdout: broken pipe" in nimbrel.stderr.read()


@pytest.mark.parametrize("phase, stream", [("clone", "stdout"), ("helm", "stdout"), ("wait", "stdout"),
                                           ("clone", "stderr")])
def test_reader_gone_while_a_step_runs(env, fakes, phase, stream):
    program, match, words, in_use = PHASES[phase]
    prepare(env, fakes)
    fakes.rule(program, match, sleep=HANG)
    nimbrel = start(env)
    wait_for_call(fakes, program, words, timeout=30)
    assert in_use(env), f"nothing of the {phase} step exists while it runs"
    # The step prints nothing while it runs: the closed pipe alone must stop it.
    getattr(nimbrel, stream).close()
    assert_stopped_cleanly(env, fakes, nimbrel)
    if phase != "wait":
        assert "app-of-apps" not in [a[2] for a in helm_installs(fakes)]
    if stream == "stdout":
        assert b"Error: write /dev/stdout: broken pipe" in nimbrel.stderr.read()


def test_unwritable_output_stops_the_run(env, fakes):
    prepare(env, fakes)
    with open("/dev/full", "wb") as full:
        nimbrel = start(env, stdout=full)
    assert_stopped_cleanly(env, fakes, nimbrel)
    assert b"Error: write /dev/stdout: no space left on device" in nimbrel.stderr.read()
    assert helm_installs(fakes) == []
