"""--kube-context: a cluster nimbrel did not create, with the real kubectl
reading a kubeconfig whose contexts are no k3d's and talking to the test API
server of tests/kubeapi. The fake k3d, docker and helm stay on PATH and
record their calls: a refusal must come before any of them changes
anything."""

import json
import os
import sys

import pytest

from chart_repo import serve_charts
from conftest import REAL_KUBECTL, finish, plain
from fakes import Fakes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kubeapi"))
from kubeapi import KubeApi  # noqa: E402


CTRL_C = "\x03"
INSTALL = ("chart", "install", "--deployment-mode", "oss-tenant", "--non-interactive")


@pytest.fixture
def fakes(env):
    f = Fakes(env.state)
    f.docker(running=True)
    return f


def start_remote(env, **scenario):
    """The real kubectl first on PATH, the test API server running (a
    cluster that passes the preflight unless `scenario` says otherwise), and
    a kubeconfig with the remote context "staging" on it, "far" where
    nothing listens, and a current context that leads nowhere."""
    if not os.access(REAL_KUBECTL, os.X_OK):
        pytest.fail(f"the real kubectl is missing ({REAL_KUBECTL}): run scripts/install-deps.sh")
    (env.bin / "kubectl").symlink_to(REAL_KUBECTL)
    server = KubeApi(env.root / "kubeapi", {
        "nodes": [{"name": "n1", "memory": "8Gi"}, {"name": "n2", "memory": "8Gi"}, {"name": "n3", "memory": "8Gi"}],
        "storageClasses": [{"name": "standard", "default": True}],
        # Busy when bootstrap first looks, ready a second later.
        "clock": "first-listing",
        "applications": [{"name": "app-of-apps", "destination": "argocd",
                          "timeline": [[0, "Progressing", "OutOfSync"], [1, "Healthy", "Synced"]]}],
        **scenario,
    }).start()
    server.write_contexts_kubeconfig(env.home, ["staging"], unreachable=["far"])
    return server


@pytest.fixture
def remote(env):
    server = start_remote(env)
    yield server
    server.stop()


@pytest.fixture
def refusing_remote(env):
    """A cluster where the user may not make namespaces nor ArgoCD's secrets,
    with no default storage class."""
    server = start_remote(env, storageClasses=[{"name": "slow"}],
                          denied=["create namespaces", "create secrets -n argocd"])
    yield server
    server.stop()


def helm_calls(fakes):
    """Every helm call but the prerequisites' version probe."""
    return [argv for argv in fakes.argvs("helm") if argv[:1] != ["version"]]


def test_a_context_that_does_not_exist_is_named_with_the_ones_that_do(env, fakes, remote):
    result = env.run(*INSTALL, "--kube-context", "prod")
    assert result.returncode == 1, result.stdout + result.stderr
    out = result.stdout + result.stderr
    assert 'kube context "prod" not found in the kubeconfig; it has: elsewhere, far, staging' in out  # kubectl's order
    assert helm_calls(fakes) == []


def test_a_context_not_allowed_is_refused_before_any_change(env, fakes, remote):
    result = env.run(*INSTALL, "--kube-context", "staging")
    assert result.returncode == 1, result.stdout + result.stderr
    out = result.stdout + result.stderr
    assert 'kube context "staging" (server ' + remote.address + ") is not a cluster nimbrel created" in out
    assert "--allow-context staging" in out
    assert "allowed_contexts: in " + str(env.home / ".config" / "nimbrel" / "config.yaml") in out
    assert helm_calls(fakes) == []
    assert not any(r["path"].startswith("/api/v1/nodes") for r in remote.requests()), "refused without asking"


def test_a_run_without_a_terminal_needs_the_allow_list(env, fakes, remote):
    # Interactive by its flags, but nobody is there to type the name.
    result = env.run("chart", "install", "--kube-context", "staging", "--dry-run", stdin="")
    assert result.returncode == 1, result.stdout + result.stderr
    assert "--allow-context staging" in result.stdout + result.stderr
    assert helm_calls(fakes) == []


def test_an_unreachable_server_is_named(env, fakes, remote):
    result = env.run(*INSTALL, "--kube-context", "far", "--allow-context", "far")
    assert result.returncode == 1, result.stdout + result.stderr
    out = result.stdout + result.stderr
    assert "the API server http://127.0.0.1:1 did not give its facts" in out
    assert helm_calls(fakes) == []


def test_a_context_and_a_cluster_name_together_are_refused(env, fakes, remote):
    result = env.run("chart", "install", "dev", "--kube-context", "staging")
    assert result.returncode == 1, result.stdout + result.stderr
    assert 'cannot be used together: the context already names the cluster' in result.stdout + result.stderr
    assert helm_calls(fakes) == []


def test_a_malformed_configuration_file_is_named(env, fakes, remote):
    config = env.home / ".config" / "nimbrel" / "config.yaml"
    config.parent.mkdir(parents=True)
    config.write_text("allowed_contexts: staging\n")
    result = env.run(*INSTALL, "--kube-context", "staging")
    assert result.returncode == 1
    assert f"malformed configuration file {config}" in result.stdout + result.stderr


@pytest.mark.parametrize("answer, status, words", [
    ("staging", None, "Are you sure you want to install Nimbrel chart on 'staging'?"),
    ("stagin", 1, "Cancelled: the typed name does not match the context."),
    (CTRL_C, 1, "Operation cancelled by user."),
], ids=["right-name", "wrong-name", "ctrl-c"])
def test_the_typed_name_confirmation(env, fakes, remote, answer, status, words):
    child = env.spawn("chart", "install", "--kube-context", "staging", "--dry-run")
    child.expect("Context:")
    child.expect("Type the context name \\(staging\\)")
    shown = plain(child.before)
    assert "staging" in shown and remote.address in shown, shown
    assert "Kubernetes:  v1.33.1+k3s1" in shown and "Nodes:       3" in shown, shown
    if answer == CTRL_C:
        child.send(CTRL_C)
    else:
        child.sendline(answer)
    if status is None:
        child.expect_exact(words)
        child.sendline("n")
        code, _ = finish(child)
        assert code == 1  # the installation's own question, declined
    else:
        code, out = finish(child)
        assert code == status
        assert words in plain(out)
    assert helm_calls(fakes) == []


def test_cluster_delete_refuses_a_context_nimbrel_did_not_create(env, fakes, remote):
    fakes.add_cluster("dev")
    for args in (("cluster", "delete", "staging", "--force"), ("cluster", "delete", "--kube-context", "staging")):
        result = env.run(*args)
        out = result.stdout + result.stderr
        assert result.returncode == 1, out
        assert "refusing" in out and "staging" in out, out
    assert [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "delete"]] == []
    assert fakes.cluster_names() == ["dev"]


def test_bootstrap_on_an_allowed_context_skips_the_cluster_phase(env, fakes, remote):
    # The test API server only reads: the fake helm installs on the context.
    fakes.rule("helm", "--kube-context staging", exit=0)
    serve_charts(env)
    (env.work / "helm-values.yaml").write_text("deployment:\n  oss:\n    enabled: true\n")
    config = env.home / ".config" / "nimbrel" / "config.yaml"
    config.parent.mkdir(parents=True)
    config.write_text("allowed_contexts:\n  - staging\n")
    document = env.tmp / "summary.json"
    result = env.run("bootstrap", "--kube-context", "staging", "--deployment-mode", "oss-tenant",
                     "--non-interactive", "-o", "json", stdout_to=document)
    summary = json.loads(document.read_text())
    assert result.returncode == 0, result.stderr + document.read_text()
    assert summary["kube_context"] == "staging"
    assert summary["status"] == "succeeded"
    phases = {p["name"]: p["status"] for p in summary["phases"]}
    assert phases["cluster"] == "not-run", summary
    # No k3d cluster was listed, created or started.
    assert [a for a in fakes.argvs("k3d") if a[:1] == ["cluster"]] == []
    helm = helm_calls(fakes)
    assert helm, "helm ran"
    assert all(argv[argv.index("--kube-context") + 1] == "staging" for argv in helm if "--kube-context" in argv)
    assert any("--kube-context" in argv for argv in helm)
    assert "the cluster's own certificates apply" in result.stderr
    assert "Permissions: all 13 kinds of change the installation makes are allowed" in plain(result.stderr)


def test_the_preflight_lists_every_problem_before_any_change(env, fakes, refusing_remote):
    (env.work / "helm-values.yaml").write_text("deployment:\n  oss:\n    enabled: true\n")
    result = env.run(*INSTALL, "--kube-context", "staging", "--allow-context", "staging")
    out = plain(result.stdout + result.stderr)
    assert result.returncode == 1, out
    assert 'Checking kube context "staging" before anything changes:' in out
    assert "Kubernetes version: v1.33.1+k3s1" in out
    for missing in ("cannot create namespaces (cluster-wide)", "cannot create secrets in namespace \"argocd\""):
        assert missing in out.split("is not ready for the installation:")[1], out
    assert "Storage class" in out.split("is not ready for the installation:")[1], out
    assert helm_calls(fakes) == []


def test_the_doctor_shows_the_preflight_of_a_remote_context(env, fakes, refusing_remote):
    document = env.tmp / "doctor.json"
    result = env.run("doctor", "--kube-context", "staging", "-o", "json", stdout_to=document)
    report = json.loads(document.read_text())
    assert result.returncode == 1, result.stderr + document.read_text()
    checks = {c["name"]: c for c in report["checks"]}
    assert checks["Kube context"]["status"] == "ok", checks
    assert checks["Kubernetes version"]["status"] == "ok", checks
    assert checks["Permissions"]["status"] == "problem"
    assert "create namespaces" in checks["Permissions"]["detail"]
    assert checks["Storage class"]["status"] == "problem"
    assert "Cluster memory" in checks and "Memory" not in checks, "the nodes' memory, not this machine's"
    assert any(p["problem"].startswith("Permissions:") and p["blocks_bootstrap"] for p in report["problems"])
    # The table says the same.
    table = env.run("doctor", "--kube-context", "staging")
    assert table.returncode == 1
    assert "Permissions" in plain(table.stdout) and "Storage class" in plain(table.stdout)
