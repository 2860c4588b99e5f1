"""The ArgoCD readiness wait with the real kubectl (fetched by
scripts/install-deps.sh) talking to the test API server of tests/kubeapi:
the fake k3d, docker and helm stay on PATH, kubectl is the real one. Each
installation but the first runs without the fixed 30-second delay before the
first listing."""

import os
import re
import sys
import time
import urllib.parse

import pytest

from chart_repo import serve_charts
from conftest import REAL_KUBECTL, finish, plain
from fakes import Fakes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kubeapi"))
from kubeapi import KubeApi  # noqa: E402


CTRL_C = "\x03"


@pytest.fixture
def fakes(env):
    f = Fakes(env.state)
    f.docker(running=True)
    return f


@pytest.fixture
def kube(env):
    """Puts the real kubectl first on PATH; returns a function that starts the
    test API server with a scenario and points ~/.kube/config at it."""
    if not os.access(REAL_KUBECTL, os.X_OK):
        pytest.fail(f"the real kubectl is missing ({REAL_KUBECTL}): run scripts/install-deps.sh")
    (env.bin / "kubectl").symlink_to(REAL_KUBECTL)
    servers = []

    def start(scenario):
        server = KubeApi(env.root / "kubeapi", scenario).start()
        servers.append(server)
        # The current context leads nowhere: every query must name k3d-dev.
        server.write_kubeconfig(env.home, ["dev"], unreachable=["other"])
        return server

    yield start
    for server in servers:
        server.stop()


def app(name, *timeline, destination=None, resources=None):
    entry = {"name": name, "destination": destination or name, "timeline": [list(t) for t in timeline]}
    if resources is not None:
        entry["resources"] = resources
    return entry


def app_of_apps(*children):
    return app("app-of-apps", (0, "Healthy", "Synced"), destination="argocd",
               resources=[{"kind": "Application", "name": c} for c in children] + [{"kind": "ConfigMap", "name": "x"}])


def kubectl_children(env):
    """Processes of the real kubectl started from this test's directory."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") == REAL_KUBECTL and os.readlink(f"/proc/{pid}/cwd") == str(env.work):
                found.append(int(pid))
        except OSError:
            continue
    return found


def install(*extra):
    return ("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive", *extra)


def prepare_install(env, fakes):
    fakes.add_cluster("dev")
    serve_charts(env)
    (env.work / "helm-values.yaml").write_text("deployment:\n  oss:\n    enabled: true\n")


def test_applications_that_become_ready_end_the_wait(env, fakes, kube):
    prepare_install(env, fakes)
    # The timelines start with the first listing, which finds two
    # applications still busy; they are done two polls later.
    server = kube({"clock": "first-listing", "namespaces": ["platform", "monitoring"], "applications": [
        app_of_apps("platform", "monitoring"),
        app("platform", (0, "Progressing", "OutOfSync"), (3, "Healthy", "Synced")),
        app("monitoring", (0, "Healthy", "OutOfSync"), (5, "Healthy", "Synced")),
    ]})

    # The program's own timings: the fixed delay is part of what this checks.
    result = env.run(*install("--verbose"), env={"NIMBREL_TEST_WAIT_TIMINGS": ""})

    out = result.stdout
    assert result.returncode == 0, out + result.stderr
    assert "Starting ArgoCD application synchronization..." in out
    assert "Installing ArgoCD applications..." in out
    assert "Detected 2 applications planned by app-of-apps" in out
    assert "Detected 3 ArgoCD applications to synchronize" in out
    assert "All ArgoCD applications installed" in out
    assert "kubectl jsonpath failed" not in out
    listings = [r for r in server.requests() if r["path"] == "/apis/argoproj.io/v1alpha1/namespaces/argocd/applications"]
    assert len(listings) >= 3, server.requests()
    # Nothing is listed during the fixed initial delay.
    assert listings[0]["time"] >= 30
    assert not (env.work / "helm-values-tmp.yaml").exists()
    assert not list(env.tmp.glob("nimbrel-chart-*"))
    assert kubectl_children(env) == []


def test_stuck_application_diagnostics_show_what_kubectl_reads(env, fakes, kube):
    """The first stuck diagnostics come after ten minutes of polling: the
    driver runs the same wait on a virtual clock (polling every virtual
    minute) with the real executor, so only kubectl's runs take real time."""
    server = kube({
        "namespaces": ["platform", "monitoring"],
        "applications": [
            app_of_apps("platform", "monitoring"),
            app("platform", (0, "Healthy", "Synced")),
            app("monitoring", (0, "Degraded", "OutOfSync")),
        ],
        "pods": [
            {"namespace": "monitoring", "name": "prometheus-0", "unscheduled": True,
             "containers": [{"name": "prometheus"}]},
            {"namespace": "monitoring", "name": "grafana-1", "phase": "Running",
             "containers": [{"name": "grafana", "restarts": 4, "log": "starting\ndatabase is locked\n"},
                            {"name": "sidecar", "log": "watching\n"}]},
            {"namespace": "monitoring", "name": "exporter-2", "phase": "Running", "containers": [{"name": "x"}]},
        ],
        "events": [
            {"namespace": "monitoring", "object": "prometheus-0", "reason": "FailedScheduling",
             "message": "0/3 nodes are available: 3 Insufficient memory.", "age": 20, "series": True},
            {"namespace": "monitoring", "object": "grafana-1", "reason": "Started", "message": "Started container grafana",
             "age": 90},
            {"namespace": "monitoring", "object": "grafana-1", "reason": "BackOff",
             "message": "Back-off restarting failed container grafana", "age": 5},
            {"namespace": "monitoring", "object": "exporter-2", "reason": "Pulled", "message": "never shown", "age": 5},
        ],
    })

    result = env.run("dev", "60", "610", binary=env.tool("readiness_driver"))

    # Without a terminal every message line starts with its level (" INFO  ",
    # 7 columns) and the lines after a message's own line breaks with 7 spaces.
    out = re.sub(r"(?m)^( INFO  |  DEBUG  |       )", "", result.stdout)
    assert result.returncode == 1, result.stdout + result.stderr
    assert "Detected 2 applications planned by app-of-apps" in out
    # The block comes on its own time with the latest listing (made at 1m0s).
    assert "ArgoCD Sync Progress: 2/3 applications ready (1m10s elapsed)" in out
    assert "  Still waiting for: [monitoring (Degraded/OutOfSync)]" in out
    assert out.count("=== DEBUG: Found 1 stuck application(s) ===") == 1
    debug = out[out.index("=== DEBUG"):out.index("=== End Debug ===")]
    assert "--- monitoring (Health: Degraded, Sync: OutOfSync) ---" in debug
    assert "Found 2 pod(s) with issues" in debug
    # Sorted by name: grafana-1 (restarted) before prometheus-0 (not running).
    grafana, prometheus = debug.index("Pod: grafana-1"), debug.index("Pod: prometheus-0")
    assert grafana < prometheus
    grafana_part, prometheus_part = debug[grafana:prometheus], debug[prometheus:]
    assert re.search(r'Status: Running/\{"running":\{"startedAt":"[0-9TZ:-]+"\}\} \{"running"', grafana_part)
    stamp = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
    assert re.search(rf"Recent Events:\n    {stamp}   Started   Started container grafana\n"
                     rf"    {stamp}   BackOff   Back-off restarting failed container grafana\n", grafana_part)
    # kubectl reads the containers' logs side by side: their order varies.
    logs = grafana_part[grafana_part.index("Recent Logs:\n"):]
    assert "    [pod/grafana-1/grafana] starting\n    [pod/grafana-1/grafana] database is locked\n" in logs
    assert "    [pod/grafana-1/sidecar] watching\n" in logs
    assert "Status: Pending/\n" in prometheus_part
    # The scheduler's event has no lastTimestamp; its eventTime is shown.
    assert re.search(rf"Recent Events:\n    {stamp}   FailedScheduling   0/3 nodes are available: 3 Insufficient memory\.\n",
                     prometheus_part), prometheus_part
    assert "<nil>" not in debug and "<unknown>" not in debug
    assert "Recent Logs" not in prometheus_part  # a pod that never started has none
    assert "exporter-2" not in debug and "never shown" not in debug
    assert out.rstrip().endswith("Error: timeout waiting for ArgoCD applications after 10m10s")
    events = [r for r in server.requests() if r["path"] == "/api/v1/namespaces/monitoring/events"]
    assert sorted(urllib.parse.parse_qs(e["query"])["fieldSelector"][0] for e in events) == [
        "involvedObject.name=grafana-1", "involvedObject.name=prometheus-0"]


def test_ctrl_c_while_kubectl_lists_ends_it_and_leaves_nothing(env, fakes, kube):
    prepare_install(env, fakes)
    # Every listing hangs: the interruption finds a kubectl in flight.
    server = kube({"applications": [app("platform", (0, "Progressing", "OutOfSync"))],
                   "hold": {"applications": 60}})
    child = env.spawn(*install())
    child.timeout = 90
    server.wait_for_request("/namespaces/argocd/applications", timeout=60)
    deadline = time.monotonic() + 10
    while not kubectl_children(env) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert kubectl_children(env), "no kubectl was running"
    child.send(CTRL_C)
    status, out = finish(child)
    assert status == 1, plain(out)
    assert "Operation cancelled by user." in plain(out)
    assert "All ArgoCD applications installed" not in plain(out)
    deadline = time.monotonic() + 5
    while kubectl_children(env) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert kubectl_children(env) == [], "a kubectl outlived nimbrel"
    assert not (env.work / "helm-values-tmp.yaml").exists()
    assert not list(env.tmp.glob("nimbrel-chart-*"))


def test_ctrl_c_during_the_wait_shows_the_applications_not_ready(env, fakes, kube):
    prepare_install(env, fakes)
    server = kube({"applications": [app("platform", (0, "Healthy", "Synced")),
                                    app("monitoring", (0, "Degraded", "OutOfSync"))]})
    child = env.spawn(*install())
    child.timeout = 90
    # Two listings: the wait knows which applications are not ready.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        listings = [r for r in server.requests()
                    if r["path"] == "/apis/argoproj.io/v1alpha1/namespaces/argocd/applications"]
        if len(listings) >= 2:
            break
        time.sleep(0.05)
    child.send(CTRL_C)
    status, out = finish(child)
    text = plain(out)
    assert status == 1, text
    assert "ArgoCD applications not ready (1):" in text
    assert re.search(r"\nmonitoring\s+Degraded\s+OutOfSync", text), text
    assert "\nplatform" not in text
    assert text.index("ArgoCD applications not ready") < text.index("Operation cancelled by user.")
