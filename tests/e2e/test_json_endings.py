"""With -o json every ending prints exactly one document, and nothing is
asked. Each run has a terminal on standard input and standard error (a
person could answer) but a file on standard output (a script reads it):
the document must still be the whole file, and no question may appear."""

import json
import os
import shlex
import signal

import pytest

from conftest import NIMBREL, finish
from test_signals import plain, wait_for_call

QUESTION_MARKS = ("[Y/n]", "[y/N]", "Use the arrow keys")


def error_document(*endings):
    def check(document):
        assert set(document) == {"error", "ending"}, document
        assert document["error"]
        assert document["ending"] in endings, document
    return check


# A check nobody was asked about stops the run; how the prerequisites name
# that ending is theirs to decide, as long as it is no success.
STOPPED_AT_PREREQUISITES = error_document("failed", "declined")


def cluster_list(document):
    assert [c["name"] for c in document] == ["dev"]


def cluster_object(document):
    assert document["name"] == "dev"


def doctor_report(document):
    assert document["ready"] is True


def summary(status, failed_phase=None, cluster="nimbrel-dev"):
    def check(document):
        assert document["status"] == status, document
        assert document["failed_phase"] == failed_phase, document
        assert document["cluster"] == cluster, document
        if failed_phase is None and status == "failed":
            assert {p["status"] for p in document["phases"]} == {"not-run"}, document
    return check


def brew_on_path(env, _fakes):
    """Homebrew could install the missing k3d: the case that asks."""
    env.hide("k3d")
    brew = env.bin / "brew"
    brew.write_text("#!/bin/sh\nexit 0\n")
    brew.chmod(0o755)


def docker_stopped(_env, fakes):
    fakes.docker(running=False)


def k3d_listing_fails(_env, fakes):
    fakes.fail("k3d", "cluster list", stderr="FATA[0000] cannot reach the runtime\n")


# (id, command line, world, expected exit status, document check, words the error names)
CASES = [
    ("list", ["cluster", "list"], None, 0, cluster_list, None),
    ("list-program-fails", ["cluster", "list"], k3d_listing_fails, 1, error_document("failed"), "k3d"),
    ("list-tool-missing", ["cluster", "list"], brew_on_path, 1, STOPPED_AT_PREREQUISITES, "k3d"),
    ("list-docker-stopped", ["cluster", "list"], docker_stopped, 1, STOPPED_AT_PREREQUISITES, "Docker"),
    ("list-unknown-flag", ["cluster", "list", "--bogus"], None, 1, error_document("failed"), "--bogus"),
    ("list-unknown-flag-first", ["cluster", "list", "--bogus", "x"], None, 1, error_document("failed"), "--bogus"),
    ("status", ["cluster", "status", "dev"], None, 0, cluster_object, None),
    ("status-tool-missing", ["cluster", "status", "dev"], brew_on_path, 1, STOPPED_AT_PREREQUISITES, "k3d"),
    ("status-docker-stopped", ["cluster", "status", "dev"], docker_stopped, 1, STOPPED_AT_PREREQUISITES, "Docker"),
    ("status-no-name", ["cluster", "status"], None, 1, error_document("failed"), "cluster name required"),
    ("status-two-names", ["cluster", "status", "dev", "x"], None, 1, error_document("failed"), "accepts at most 1"),
    ("status-unknown-cluster", ["cluster", "status", "nope"], None, 1, error_document("failed"), "nope"),
    ("doctor", ["doctor"], None, 0, doctor_report, None),
    ("doctor-argument", ["doctor", "x"], None, 1, error_document("failed"), "unknown command"),
    ("bootstrap-bad-mode", ["bootstrap", "--deployment-mode", "bogus"], None, 1, summary("failed"),
     "invalid deployment mode"),
    ("bootstrap-mode-missing", ["bootstrap", "--non-interactive"], None, 1, summary("failed"),
     "--deployment-mode is required"),
    ("bootstrap-unknown-flag", ["bootstrap", "--nodes", "3"], None, 1, summary("failed", cluster=""),
     "unknown flag: --nodes"),
    ("bootstrap-bad-flag-value", ["bootstrap", "--verbose=maybe"], None, 1, summary("failed", cluster=""),
     "--verbose"),
    ("bootstrap-two-names", ["bootstrap", "a", "b"], None, 1, summary("failed", cluster=""), "accepts at most 1"),
    ("bootstrap-would-ask", ["bootstrap"], docker_stopped, 1, summary("failed", "prerequisites"),
     "Would you like me to start Docker"),
]


def run_with_stdout_to_file(env, args):
    """nimbrel on a terminal, except standard output, which goes to a file."""
    out = env.root / "document.json"
    line = " ".join(shlex.quote(a) for a in [NIMBREL, *args, "-o", "json"]) + " >" + shlex.quote(str(out))
    return env.spawn("-c", "exec " + line, binary="/bin/sh"), out


@pytest.mark.parametrize("args, world, code, check, named", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_every_ending_prints_one_document_and_asks_nothing(env, fakes, args, world, code, check, named):
    fakes.add_cluster("dev")
    if world:
        world(env, fakes)
    child, out = run_with_stdout_to_file(env, args)
    status, terminal = finish(child)
    terminal = plain(terminal)
    assert status == code, terminal
    check(json.loads(out.read_text(encoding="utf-8")))  # one document: a second would not parse
    for mark in QUESTION_MARKS:
        assert mark not in terminal
    if named:
        assert named in terminal + out.read_text(encoding="utf-8")


def test_an_interrupted_listing_still_prints_its_document(env, fakes):
    fakes.add_cluster("dev")
    fakes.fault("k3d", "cluster list", "hang")
    child, out = run_with_stdout_to_file(env, ["cluster", "list"])
    wait_for_call(fakes, "k3d", ["cluster", "list"])
    os.kill(child.pid, signal.SIGTERM)
    status, terminal = finish(child)
    assert status == 1, plain(terminal)
    error_document("interrupted")(json.loads(out.read_text(encoding="utf-8")))
