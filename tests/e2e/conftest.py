"""Shared fixtures: the built binary run in a real pseudo-terminal with the
fake programs of tests/fakes first on PATH and a private HOME, XDG
directories and TMPDIR."""

import os
import re
import select
import shutil
import subprocess

import pexpect
import pytest

NIMBREL = os.environ.get("NIMBREL_BIN", "")
TOOLS_DIR = os.environ.get("NIMBREL_TOOLS_DIR", "")
FAKES_DIR = os.environ.get("NIMBREL_FAKES_DIR", os.path.join(os.path.dirname(__file__), "..", "fakes"))
# The real kubectl and helm (scripts/install-deps.sh puts them there).
KUBE_DIR = os.environ.get("NIMBREL_KUBE_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "tools", "kube")
REAL_KUBECTL = os.path.realpath(os.path.join(KUBE_DIR, "kubectl"))


def plain(text):
    """Output without escape sequences and with plain line ends."""
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r\n", "\n")


class Env:
    """One test's world: directories, environment and helpers to run nimbrel."""

    def __init__(self, tmp_path):
        self.root = tmp_path
        self.home = tmp_path / "home"
        self.tmp = tmp_path / "tmp"
        self.work = tmp_path / "work"
        self.state = tmp_path / "fake-state"
        self.bin = tmp_path / "bin"  # programs a test adds or hides
        for d in (self.home, self.tmp, self.work, self.state, self.bin):
            d.mkdir()
        # Only the fakes and a directory of basic system tools: no real k3d,
        # kubectl, docker or helm of the machine is reachable.
        self.sysbin = tmp_path / "sysbin"
        self.sysbin.mkdir()
        for tool in ("sh", "bash", "env", "python3", "cat", "sleep", "git", "jq", "mkcert", "rm", "ls", "mkdir", "tr"):
            path = shutil.which(tool, path="/usr/bin:/bin")
            if path:
                os.symlink(path, self.sysbin / tool)
        # A private view of the fakes, so that hide() can take one away (a
        # dangling link earlier on PATH alone would not hide the next one).
        self.fakes = tmp_path / "fakes"
        self.fakes.mkdir()
        for entry in os.listdir(FAKES_DIR):
            source = os.path.join(os.path.abspath(FAKES_DIR), entry)
            if os.access(source, os.X_OK) and not os.path.isdir(source):
                os.symlink(source, self.fakes / entry)
        self.vars = {
            "PATH": os.pathsep.join([str(self.bin), str(self.fakes), str(self.sysbin)]),
            "HOME": str(self.home),
            "TMPDIR": str(self.tmp),
            "TERM": "xterm-256color",
            "LANG": "C.UTF-8",
            "FAKE_STATE_DIR": str(self.state),
            # No fixed 30-second delay before the readiness wait's first
            # listing; the tests about that delay set it back to "".
            "NIMBREL_TEST_WAIT_TIMINGS": "0s",
        }
        # Nothing a test starts (nimbrel, the fakes, an interactive shell)
        # writes outside the test's directory, whatever it reads its places from.
        for variable, place in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                                ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
            path = self.home / place
            path.mkdir(parents=True)
            self.vars[variable] = str(path)

    def hide(self, program):
        """Makes `program` missing from PATH even though a fake exists."""
        (self.bin / program).symlink_to("/nonexistent")
        fake = self.fakes / program
        if fake.is_symlink() or fake.exists():
            fake.unlink()

    def spawn(self, *args, env=None, binary=None, **kwargs):
        """Starts nimbrel (or a test tool) in a pseudo-terminal."""
        full_env = dict(self.vars)
        full_env.update(env or {})
        prog = binary or NIMBREL
        child = pexpect.spawn(prog, list(args), env=full_env, cwd=str(self.work), encoding="utf-8",
                              timeout=15, dimensions=(40, 120), **kwargs)
        return child

    def run(self, *args, env=None, binary=None, stdin=None, stdout_to=None):
        """Runs nimbrel with pipes (not a terminal); returns CompletedProcess.
        With `stdout_to`, standard output goes to that file instead."""
        full_env = dict(self.vars)
        full_env.update(env or {})
        if stdout_to is None:
            return subprocess.run([binary or NIMBREL, *args], env=full_env, cwd=str(self.work), input=stdin,
                                  capture_output=True, text=True, timeout=60)
        with open(stdout_to, "w", encoding="utf-8") as out:
            return subprocess.run([binary or NIMBREL, *args], env=full_env, cwd=str(self.work), input=stdin,
                                  stdout=out, stderr=subprocess.PIPE, text=True, timeout=60)

    def tool(self, name):
        return os.path.join(TOOLS_DIR, name)


@pytest.fixture
def env(tmp_path):
    return Env(tmp_path)


def without_log_line(stderr):
    """Standard error without the last line a failed run that started
    programs ends with: "Log: <path of the run's log>"."""
    lines = stderr.splitlines(keepends=True)
    if lines and re.fullmatch(r"Log: \S+/nimbrel-[0-9-]+\.log\n", lines[-1]):
        lines.pop()
    return "".join(lines)


def finish(child, timeout=15):
    """Waits for the child to end; returns (exit status, everything it printed).

    The end of its terminal output is not its end: a process can still be
    removing files, ending programs or writing its log after it. Closing the
    terminal then would hang it up and kill it by SIGHUP, so this waits for
    the process itself to exit (an event, not a delay) and only then closes
    the terminal; a child that dies by a signal instead of choosing its
    status fails the test."""
    child.expect(pexpect.EOF, timeout=timeout)
    # Not reaped yet while alive, so the pid is still the child's.
    if child.isalive():
        exited = select.poll()
        pidfd = os.pidfd_open(child.pid)
        try:
            exited.register(pidfd, select.POLLIN)
            if not exited.poll(timeout * 1000):
                raise AssertionError(f"pid {child.pid} closed its terminal but is still running: {doing(child.pid)}")
        finally:
            os.close(pidfd)
    child.wait()
    child.close()
    assert child.signalstatus is None, f"ended by signal {child.signalstatus} instead of an exit status"
    return child.exitstatus, child.before


def doing(pid):
    """What a process is doing, from /proc: its state and where it waits."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            state = f.read().rsplit(")", 1)[-1].split()[0]
        with open(f"/proc/{pid}/wchan", encoding="utf-8") as f:
            return f"state {state}, waiting in {f.read() or '-'}"
    except OSError as e:
        return str(e)


@pytest.fixture
def fakes(env):
    """The fake programs' state: clusters, rules, recorded calls."""
    from fakes import Fakes
    return Fakes(env.state)
