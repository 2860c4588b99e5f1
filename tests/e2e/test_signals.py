"""A signal never leaves a child behind: Ctrl+C, SIGTERM or SIGHUP while a
program runs ends that program, removes what the run created and ends
nimbrel with status 1, reported as a cancellation. Every run that starts
programs leaves a log of them; a failed one names it on its last line."""

import glob
import os
import re
import signal
import time

import pytest

from conftest import finish, plain

CTRL_C = "\x03"


def wait_for_call(fakes, program, words, timeout=20):
    """The pid of the first call of `program` whose arguments start with `words`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for call in fakes.calls(program):
            if call["argv"][:len(words)] == words:
                return call["pid"]
        time.sleep(0.05)
    raise AssertionError(f"{program} {' '.join(words)} never ran: {fakes.commands()}")


def gone(pid, timeout=5):
    """True once the process has ended (and nobody waits to reap it)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
                if f.read().split(")")[-1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


# (command line, the program that hangs, its first words, how the user interrupts)
CASES = [
    (["cluster", "list"], "k3d", ["cluster", "list"], "ctrl-c"),
    (["cluster", "status", "dev"], "k3d", ["cluster", "list"], signal.SIGTERM),
    (["cluster", "delete", "dev", "-f"], "k3d", ["cluster", "delete"], signal.SIGHUP),
    (["cluster", "create", "--skip-wizard"], "k3d", ["cluster", "create"], signal.SIGHUP),
    (["cluster", "cleanup", "dev", "-f"], "helm", ["list"], signal.SIGTERM),
    (["cluster", "list"], "docker", ["ps"], signal.SIGINT),
]


@pytest.mark.parametrize("args, program, words, how", CASES,
                         ids=[f"{' '.join(c[0][1:2])}-{c[1]}-{c[3]}" for c in CASES])
def test_interrupt_ends_children_and_removes_files(env, fakes, args, program, words, how):
    fakes.add_cluster("dev")
    fakes.rule(program, " ".join(words), sleep=60)
    child = env.spawn(*args)
    if args[1] == "cleanup":
        child.expect_exact("[y/N]: ")
        child.send("y")
    pid = wait_for_call(fakes, program, words)
    if how == "ctrl-c":
        child.send(CTRL_C)  # the terminal's interrupt reaches nimbrel's process group only
    else:
        os.kill(child.pid, how)
    status, out = finish(child)
    assert status == 1, plain(out)
    assert "Operation cancelled by user." in plain(out)
    assert "signal: terminated" not in plain(out)
    assert gone(pid), f"{program} is still running"
    assert glob.glob(os.path.join(str(env.tmp), "**", "k3d-config-*"), recursive=True) == []
    assert fakes.cluster("dev") is not None


def logs(env):
    return sorted(glob.glob(os.path.join(str(env.tmp), "nimbrel-deployment-logs", "nimbrel-*.log")))


def test_a_failed_create_leaves_a_log_naming_the_failed_call(env, fakes):
    fakes.fail("k3d", "cluster create", code=1, stderr="FATA[0000] port 6550 is taken")
    result = env.run("cluster", "create", "--skip-wizard")
    assert result.returncode == 1
    files = logs(env)
    assert len(files) == 1
    assert result.stderr.rstrip("\n").splitlines()[-1] == f"Log: {files[0]}"
    assert os.stat(files[0]).st_mode & 0o777 == 0o600
    assert os.stat(os.path.dirname(files[0])).st_mode & 0o777 == 0o700
    with open(files[0], encoding="utf-8") as f:
        text = f.read()
    assert "# nimbrel cluster create --skip-wizard" in text
    assert re.search(r"\$ k3d cluster create --config \S+k3d-config-\S+ --timeout 300s\nexit status 1 after ", text)
    assert "FATA[0000] port 6550 is taken" in text


def test_a_run_without_programs_writes_no_log(env):
    assert env.run("--version").returncode == 0
    assert logs(env) == []


def test_finish_waits_for_the_status_a_process_chooses_after_its_output_ends(env):
    # Its terminal output ends while it still has work to do before the
    # status it chooses: closing the terminal at once would hang it up.
    child = env.spawn("-c", "exec </dev/null >/dev/null 2>&1; sleep 0.5; exit 3", binary="/bin/sh")
    assert finish(child) == (3, "")
