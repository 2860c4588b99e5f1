"""`nimbrel bootstrap` run again: after an interruption or a failure in each
phase the same command continues and reaches a ready environment, leaving
nothing of the first run behind; on a finished environment it only checks.
Every run ends with the summary of its phases, on the terminal, in the run
log, or as one JSON document with --output json."""

import json
import os
import signal

import pytest

from chart_repo import serve_charts
from conftest import finish
from test_chart_flows import CTRL_C, HANG, clones, helm_installs, leftovers, record_git, wait_for_call
from test_signals import gone, logs, plain

PHASE_NAMES = ["prerequisites", "cluster", "configuration", "certificates", "ArgoCD", "clone", "app-of-apps",
               "readiness"]
ARGS = ("bootstrap", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")
LISTING = "applications.argoproj.io"
NOT_READY = "platform\tProgressing\tSynced\nmonitoring\tHealthy\tSynced\n"
CONTINUES = "Running the same command again continues from there."


@pytest.fixture
def fakes(fakes, env):
    fakes.docker(running=True)
    serve_charts(env)
    record_git(env)
    (env.work / "helm-values.yaml").write_text("deployment:\n  oss:\n    enabled: true\n")
    return fakes


def summary_rows(out):
    """{phase: (duration, status)} from the summary's lines."""
    text = out[out.index("Bootstrap summary"):]
    rows = {}
    for line in text.splitlines()[1:]:
        words = line.split()
        if words and words[0] in PHASE_NAMES + ["total"]:
            rows[words[0]] = (words[1], " ".join(words[2:]))
    return rows


# (phase, the program that hangs, what its arguments hold, the words to wait for)
INTERRUPTS = [
    ("cluster", "k3d", "cluster create", ["cluster", "create"]),
    ("ArgoCD", "helm", "upgrade --install argo-cd", ["upgrade", "--install", "argo-cd"]),
    ("clone", "git", "clone", ["clone"]),
    ("app-of-apps", "helm", "upgrade --install app-of-apps", ["upgrade", "--install", "app-of-apps"]),
    ("readiness", "kubectl", LISTING, [LISTING]),
]


@pytest.mark.parametrize("phase, program, match, words", INTERRUPTS, ids=[i[0] for i in INTERRUPTS])
def test_interrupted_in_each_phase_the_same_command_continues(env, fakes, phase, program, match, words):
    if phase == "readiness":
        # Applications that never get ready: the wait polls until interrupted.
        fakes.rule("kubectl", LISTING, stdout=NOT_READY)
    else:
        fakes.rule(program, match, sleep=HANG)
    child = env.spawn(*ARGS)
    if phase == "readiness":
        child.expect_exact("Installing ArgoCD applications...", timeout=30)
    wait_for_call(fakes, program, words, timeout=30)
    child.send(CTRL_C)
    status, out = finish(child)
    out = plain(out)

    assert status == 1, out
    assert "Operation cancelled by user." in out
    assert f"Bootstrap stopped in the {phase} phase. {CONTINUES}" in out
    assert summary_rows(out)[phase][1] == "failed"
    for call in fakes.calls():
        assert gone(call["pid"]), f"{call['program']} {' '.join(call['argv'])} is still running"
    assert leftovers(env) == []

    fakes.clear_rules()
    fakes.clear_calls()
    timings = "0s"
    if phase == "readiness":
        # The applications exist already: the wait looks at once. With its
        # initial delay at ten minutes the run would not end otherwise.
        fakes.rule("kubectl", LISTING, stdout=NOT_READY, times=1)
        timings = "10m"
    result = env.run(*ARGS, env={"NIMBREL_TEST_WAIT_TIMINGS": timings})

    assert result.returncode == 0, result.stdout + result.stderr
    assert "Environment 'dev' is ready." in result.stdout
    assert fakes.cluster_names() == ["dev"]
    assert [a[2] for a in helm_installs(fakes)] == ["argo-cd", "app-of-apps"]
    assert len(clones(fakes)) == 1
    statuses = {name: status for name, (_, status) in summary_rows(result.stdout).items() if name != "total"}
    # Non-interactive: the certificates are left as they are.
    assert statuses == {name: "not run" if name == "certificates" else "done" for name in PHASE_NAMES}
    assert leftovers(env) == []


def test_a_failure_names_its_phase_and_the_next_run_goes_on(env, fakes):
    # Helm failures are not retried: the run stops at the app-of-apps release.
    fakes.fail("helm", "upgrade --install app-of-apps", stderr="Error: UPGRADE FAILED: timed out\n", times=1)
    first = env.run(*ARGS)
    assert first.returncode == 1
    rows = summary_rows(first.stdout)
    assert [rows[name][1] for name in PHASE_NAMES] == [
        "done", "done", "done", "not run", "done", "done", "failed", "not run"]
    assert f"Bootstrap stopped in the app-of-apps phase. {CONTINUES}" in first.stdout
    assert leftovers(env) == []

    fakes.clear_calls()
    second = env.run(*ARGS)
    assert second.returncode == 0, second.stdout + second.stderr
    assert "Environment 'dev' is ready." in second.stdout
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]
    assert leftovers(env) == []


def test_a_finished_environment_is_only_checked(env, fakes):
    assert env.run(*ARGS).returncode == 0
    fakes.clear_calls()

    result = env.run(*ARGS)

    assert result.returncode == 0, result.stdout + result.stderr
    assert "Cluster 'dev' is already bootstrapped: all 2 ArgoCD applications are Healthy and Synced" in result.stdout
    assert "Environment 'dev' is ready." in result.stdout
    assert "platform" in result.stdout and "monitoring" in result.stdout  # the listing
    # The checks and the listing: nothing installed, cloned or written.
    assert not [a for a in fakes.argvs("helm") if a[:1] != ["version"]]
    assert fakes.argvs("git") == []
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]
    rows = summary_rows(result.stdout)
    assert [name for name in PHASE_NAMES if rows[name][1] == "done"] == ["prerequisites", "cluster", "readiness"]
    assert leftovers(env) == []


def test_the_summary_goes_into_the_run_log(env, fakes):
    result = env.run(*ARGS)
    assert result.returncode == 0
    with open(logs(env)[-1], encoding="utf-8") as f:
        text = f.read()
    summary = text[text.index("Bootstrap summary"):]
    assert [line.split()[0] for line in summary.splitlines()[1:10]] == PHASE_NAMES + ["total"]
    assert "Environment 'dev' is ready." in summary


@pytest.mark.parametrize("fail_argocd", [False, True], ids=["success", "argocd-fails"])
def test_json_output_is_the_summary_alone(env, fakes, fail_argocd):
    if fail_argocd:
        fakes.fail("helm", "upgrade --install argo-cd", stderr="Error: INSTALLATION FAILED\n")
    result = env.run(*ARGS, "--output", "json")

    document = json.loads(result.stdout)  # the whole of standard output
    assert [p["name"] for p in document["phases"]] == PHASE_NAMES
    assert document["cluster"] == "dev"
    assert document["already_ready"] is False
    assert document["total_seconds"] >= sum(p["seconds"] for p in document["phases"]) - 0.01
    statuses = {p["name"]: p["status"] for p in document["phases"]}
    if fail_argocd:
        assert result.returncode == 1
        assert document["status"] == "failed"
        assert document["failed_phase"] == "ArgoCD"
        assert statuses["ArgoCD"] == "failed" and statuses["clone"] == "not-run"
        assert "failed to install charts" in result.stderr
    else:
        assert result.returncode == 0, result.stderr
        assert document["status"] == "succeeded"
        assert document["failed_phase"] is None
        assert statuses["readiness"] == "done" and statuses["certificates"] == "not-run"


def test_a_stopped_cluster_is_started_and_the_run_goes_on(env, fakes):
    fakes.add_cluster("dev", running=False)
    result = env.run(*ARGS, "--output", "json")

    assert result.returncode == 0, result.stderr
    assert "Cluster 'dev' is stopped (0/1 servers running): starting it..." in result.stderr
    assert "Cluster 'dev' started" in result.stderr
    k3d = fakes.argvs("k3d")
    assert ["cluster", "start", "dev"] in k3d
    assert not [a for a in k3d if a[:2] == ["cluster", "create"]]
    document = json.loads(result.stdout)
    assert document["status"] == "succeeded"
    assert {p["name"]: p["status"] for p in document["phases"]}["cluster"] == "done"


def test_a_stopped_cluster_that_does_not_start_ends_the_run_there(env, fakes):
    fakes.add_cluster("dev", running=False)
    fakes.fail("k3d", "cluster start", stderr="FATA[0000] container k3d-dev-server-0 is gone\n")
    result = env.run(*ARGS, "--output", "json")

    assert result.returncode == 1
    assert "failed to start cluster dev" in result.stderr
    assert "container k3d-dev-server-0 is gone" in result.stderr
    assert helm_installs(fakes) == []
    document = json.loads(result.stdout)
    assert document["status"] == "failed"
    assert document["failed_phase"] == "cluster"
    assert leftovers(env) == []
