"""`nimbrel status` with the real kubectl and helm (fetched by
scripts/install-deps.sh) talking to the test API server of tests/kubeapi,
the fake k3d on PATH: the cluster, the releases, every application with the
reasons of those not ready, drift from helm-values.yaml, --watch."""

import json
import os
import re
import sys
import time

import pexpect
import pytest

from conftest import KUBE_DIR, finish, plain
from fakes import Fakes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kubeapi"))
from kubeapi import KubeApi  # noqa: E402

CTRL_C = "\x03"
TOKEN = "ghp_secret_token_value_1234"


@pytest.fixture
def fakes(env):
    f = Fakes(env.state)
    f.docker(running=True)
    f.add_cluster("dev", agents=2, api_port=6551, http_port=8080, https_port=8443)
    return f


@pytest.fixture
def kube(env):
    """The real kubectl and helm first on PATH; returns a function that
    starts the test API server with a scenario and points ~/.kube/config at it
    (its current context leads nowhere: every query must name k3d-dev). With
    `contexts`, the kubeconfig holds those contexts, none of them k3d's, on
    the server, and "far" where nothing listens."""
    for tool in ("kubectl", "helm"):
        real = os.path.realpath(os.path.join(KUBE_DIR, tool))
        if not os.access(real, os.X_OK):
            pytest.fail(f"the real {tool} is missing ({real}): run scripts/install-deps.sh")
        (env.bin / tool).symlink_to(real)
    servers = []

    def start(scenario, contexts=()):
        server = KubeApi(env.root / "kubeapi", scenario).start()
        servers.append(server)
        if contexts:
            server.write_contexts_kubeconfig(env.home, list(contexts), unreachable=["far"])
        else:
            server.write_kubeconfig(env.home, ["dev"], unreachable=["other"])
        return server

    yield start
    for server in servers:
        server.stop()


def app(name, health, sync, resources=None):
    entry = {"name": name, "destination": name, "timeline": [[0, health, sync]]}
    if resources is not None:
        entry["resources"] = resources
    return entry


def release(name, status, revision=1, values=None, chart=None, version="1.0.0"):
    return {"name": name, "namespace": "argocd", "chart": chart or name, "version": version, "revision": revision,
            "status": status, "values": values or {}}


# An app-of-apps that looks Healthy while one child is Degraded, with every
# kind of reason ArgoCD gives.
BROKEN = {
    "namespaces": ["monitoring", "platform"],
    "applications": [
        app("app-of-apps", "Healthy", "Synced",
            resources=[{"kind": "Application", "name": "monitoring"}, {"kind": "Application", "name": "platform"}]),
        app("monitoring", "Degraded", "OutOfSync"),
        app("platform", "Healthy", "Synced"),
    ],
    "application_status": {
        "monitoring": {
            "since": 330,
            "conditions": [{"type": "SyncError", "message": "one or more objects failed to apply"}],
            "operationState": {"phase": "Failed", "message": "StatefulSet.apps \"prometheus\" is invalid\x1b[2J"},
            "resources": [{"kind": "StatefulSet", "namespace": "monitoring", "name": "prometheus",
                           "health": "Degraded", "message": "0 of 1 replicas ready"},
                          {"kind": "ConfigMap", "namespace": "monitoring", "name": "rules", "health": "Healthy"}],
        },
    },
    "events": [
        {"namespace": "monitoring", "kind": "StatefulSet", "object": "prometheus", "reason": "FailedCreate",
         "message": "create Pod prometheus-0 failed: quota exceeded", "age": 20},
        {"namespace": "monitoring", "kind": "StatefulSet", "object": "prometheus", "reason": "Normal",
         "message": "not a warning", "type": "Normal", "age": 5},
    ],
    "helm_releases": [
        release("argo-cd", "deployed", chart="argo-cd", version="8.2.7"),
        release("app-of-apps", "pending-upgrade", revision=3, chart="app-of-apps"),
    ],
}

HEALTHY = {
    "applications": [app("app-of-apps", "Healthy", "Synced")],
    "helm_releases": [release("argo-cd", "deployed", version="8.2.7"), release("app-of-apps", "deployed")],
}


def test_status_shows_each_reason_and_the_stuck_release_with_its_fix(env, fakes, kube):
    kube(BROKEN)

    result = env.run("status")

    out = result.stdout
    assert result.returncode == 1, out + result.stderr
    assert "Cluster dev (context k3d-dev)" in out
    assert "3/3 running" in out
    assert "https://127.0.0.1:6551" in out
    assert "http 8080, https 8443" in out
    assert "v1.33.1+k3s1" in out
    assert re.search(r"argo-cd\s+argo-cd-8\.2\.7\s+revision 1\s+deployed", out), out
    assert "app-of-apps is pending-upgrade" in out
    assert "helm rollback app-of-apps 2 -n argocd --kube-context k3d-dev" in out
    assert "Applications (2/3 ready)" in out
    # The children under their parent.
    assert re.search(r"\n  app-of-apps\s+Healthy\s+Synced.*\n    monitoring\s+Degraded\s+OutOfSync\s+5m3\d?s", out), out
    assert "monitoring: Degraded, OutOfSync for 5m" in out
    assert "condition SyncError: one or more objects failed to apply" in out
    assert 'last operation (Failed): StatefulSet.apps "prometheus" is invalid' in out
    assert "StatefulSet monitoring/prometheus: Degraded - 0 of 1 replicas ready" in out
    assert "FailedCreate: create Pod prometheus-0 failed: quota exceeded" in out
    assert "not a warning" not in out
    assert "ConfigMap monitoring/rules" not in out
    assert "\x1b[2J" not in out
    # Only looks: no log of its own.
    assert "Run logs" in out and "Last run" in out


def test_status_json_is_one_document(env, fakes, kube):
    kube(BROKEN)

    result = env.run("status", "dev", "-o", "json")

    assert result.returncode == 1, result.stderr
    doc = json.loads(result.stdout)
    assert doc["ready"] is False
    assert doc["cluster"]["nodes"] == {"running": 3, "total": 3}
    assert doc["cluster"]["serverVersion"] == "v1.33.1+k3s1"
    stuck = {r["name"]: r for r in doc["releases"]}["app-of-apps"]
    assert stuck["problem"] is True and stuck["revision"] == 3 and stuck["status"] == "pending-upgrade"
    assert stuck["fix"][0] == "helm rollback app-of-apps 2 -n argocd --kube-context k3d-dev"
    apps = {a["name"]: a for a in doc["applications"]}
    assert apps["monitoring"]["parent"] == "app-of-apps"
    assert apps["monitoring"]["operation"]["phase"] == "Failed"
    assert apps["monitoring"]["resources"][0]["warningEvents"] == [
        "FailedCreate: create Pod prometheus-0 failed: quota exceeded"]
    assert doc["drift"] is None


def test_status_of_a_ready_environment_exits_0(env, fakes, kube):
    kube(HEALTHY)

    result = env.run("status", "--dry-run")

    assert result.returncode == 0, result.stdout + result.stderr
    assert "Applications (1/1 ready)" in result.stdout
    assert "Not ready" not in result.stdout


@pytest.mark.parametrize("status, revision, fix", [
    ("pending-install", 1, "helm uninstall app-of-apps -n argocd --kube-context k3d-dev"),
    ("failed", 1, "helm uninstall app-of-apps -n argocd --kube-context k3d-dev"),
    ("failed", 4, "helm rollback app-of-apps 3 -n argocd --kube-context k3d-dev"),
])
def test_a_release_a_run_left_behind_comes_with_its_fix(env, fakes, kube, status, revision, fix):
    kube(dict(HEALTHY, helm_releases=[release("argo-cd", "deployed"), release("app-of-apps", status, revision)]))

    out = env.run("status").stdout

    assert f"app-of-apps is {status}" in out
    assert fix in out
    assert "nimbrel chart install" in out


def test_drift_names_paths_and_never_a_secret_value(env, fakes, kube):
    installed = {"deployment": {"oss": {"enabled": True, "repository": {"branch": "main"}}, "replicas": 2},
                 "registry": {"docker": {"username": "me", "password": "old-" + TOKEN}},
                 "onlyInRelease": {"x": 1}}
    kube(dict(HEALTHY, helm_releases=[release("argo-cd", "deployed"),
                                      release("app-of-apps", "deployed", values=installed)]))
    (env.work / "helm-values.yaml").write_text(
        "deployment:\n  oss:\n    enabled: true\n    repository:\n      branch: develop\n  replicas: 2.0\n"
        "  newKey: here\nregistry:\n  docker:\n    username: me\n    password: " + TOKEN + "\n")

    result = env.run("status")
    document = env.run("status", "-o", "json")

    out = result.stdout
    assert re.search(r"changed\s+deployment\.oss\.repository\.branch", out), out
    assert re.search(r"missing\s+deployment\.newKey", out), out
    assert re.search(r"extra\s+onlyInRelease\.x", out), out
    assert re.search(r"changed\s+registry\.docker\.password \(secret, value hidden\)", out), out
    assert "replicas" not in out  # 2 and 2.0 are the same value
    assert "nimbrel chart install applies the file." in out
    drift = json.loads(document.stdout)["drift"]["entries"]
    assert {"path": "registry.docker.password", "kind": "changed", "secret": True} in drift
    assert {"path": "deployment.newKey", "kind": "missing", "secret": False} in drift
    assert {"path": "onlyInRelease.x", "kind": "extra", "secret": False} in drift
    for text in (out, result.stderr, document.stdout, document.stderr):
        assert TOKEN not in text


def test_several_clusters_without_a_terminal_are_named(env, fakes, kube):
    kube(HEALTHY)
    fakes.add_cluster("second")

    result = env.run("status")

    assert result.returncode == 1
    assert "2 clusters found (dev, second)" in result.stderr


def test_several_clusters_with_json_end_in_one_error_document(env, fakes, kube):
    kube(HEALTHY)
    fakes.add_cluster("second")

    result = env.run("status", "-o", "json")

    assert result.returncode == 1
    doc = json.loads(result.stdout)
    assert doc["ending"] == "failed"
    assert "2 clusters found (dev, second)" in doc["error"]


def test_the_only_cluster_is_taken_and_its_context_named(env, fakes, kube):
    server = kube(HEALTHY)

    result = env.run("status", "-o", "json")

    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout)["cluster"]["kubeContext"] == "k3d-dev"
    # The kubeconfig's current context leads nowhere: every query named k3d-dev.
    assert server.requests()


def test_watch_redraws_what_changed_and_ctrl_c_restores_the_terminal(env, fakes, kube):
    scenario = dict(HEALTHY, applications=[
        app("app-of-apps", "Healthy", "Synced"),
        {"name": "slow", "destination": "slow", "timeline": [[0, "Progressing", "OutOfSync"], [4, "Healthy", "Synced"]]},
    ], clock="first-listing")
    kube(scenario)

    child = env.spawn("status", "--watch", env={"NIMBREL_TEST_STATUS_INTERVAL": "300ms"})
    child.expect("Applications \\(1/2 ready\\)")
    child.expect("Progressing")
    # Redrawn in place: the line changes where it stands.
    child.expect("\x1b\\[\\d+A\r[^\n]*Applications \\(2/2 ready\\)", timeout=20)
    child.send(CTRL_C)
    status, rest = finish(child)

    assert status == 0
    assert rest.endswith("\x1b[?25h") or "\x1b[?25h" in rest
    assert "cancelled" not in plain(rest)


def test_watch_off_a_terminal_prints_a_block_only_on_change(env, fakes, kube):
    kube(dict(HEALTHY, clock="first-listing", applications=[
        {"name": "slow", "destination": "slow", "timeline": [[0, "Progressing", "Synced"], [2, "Healthy", "Synced"]]},
    ]))
    out_path = env.root / "watch.out"

    child = pexpect.spawn("/bin/sh", ["-c", f'exec "$0" status --watch > {out_path}', os.environ.get("NIMBREL_BIN")],
                          env=dict(env.vars, NIMBREL_TEST_STATUS_INTERVAL="200ms"), cwd=str(env.work))
    try:
        blocks = 0
        end = time.monotonic() + 30
        while time.monotonic() < end:
            text = out_path.read_text() if out_path.exists() else ""
            if "Applications (1/1 ready)" in text:
                blocks = text.count("Status at ")
                break
            time.sleep(0.05)
        child.sendintr()
        child.expect(pexpect.EOF, timeout=15)
    finally:
        child.close()
    text = out_path.read_text()
    # The one change is the one new block; readings that changed nothing printed nothing.
    assert blocks == 2, text
    assert "\x1b[" not in text
    assert child.exitstatus == 0


def test_a_remote_context_shows_its_server_and_applications_without_k3d(env, fakes, kube):
    server = kube(BROKEN, contexts=["staging"])

    result = env.run("status", "--kube-context", "staging")

    out = result.stdout
    assert result.returncode == 1, out + result.stderr
    assert "Context staging (not a k3d cluster of this machine)" in out
    assert "Server       " + server.address in out
    assert "v1.33.1+k3s1" in out
    assert "Nodes" not in out and "Ports" not in out
    assert "helm rollback app-of-apps 2 -n argocd --kube-context staging" in out
    assert "monitoring: Degraded, OutOfSync for 5m" in out
    assert fakes.argvs("k3d") == [], "a context that is no k3d's asks k3d nothing"

    document = env.run("status", "--kube-context", "staging", "-o", "json")
    assert document.returncode == 1, document.stderr
    cluster = json.loads(document.stdout)["cluster"]
    assert cluster == {"name": None, "kubeContext": "staging", "remote": True, "server": server.address,
                       "nodes": None, "apiAddress": None, "ports": None, "serverVersion": "v1.33.1+k3s1",
                       "error": None}


def test_a_k3d_context_keeps_its_cluster_part(env, fakes, kube):
    kube(HEALTHY)

    result = env.run("status", "--kube-context", "k3d-dev", "-o", "json")

    assert result.returncode == 0, result.stderr
    cluster = json.loads(result.stdout)["cluster"]
    assert (cluster["name"], cluster["kubeContext"], cluster["remote"]) == ("dev", "k3d-dev", False)
    assert cluster["nodes"] == {"running": 3, "total": 3}


@pytest.mark.parametrize("args, words", [
    (("--kube-context", "prod"), 'kube context "prod" not found in the kubeconfig; it has: elsewhere, far, staging'),
    (("--kube-context", "far"), 'the API server of kube context "far" did not answer'),
    (("dev", "--kube-context", "staging"), "cannot be used together: the context already names the cluster"),
], ids=["unknown", "unreachable", "with-a-cluster-name"])
def test_a_context_that_cannot_be_read_ends_with_1(env, fakes, kube, args, words):
    kube(HEALTHY, contexts=["staging"])

    result = env.run("status", *args)

    assert result.returncode == 1, result.stdout + result.stderr
    assert words in result.stderr
    if "far" in args:
        assert "127.0.0.1:1" in result.stderr, "the server's address is named"


def test_an_unreadable_kubeconfig_ends_with_1(env, fakes, kube):
    kube(HEALTHY, contexts=["staging"])
    broken = env.root / "broken-kubeconfig"
    broken.write_text("contexts: [unclosed\n")

    result = env.run("status", "--kube-context", "staging", "-o", "json", env={"KUBECONFIG": str(broken)})

    assert result.returncode == 1, result.stdout + result.stderr
    assert json.loads(result.stdout)["ending"] == "failed"
