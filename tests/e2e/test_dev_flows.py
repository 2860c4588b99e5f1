"""`nimbrel dev` flows through the real terminal screens: the interactive
intercept (cluster, service, ports) with its Ctrl+C cleanup, the Skaffold
loop with its chart phase against fake helm/kubectl and a real clone, its
retries, and the discovery over a tree of services."""

import json
import os
import signal
import time

import pytest
import yaml

from chart_repo import serve_charts
from conftest import finish
from test_cluster import CTRL_C, DOWN, fakes, plain  # noqa: F401  (fakes is a fixture)
from test_dev import dev_runs, wait_for_call

ENTER = "\r"
CONFIG = "apiVersion: skaffold/v4beta6\nkind: Config\n"


def service_json(name, namespace, ports):
    return json.dumps({"metadata": {"name": name, "namespace": namespace},
                       "spec": {"type": "ClusterIP", "ports": ports}})


def serve_service(fakes, name, namespace, ports):
    """kubectl lists the namespaces and finds `name` only in `namespace`
    (the fake kubectl keeps no services of its own)."""
    fakes.rule("kubectl", "get namespaces", stdout="default kube-system " + namespace + "\n")
    fakes.rule("kubectl", f"get service {name} -n {namespace}", stdout=service_json(name, namespace, ports))
    fakes.rule("kubectl", f"get service {name} -n", exit=1,
               stderr=f'Error from server (NotFound): services "{name}" not found\n')


# ---- interactive intercept ----------------------------------------------

def test_interactive_intercept_asks_cluster_service_and_ports_then_cleans_up(env, fakes):
    fakes.add_cluster("dev1")
    fakes.add_cluster("dev2", namespaces=["team-a"])
    serve_service(fakes, "api", "team-a", [{"name": "http", "port": 80, "targetPort": 8080, "protocol": "TCP"},
                                           {"port": 9090, "targetPort": "metrics", "protocol": "TCP"}])
    child = env.spawn("dev", "intercept")
    child.expect_exact("Select cluster for intercept")
    child.send(DOWN + ENTER)
    child.expect_exact("Enter service name to intercept")
    child.send("api" + ENTER)
    child.expect_exact("Service 'api' found in namespace 'team-a'")
    child.expect_exact("Select Kubernetes port to intercept")
    child.expect_exact("80 (http)")
    child.send(DOWN + ENTER)
    child.expect_exact("Enter local target port to forward traffic")
    child.send("0" + ENTER)  # the first key replaces the default 9090
    child.expect_exact("port must be between 1 and 65535")
    child.send("\x7f8081" + ENTER)
    child.expect("Press Ctrl\\+C to stop")
    wait_for_call(fakes, "telepresence", "intercept")
    child.send(CTRL_C)
    status, output = finish(child)
    text = plain(output)
    # Ctrl+C is how an intercept ends: undone, then success.
    assert status == 0, text
    assert "Intercept stopped" in text
    assert "Operation cancelled" not in text
    # The chosen cluster became kubectl's context before anything else ran there.
    assert fakes.current_context() == "k3d-dev2"
    kubectl = fakes.argvs("kubectl")
    assert kubectl.index(["config", "use-context", "k3d-dev2"]) < kubectl.index(
        ["--context", "k3d-dev2", "get", "namespaces", "-o", "jsonpath={.items[*].metadata.name}"])
    tp = [" ".join(a) for a in fakes.argvs("telepresence") if a[:1] not in (["version"], ["status"])]
    # The unnamed port is passed by its number; the namespace switch before,
    # leave, quit and the way back after.
    assert tp == ["quit", "connect --namespace team-a", "intercept api --port 8081:9090 --mount=false",
                  "leave api", "quit", "connect --namespace default"]


def test_interactive_intercept_of_an_unknown_service_ends_with_status_one(env, fakes):
    fakes.add_cluster("dev1")
    serve_service(fakes, "api", "team-a", [{"name": "http", "port": 80}])
    child = env.spawn("dev", "intercept")
    child.expect_exact("Select cluster for intercept")
    child.send(ENTER)
    child.expect_exact("Enter service name to intercept")
    child.send("nope" + ENTER)
    status, output = finish(child)
    assert status == 1
    assert "Service 'nope' not found in the cluster." in plain(output)
    assert not [a for a in fakes.argvs("telepresence") if a[:1] in (["intercept"], ["connect"], ["quit"])]


# ---- skaffold ------------------------------------------------------------

def answer_up_to_the_installation(child):
    """The only service, then the chart phase's questions: the first
    deployment mode with its defaults, and yes to the installation."""
    child.expect_exact("Which service would you like to use")
    child.send(ENTER)
    child.expect_exact("Nimbrel chart needs to be reinstalled to disable autoSync for Skaffold usage...")
    child.expect_exact("Deployment Mode")
    child.send(ENTER)
    child.expect_exact("Configuration Mode")
    child.send(ENTER)
    child.expect_exact("Are you sure you want to install Nimbrel chart on 'dev1'?")
    child.send("y")


def test_skaffold_reinstalls_the_charts_then_runs_skaffold(env, fakes):
    """The chart phase against fake helm and kubectl and a real clone: the
    configuration questions, the confirmation, ArgoCD and the app-of-apps
    chart on the named cluster, the readiness wait (30 s before its first
    look), then Skaffold."""
    fakes.add_cluster("dev1")
    serve_charts(env)
    (env.work / "skaffold.yaml").write_text(CONFIG)
    (env.work / "base.yaml").write_text("custom:\n  kept: yes\nglobal:\n  tenant: acme\n")
    child = env.spawn("dev", "skaffold", "dev1", "--namespace", "team-a", "--helm-values", "base.yaml")
    child.timeout = 120
    answer_up_to_the_installation(child)
    child.expect_exact("ArgoCD Applications reinstalled")
    status, output = finish(child)
    text = plain(output)
    assert status == 0, text
    assert "Skaffold development session completed" in text

    installs = [a for a in fakes.argvs("helm") if a[:2] == ["upgrade", "--install"]]
    assert [a[2] for a in installs] == ["argo-cd", "app-of-apps"]
    assert all(a[a.index("--kube-context") + 1] == "k3d-dev1" for a in installs)
    # Skaffold started only after the installation was done.
    commands = fakes.commands()
    last_install = max(i for i, c in enumerate(commands) if c.startswith("helm upgrade --install"))
    first_skaffold = min(i for i, c in enumerate(commands) if c.startswith("skaffold dev"))
    assert last_install < first_skaffold
    runs = dev_runs(fakes)
    assert [r["argv"] for r in runs] == [["dev", "--cache-artifacts=false", "-n", "team-a",
                                          "--kube-context", "k3d-dev1"]]
    # The development values stay: the base's keys, ArgoCD's sync off.
    values = yaml.safe_load((env.work / "helm-values.yaml").read_text())
    assert values["global"] == {"tenant": "acme", "autoSync": False}
    assert values["custom"] == {"kept": True}
    assert not (env.work / "helm-values-tmp.yaml").exists()


def alive(pid):
    """Whether a process still runs (a zombie waiting for its reaper does not)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def test_ctrl_c_during_the_chart_phase_ends_its_programs_and_skaffold_never_starts(env, fakes):
    fakes.add_cluster("dev1")
    serve_charts(env)
    (env.work / "skaffold.yaml").write_text(CONFIG)
    fakes.rule("helm", "upgrade", sleep=120)
    child = env.spawn("dev", "skaffold", "dev1", "--namespace", "team-a")
    answer_up_to_the_installation(child)
    wait_for_call(fakes, "helm", "upgrade")
    helm = next(c for c in fakes.calls("helm") if c["argv"][:1] == ["upgrade"])
    child.send(CTRL_C)
    status, output = finish(child)
    text = plain(output)
    assert status == 1, text
    assert "ArgoCD Applications reinstalled" not in text
    assert dev_runs(fakes) == []
    # The hanging helm was ended with its process group, no name hunt.
    deadline = time.monotonic() + 5
    while alive(helm["pid"]) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not alive(helm["pid"])
    assert not (env.work / "helm-values-tmp.yaml").exists()


def test_chart_failure_mentioning_a_cancellation_stops_skaffold_as_a_failure(env, fakes):
    """Decided by kind, not by words: helm's own "cancelled" is a failure."""
    fakes.add_cluster("dev1")
    serve_charts(env)
    (env.work / "skaffold.yaml").write_text(CONFIG)
    fakes.fail("helm", "upgrade --install argo-cd", stderr="Error: INSTALLATION FAILED: release argo-cd cancelled\n")
    child = env.spawn("dev", "skaffold", "dev1", "--namespace", "team-a")
    answer_up_to_the_installation(child)
    status, output = finish(child)
    text = plain(output)
    assert status == 1, text
    assert "Error: chart install failed: chart installation failed: " in text
    assert "release argo-cd cancelled" in text
    assert "Operation cancelled by user." not in text
    assert dev_runs(fakes) == []


def test_ctrl_c_while_skaffold_runs_is_announced_and_not_retried(env, fakes):
    """Skaffold shares the terminal: Ctrl+C reaches it directly, and the loop
    says what is happening instead of starting it again."""
    fakes.add_cluster("dev1")
    (env.work / "skaffold.yaml").write_text(CONFIG)
    fakes.rule("skaffold", "dev", sleep=120)
    child = env.spawn("dev", "skaffold", "dev1", "--skip-bootstrap", "--namespace", "team-a")
    child.expect_exact("Which service would you like to use")
    child.send(ENTER)
    wait_for_call(fakes, "skaffold", "dev")
    skaffold = dev_runs(fakes)[0]
    time.sleep(0.3)  # into its sleep
    child.send(CTRL_C)
    child.expect_exact("Received interrupt signal, stopping Skaffold...", timeout=10)
    status, output = finish(child)
    text = plain(output)
    assert status == 1, text
    assert "Operation cancelled by user." in text
    assert "retrying" not in text
    assert len(dev_runs(fakes)) == 1
    assert not alive(skaffold["pid"])


@pytest.mark.parametrize("how", ["exit-130", "sigint-to-skaffold-alone"])
def test_skaffold_ended_by_an_interrupt_ends_the_loop(env, fakes, how):
    """The interrupt may reach Skaffold only (sent to its process, or caught
    by Skaffold, which then exits 130): the loop ends all the same."""
    fakes.add_cluster("dev1")
    (env.work / "skaffold.yaml").write_text(CONFIG)
    if how == "exit-130":
        fakes.rule("skaffold", "dev", exit=130)
    else:
        fakes.rule("skaffold", "dev", sleep=120)
    child = env.spawn("dev", "skaffold", "dev1", "--skip-bootstrap", "--namespace", "team-a")
    child.expect_exact("Which service would you like to use")
    child.send(ENTER)
    if how != "exit-130":
        wait_for_call(fakes, "skaffold", "dev")
        time.sleep(0.3)  # into its sleep
        os.kill(dev_runs(fakes)[0]["pid"], signal.SIGINT)
    child.expect_exact("Received interrupt signal, stopping Skaffold...", timeout=10)
    status, output = finish(child)
    text = plain(output)
    assert status == 1, text
    assert "retrying" not in text and "Skaffold attempt" not in text
    assert len(dev_runs(fakes)) == 1


def test_skaffold_failing_twice_then_running_completes(env, fakes):
    fakes.add_cluster("dev1")
    (env.work / "skaffold.yaml").write_text(CONFIG)
    fakes.rule("skaffold", "dev", exit=1, stderr="build failed\n", times=2)
    child = env.spawn("dev", "skaffold", "dev1", "--skip-bootstrap", "--namespace", "team-a")
    child.timeout = 30  # two retry pauses of 3 seconds
    child.expect_exact("Which service would you like to use")
    child.send(ENTER)
    status, output = finish(child)
    text = plain(output)
    assert status == 0, text
    assert len(dev_runs(fakes)) == 3
    assert text.count("(retrying after error)...") == 2
    assert "Skaffold attempt 1 failed: exit status 1" in text
    assert "Skaffold attempt 2 failed: exit status 1" in text
    assert "Skaffold development session completed" in text


def discovery_tree(env):
    """Services in nested directories beside the working directory, and
    names that are not configurations."""
    root = env.root
    files = {
        "nimbrel/services/api/skaffold.yaml": CONFIG,
        "nimbrel/services/billing/skaffold.yml": CONFIG,
        "integrated-tools/authentik/postgresql/skaffold.yaml": CONFIG,
        "clients/web/skaffold.yaml": CONFIG,
        "misc/deep/down/worker/skaffold.yaml": CONFIG,
        "misc/decoys/Skaffold.yaml": CONFIG,
        "misc/decoys/skaffold.yaml.bak": CONFIG,
    }
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def test_skaffold_discovery_over_a_tree_offers_services_by_category(env, fakes):
    fakes.add_cluster("dev1")
    discovery_tree(env)
    child = env.spawn("dev", "skaffold", "dev1", "--skip-bootstrap", "--namespace", "team-a")
    child.expect_exact("Found 5 skaffold configuration file(s)")
    child.expect_exact("Which service would you like to use")
    # Category order: the platform's services, integrated tools, clients, others.
    for name in ("api", "billing", "authentik-postgres", "web", "worker"):
        child.expect_exact(name)
    child.send("/post")
    child.expect_exact("Search: post")
    child.send(ENTER)
    status, output = finish(child)
    text = plain(output)
    assert status == 0, text
    assert "Using skaffold configuration: ../integrated-tools/authentik/postgresql/skaffold.yaml" in text
    runs = dev_runs(fakes)
    assert len(runs) == 1
    assert runs[0]["cwd"] == str(env.root / "integrated-tools" / "authentik" / "postgresql")
