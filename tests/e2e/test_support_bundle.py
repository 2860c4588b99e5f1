"""`nimbrel support-bundle`: one archive of what a helper asks for, read
back with the real tar. The cluster side is the real kubectl against the test
API server (tests/kubeapi); k3d, docker and helm are the fakes. Each world
that is broken somewhere (k3d missing and Docker stopped, an unreachable
cluster, a program that never answers) still gives a bundle whose index
names what went wrong; no secret is in any entry; Ctrl+C leaves no file."""

import json
import os
import stat
import subprocess
import sys

import pytest

from conftest import REAL_KUBECTL, finish
from fakes import Fakes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kubeapi"))
from kubeapi import KubeApi  # noqa: E402

TAR = "/usr/bin/tar"

# Secrets as the wizard writes them to the values file: a password typed
# for the registry, the repository token of a SaaS environment, the tunnel's
# keys. The cluster repeats some of them in an event and a pod's log.
TYPED_PASSWORD = "Typ3d-Registry-Pass"
TOKEN = "ghp_EnvironmentToken0042"
VALUES = f"""registry:
  docker:
    username: dev
    password: {TYPED_PASSWORD}
deployment:
  saas:
    repository:
      password: {TOKEN}
      branch: main
  oss:
    ingress:
      ngrok:
        credentials:
          apiKey: NgrokApiKey77
          authtoken: NgrokAuthTok88
"""
SECRETS = (TYPED_PASSWORD, TOKEN, "NgrokApiKey77", "NgrokAuthTok88")

# A long pod and container name: the archive's path passes 100 bytes, which
# a plain tar header cannot hold.
LONG_POD = "checkout-service-with-a-rather-long-deployment-name-7f9c6d5b8-x2x4q"
LONG_CONTAINER = "checkout-sidecar-with-a-long-name"

SCENARIO = {
    "namespaces": ["shop", "web"],
    "applications": [
        {"name": "web", "destination": "web", "timeline": [[0, "Healthy", "Synced"]]},
        {"name": "shop", "destination": "shop", "timeline": [[0, "Progressing", "OutOfSync"]]},
    ],
    "pods": [
        {"namespace": "shop", "name": "cart-0", "phase": "Running",
         "containers": [{"name": "cart", "restarts": 4, "state": {"waiting": {"reason": "CrashLoopBackOff"}},
                         "log": f"starting cart\nlogin with {TYPED_PASSWORD} failed\n"}]},
        {"namespace": "shop", "name": LONG_POD, "phase": "Pending",
         "containers": [{"name": LONG_CONTAINER, "state": {"waiting": {"reason": "ImagePullBackOff"}},
                         "log": "pulling\n"}]},
        {"namespace": "web", "name": "web-0", "phase": "Running", "containers": [{"name": "web", "log": "fine\n"}]},
    ],
    "events": [
        {"namespace": "shop", "object": "cart-0", "reason": "BackOff",
         "message": f"Back-off restarting failed container (token {TOKEN})"},
        {"namespace": "argocd", "object": "shop", "kind": "Application", "reason": "OperationFailed",
         "message": "sync failed"},
    ],
}


@pytest.fixture
def fakes(env):
    f = Fakes(env.state)
    f.docker(running=True)
    return f


@pytest.fixture
def kube(env):
    """The real kubectl first on PATH; starts the test API server with a
    scenario and points k3d-dev (and `unreachable` clusters) at it."""
    if not os.access(REAL_KUBECTL, os.X_OK):
        pytest.fail(f"the real kubectl is missing ({REAL_KUBECTL}): run scripts/install-deps.sh")
    (env.bin / "kubectl").symlink_to(REAL_KUBECTL)
    servers = []

    def start(scenario, clusters=("dev",), unreachable=(), contexts=()):
        server = KubeApi(env.root / "kubeapi", scenario).start()
        servers.append(server)
        if contexts:
            server.write_contexts_kubeconfig(env.home, list(contexts), unreachable=list(unreachable))
        else:
            server.write_kubeconfig(env.home, list(clusters), unreachable=list(unreachable))
        return server

    yield start
    for server in servers:
        server.stop()


def unpack(env, path):
    """The bundle unpacked by the real tar: {archive path: text}."""
    out = env.root / "unpacked"
    out.mkdir()
    subprocess.run([TAR, "-xzf", path, "-C", str(out)], check=True, capture_output=True)
    files = {}
    for folder, _, names in os.walk(out):
        for name in names:
            full = os.path.join(folder, name)
            with open(full, encoding="utf-8", errors="replace") as f:
                files[os.path.relpath(full, out)] = f.read()
    return files


def index(files):
    """The index as {entry: (status, took, command)}."""
    lines = files["nimbrel-support/index.tsv"].splitlines()
    assert lines[0] == "entry\tstatus\ttook\tcommand"
    return {fields[0]: tuple(fields[1:]) for fields in (line.split("\t") for line in lines[1:])}


def make_bundle(env, *args, extra_env=None):
    result = env.run("support-bundle", *args, env=extra_env)
    assert result.returncode == 0, result.stderr
    path = result.stdout[:-1]
    assert result.stdout == path + "\n", "the path, and only that, on stdout"
    full = os.path.join(str(env.work), path)
    assert stat.S_IMODE(os.stat(full).st_mode) == 0o600
    return unpack(env, full)


def test_a_healthy_world_gives_every_entry(env, fakes, kube):
    fakes.add_cluster("dev", releases=[{"name": "argo-cd", "namespace": "argocd"},
                                       {"name": "app-of-apps", "namespace": "argocd"}])
    kube(SCENARIO)
    (env.work / "helm-values.yaml").write_text(VALUES)
    files = make_bundle(env)
    entries = index(files)
    assert "nimbrel-support/doctor.json" in files
    for entry in ("version.txt", "clusters.json",
                  "cluster/events/argocd.json", "cluster/events/shop.json", "cluster/helm-releases.json",
                  "cluster/pods/shop.json", "cluster/logs/shop/cart-0/cart.log", "helm-values.yaml",
                  f"cluster/logs/shop/{LONG_POD}/{LONG_CONTAINER}.log"):
        assert entries[entry][0] == "ok", (entry, entries[entry])
        assert "nimbrel-support/" + entry in files, entry
    assert "cluster/events/web.json" not in entries, "a ready application's namespace is left alone"
    # Not every application is ready: status says so with its exit status.
    assert entries["cluster/status.json"][0] == "exit status 1", entries["cluster/status.json"]
    assert entries["cluster/status.json"][2].endswith(" status dev -o json")
    status = json.loads(files["nimbrel-support/cluster/status.json"])
    assert status["cluster"]["kubeContext"] == "k3d-dev"
    assert {a["name"]: a["ready"] for a in status["applications"]} == {"web": True, "shop": False}
    assert " built on " in files["nimbrel-support/version.txt"]
    assert "starting cart" in files["nimbrel-support/cluster/logs/shop/cart-0/cart.log"]
    assert "OperationFailed" in files["nimbrel-support/cluster/events/argocd.json"]
    assert '"app-of-apps"' in files["nimbrel-support/cluster/helm-releases.json"]
    assert entries["cluster/logs/shop/cart-0/cart.log"][2] == \
        "kubectl --context k3d-dev -n shop logs cart-0 -c cart --tail=500"


def test_no_secret_is_in_any_entry(env, fakes, kube):
    fakes.add_cluster("dev")
    kube(SCENARIO)
    (env.work / "helm-values.yaml").write_text(VALUES)
    # An earlier run, whose log the bundle keeps.
    result = env.run("cluster", "list")
    assert result.returncode == 0, result.stderr
    files = make_bundle(env)
    assert any(name.startswith("nimbrel-support/runs/") for name in files), sorted(files)
    for name, text in files.items():
        for secret in SECRETS:
            assert secret not in text, f"{secret} in {name}"
    values = files["nimbrel-support/helm-values.yaml"]
    assert values.count("<redacted>") == 4, values
    assert "username: dev" in values
    assert "***" in files["nimbrel-support/cluster/logs/shop/cart-0/cart.log"]


def test_k3d_missing_and_docker_stopped_still_give_a_bundle(env, fakes):
    env.hide("k3d")
    fakes.docker(running=False)
    files = make_bundle(env)
    entries = index(files)
    assert entries["cluster"][0].startswith("no cluster entries: "), entries["cluster"]
    assert "k3d" in files["nimbrel-support/doctor.json"]
    assert entries["version.txt"][0] == "ok"
    assert not any(name.startswith("nimbrel-support/cluster/") for name in files)


def test_an_unreachable_cluster_is_named_in_the_index(env, fakes, kube):
    fakes.add_cluster("dev")
    kube(SCENARIO, clusters=(), unreachable=("dev",))
    files = make_bundle(env)
    entries = index(files)
    status = entries["cluster/status.json"][0]
    assert status == "exit status 1", status
    assert "refused" in json.loads(files["nimbrel-support/cluster/status.json"])["cluster"]["error"]


def test_a_program_that_never_answers_is_named_in_the_index(env, fakes):
    fakes.add_cluster("dev")
    fakes.fault("kubectl", "events", "hang")
    files = make_bundle(env, "--output", "b.tar.gz", extra_env={"NIMBREL_TEST_TIME_LIMITS": "5s,5s"})
    entries = index(files)
    assert entries["cluster/events/argocd.json"][0] == "kubectl did not answer within 5s", entries


def test_an_existing_file_is_never_replaced(env, fakes):
    (env.work / "taken.tar.gz").write_text("mine")
    result = env.run("support-bundle", "--output", "taken.tar.gz")
    assert result.returncode == 1
    assert result.stdout == ""
    assert "taken.tar.gz already exists" in result.stderr
    assert (env.work / "taken.tar.gz").read_text() == "mine"


def test_ctrl_c_leaves_no_file(env, fakes):
    fakes.add_cluster("dev")
    fakes.fault("kubectl", "events", "hang")
    child = env.spawn("support-bundle")
    # Progress lines on a terminal, one per entry, until the hanging one.
    child.expect("clusters.json")
    child.expect("cluster/status.json")
    child.sendintr()
    status, _ = finish(child)
    assert status == 1
    assert os.listdir(env.work) == [], "no bundle and no part of one"


def test_a_remote_context_is_gathered_without_k3d(env, fakes, kube):
    server = kube(SCENARIO, contexts=["staging"])
    (env.work / "helm-values.yaml").write_text(VALUES)

    files = make_bundle(env, "--kube-context", "staging")

    entries = index(files)
    assert "clusters.json" not in entries, "k3d's clusters say nothing about this context"
    assert entries["doctor.json"][2].endswith(" doctor --kube-context staging -o json")
    status = json.loads(files["nimbrel-support/cluster/status.json"])
    assert status["cluster"]["remote"] is True and status["cluster"]["server"] == server.address
    assert status["cluster"]["nodes"] is None
    assert entries["cluster/logs/shop/cart-0/cart.log"][2] == \
        "kubectl --context staging -n shop logs cart-0 -c cart --tail=500"
    assert "OperationFailed" in files["nimbrel-support/cluster/events/argocd.json"]
    assert not any(argv[:2] == ["cluster", "list"] for argv in fakes.argvs("k3d"))
    for name, text in files.items():
        for secret in SECRETS:
            assert secret not in text, f"{secret} in {name}"


@pytest.mark.parametrize("args, words", [
    (("--kube-context", "prod"), 'kube context "prod" not found in the kubeconfig'),
    (("dev", "--kube-context", "staging"), "cannot be used together"),
], ids=["unknown", "with-a-cluster-name"])
def test_a_context_that_cannot_be_chosen_writes_no_bundle(env, fakes, kube, args, words):
    kube(SCENARIO, contexts=["staging"])

    result = env.run("support-bundle", *args)

    assert result.returncode == 1
    assert result.stdout == ""
    assert words in result.stderr
    assert os.listdir(env.work) == []
