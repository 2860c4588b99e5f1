"""Every program call of `bootstrap --non-interactive`, each made to fail,
hang, print garbage, trap SIGTERM and exit 0, or run while nimbrel gets
SIGINT. Whatever the fault, nimbrel ends with a status of its own (not 0,
unless the table says why the fault is tolerated), says no success for the
failing step, names the failing program, and leaves no program running and
no temporary file behind.

The faults: "fail" exits 1 with an error; "hang" never answers; "garbage"
prints bytes no reader understands instead of the answer and exits 0 (only
where nimbrel reads the output: elsewhere the exit status is the whole
answer, and garbage with status 0 is a success); "trap-term" never answers
and exits 0 on SIGTERM; "sigint" hangs while nimbrel gets SIGINT. Each is
injected into one call (the nth of its kind) of an otherwise good run.

Run it on its own with `pytest tests/e2e/test_fault_matrix.py`; one cell
with `-k 'helm-repo-add-hang'`. The programs' time limits are shortened
through NIMBREL_TEST_TIME_LIMITS so that a hang costs a few seconds: long
enough for the Python fakes that do answer to start on a loaded machine."""

import os
import signal
import time

import pytest

from chart_repo import serve_charts
from conftest import finish
from test_signals import gone, plain

ARGS = ["bootstrap", "dev", "--deployment-mode", "oss-tenant", "--non-interactive"]
LIMITS = {"NIMBREL_TEST_TIME_LIMITS": "4s,5s,5s,5s"}
READY = "Environment 'dev' is ready."
# Long enough for the slowest good run under load; a cell past it failed.
RUN_BOUND = 90

HANGS = ("hang", "trap-term")


class Call:
    """One program call of a good run: `nth` call of `program` whose
    arguments contain `match`, the success line it leads to, and the faults
    the design tolerates there (fault -> why)."""

    def __init__(self, name, program, match, nth=1, success=None, tolerated=None):
        self.name, self.program, self.match, self.nth = name, program, match, nth
        self.success = success
        self.tolerated = tolerated or {}


# Probes of the prerequisite check: in non-interactive mode a tool that looks
# missing is installed if possible and looked for again, and the second probe
# finds it; the version a probe prints is only shown. A probe that does not
# answer ends the run, named.
PROBE = {"fail": "the tool is looked for again after the install attempt, and found",
         "garbage": "the version text is only shown"}
# A call whose output nimbrel does not read answers by its exit status alone:
# garbage with status 0 is a success there, so it gets no garbage cell.
UNREAD = ("docker-ps", "kubectl-use-context", "helm-repo-add", "helm-repo-update", "helm-argocd", "git-clone",
          "helm-app-of-apps")

CALLS = [
    Call("docker-ps", "docker", "ps", tolerated={"fail": "non-interactive mode starts Docker and checks again"}),
    Call("kubectl-version", "kubectl", "version --client", tolerated=PROBE),
    Call("k3d-version", "k3d", "version", tolerated=PROBE),
    Call("k3d-list-existing", "k3d", "cluster list", nth=1,
         tolerated={f: "the existence check takes any failed lookup for absence and creates the cluster"
                    for f in ("fail", "garbage", *HANGS)}),
    Call("k3d-list-ports", "k3d", "cluster list", nth=2,
         tolerated={f: "the claimed-port collection quietly yields an empty set"
                    for f in ("fail", "garbage", *HANGS)}),
    Call("k3d-create", "k3d", "cluster create", success="Cluster 'dev' created successfully"),
    Call("kubectl-use-context", "kubectl", "config use-context"),
    # The created cluster must be listed before the run says so. A cluster
    # created by this run holds no earlier environment: nothing looks for one.
    Call("k3d-list-created", "k3d", "cluster list", nth=3),
    Call("git-version", "git", "--version", tolerated=PROBE),
    Call("helm-version", "helm", "version", tolerated=PROBE),
    Call("k3d-list-chart", "k3d", "cluster list", nth=4),
    Call("helm-repo-add", "helm", "repo add"),
    Call("helm-repo-update", "helm", "repo update"),
    Call("helm-argocd", "helm", "upgrade --install argo-cd", success="ArgoCD installed"),
    Call("git-clone", "git", "clone",
         tolerated={f: "a failed clone is tried again" for f in ("fail", *HANGS)}),
    Call("helm-app-of-apps", "helm", "upgrade --install app-of-apps", success="All ArgoCD applications installed"),
    Call("kubectl-apps-wait", "kubectl", "applications.argoproj.io", nth=1,
         tolerated={f: "the readiness wait reads a failed listing as an empty one and lists again"
                    for f in ("fail", "garbage", *HANGS)}),
]

FAULTS = ["fail", "hang", "garbage", "trap-term", "sigint"]
CELLS = [(call, fault) for call in CALLS for fault in FAULTS if not (fault == "garbage" and call.name in UNREAD)]


def prepare(env, fakes):
    fakes.docker(running=True)
    serve_charts(env)
    # The clone goes through the real git, recorded and open to faults.
    (env.bin / "git").symlink_to(env.fakes / "recording-git")


def leftovers(env):
    """Files a run leaves in the temporary and the working directory; the
    run log is meant to stay."""
    found = []
    for top in (env.tmp, env.work):
        for root, dirs, files in os.walk(top):
            dirs[:] = [d for d in dirs if d != "nimbrel-deployment-logs"]
            found += [os.path.relpath(os.path.join(root, f), env.root) for f in files]
            found += [os.path.relpath(os.path.join(root, d), env.root) for d in dirs]
    return sorted(found)


def calls_like(fakes, call):
    """The recorded calls of the call's kind, in order."""
    return [c for c in fakes.calls(call.program) if call.match in " ".join(c["argv"])]


def nth_call_pid(fakes, call, timeout):
    """The pid of the call once it runs (read from the fakes' record)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        seen = calls_like(fakes, call)
        if len(seen) >= call.nth:
            return seen[call.nth - 1]["pid"]
        time.sleep(0.05)
    raise AssertionError(f"{call.name} never ran: {fakes.commands()}")


def of_this_test(pid, env):
    """Whether `pid` still runs something this test started (a pid that was
    freed and reused belongs to someone else)."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f"FAKE_STATE_DIR={env.state}".encode() in f.read().split(b"\0")
    except OSError:
        return False


@pytest.fixture
def stragglers(env, fakes):
    """Ends what a failed cell left running (nimbrel and every recorded
    call), once the cell has judged it."""
    started = []
    yield started
    for pid in started + [c["pid"] for c in fakes.calls()]:
        if of_this_test(pid, env):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def test_a_good_run_makes_every_call_of_the_table(env, fakes):
    prepare(env, fakes)
    status, out = finish(env.spawn(*ARGS, env=LIMITS), timeout=RUN_BOUND)
    assert status == 0, plain(out)
    assert READY in plain(out)
    for call in CALLS:
        assert len(calls_like(fakes, call)) >= call.nth, (call.name, fakes.commands())
        if call.success:
            assert call.success in plain(out), call.name


@pytest.mark.parametrize("call, fault", CELLS, ids=[f"{c.name}-{f}" for c, f in CELLS])
def test_fault(env, fakes, stragglers, call, fault):
    prepare(env, fakes)
    fakes.fault(call.program, call.match, "hang" if fault == "sigint" else fault, nth=call.nth)
    child = env.spawn(*ARGS, env=LIMITS)
    stragglers.append(child.pid)
    if fault == "sigint":
        nth_call_pid(fakes, call, RUN_BOUND)
        os.kill(child.pid, signal.SIGINT)
    status, out = finish(child, timeout=RUN_BOUND)
    out = plain(out)

    for c in fakes.calls():
        assert gone(c["pid"]), f"{c['program']} {' '.join(c['argv'])} is still running"
    assert leftovers(env) == []
    if fault in call.tolerated:
        assert status == 0, out
        assert READY in out
        return
    assert status != 0, out
    assert READY not in out
    if call.success:
        assert call.success not in out
    assert call.program in out
