"""The preflight of an installation on a cluster nimbrel did not create, run
by tests/tools/preflight_driver with the real kubectl against the test API
server of tests/kubeapi, which answers as a remote cluster: its version, its
nodes, its ingress and storage classes and its access reviews come from the
scenario."""

import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kubeapi"))
from kubeapi import KubeApi  # noqa: E402
from conftest import KUBE_DIR, REAL_KUBECTL


CONTEXT = "team-staging"

# Every kind of change an installation makes, as the scenario's "denied" names them.
ALL_PERMISSIONS = [
    "create namespaces", "create customresourcedefinitions.apiextensions.k8s.io",
    "create clusterroles.rbac.authorization.k8s.io", "create clusterrolebindings.rbac.authorization.k8s.io",
    "create deployments.apps -n argocd", "create statefulsets.apps -n argocd", "create services -n argocd",
    "create secrets -n argocd", "create configmaps -n argocd", "create serviceaccounts -n argocd",
    "create roles.rbac.authorization.k8s.io -n argocd", "create rolebindings.rbac.authorization.k8s.io -n argocd",
    "create applications.argoproj.io -n argocd",
]

HEALTHY = {
    "gitVersion": "v1.31.4-gke.1000",
    "nodes": [{"name": "pool-a", "memory": "8131296Ki"}, {"name": "pool-b", "memory": "8Gi"}],
    "ingressClasses": [{"name": "nginx", "default": True}],
    "storageClasses": [{"name": "standard-rwo", "default": True}, {"name": "premium"}],
}


@pytest.fixture
def cluster(env):
    """Puts the real kubectl first on PATH; returns a function that starts the
    test API server with a scenario and writes a kubeconfig whose current
    context leads nowhere, so every query must name CONTEXT."""
    if not os.access(REAL_KUBECTL, os.X_OK):
        pytest.fail(f"the real kubectl is missing ({REAL_KUBECTL}): run scripts/install-deps.sh")
    (env.bin / "kubectl").symlink_to(REAL_KUBECTL)
    servers = []

    def start(scenario):
        server = KubeApi(env.root / "kubeapi", scenario).start()
        servers.append(server)
        kube = env.home / ".kube"
        kube.mkdir(exist_ok=True)
        (kube / "config").write_text(
            "apiVersion: v1\nkind: Config\nclusters:\n"
            f"- name: staging\n  cluster:\n    server: {server.address}\n"
            "- name: nowhere\n  cluster:\n    server: http://127.0.0.1:1\n"
            "users:\n- name: me\n  user: {}\n"
            f"contexts:\n- name: {CONTEXT}\n  context:\n    cluster: staging\n    user: me\n"
            "- name: current\n  context:\n    cluster: nowhere\n    user: me\n"
            "current-context: current\n")
        return server

    yield start
    for server in servers:
        server.stop()


def preflight(env, *args, limits=None):
    extra = {"NIMBREL_TEST_TIME_LIMITS": limits} if limits else {}
    return env.run(CONTEXT, *args, binary=env.tool("preflight_driver"), env=extra)


def test_a_healthy_remote_cluster_passes_every_check(env, cluster):
    server = cluster(HEALTHY)
    done = preflight(env, "nginx")
    assert done.returncode == 0, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    assert "ok Kubernetes version: v1.31.4-gke.1000 (supported: 1.25 to 1.33)" in lines
    assert "ok Permissions: all 13 kinds of change the installation makes are allowed" in lines
    assert "ok Cluster memory: 16132 MB allocatable on 2 node(s), 15360 MB recommended" in lines
    assert 'ok Ingress class: "nginx" exists' in lines
    assert "ok Storage class: standard-rwo (default), premium" in lines
    reviews = [r for r in server.requests() if r["path"].endswith("/selfsubjectaccessreviews")]
    assert len(reviews) == 13


def test_every_missing_permission_is_listed_at_once(env, cluster):
    cluster(dict(HEALTHY, denied=ALL_PERMISSIONS))
    done = preflight(env)
    assert done.returncode == 1, done.stdout
    refusal = done.stdout[done.stdout.index("Error: "):]
    assert f'the cluster of kube context "{CONTEXT}" is not ready for the installation:' in refusal
    listed = [line for line in refusal.splitlines() if line.startswith("  - Permissions: cannot create ")]
    assert len(listed) == 13, refusal
    assert "  - Permissions: cannot create namespaces (cluster-wide)" in listed
    assert '  - Permissions: cannot create applications.argoproj.io in namespace "argocd"' in listed


def test_a_version_out_of_range_is_refused_with_the_range(env, cluster):
    cluster(dict(HEALTHY, gitVersion="v1.24.17-eks-5e0fdde"))
    done = preflight(env)
    assert done.returncode == 1, done.stdout
    assert "  - Kubernetes version: v1.24.17-eks-5e0fdde is outside the supported range 1.25 to 1.33" in done.stdout


def test_missing_classes_are_named_with_what_the_values_expect(env, cluster):
    cluster(dict(HEALTHY, ingressClasses=[{"name": "traefik"}], storageClasses=[{"name": "manual"}]))
    done = preflight(env, "nginx")
    assert done.returncode == 1, done.stdout
    assert ('  - Ingress class: no ingress class "nginx", which the values name '
            "(deployment.oss.ingress.localhost.className); the cluster has: traefik") in done.stdout
    assert "  - Storage class: no default storage class" in done.stdout


def test_a_hanging_server_ends_the_preflight_at_its_time_limit(env, cluster):
    cluster(dict(HEALTHY, hang=True))
    done = preflight(env, limits="1s,1s")
    assert done.returncode == 1, done.stdout
    assert f'Error: failed to check kube context "{CONTEXT}": kubectl version did not answer within 1s' in done.stdout
    assert "ending: time-limit" in done.stdout


def test_an_unreachable_server_is_one_problem_naming_its_address(env, cluster):
    cluster(HEALTHY)
    config = env.home / ".kube" / "config"
    config.write_text(config.read_text().replace("cluster: staging", "cluster: nowhere"))
    done = preflight(env)
    assert done.returncode == 1, done.stdout
    assert "problem Kubernetes API: " in done.stdout
    assert "127.0.0.1:1" in done.stdout
    assert "skipped Permissions: not checked: the server did not answer" in done.stdout


def test_a_writable_server_takes_a_real_helm_installation(env, cluster, tmp_path):
    """What an installation on a remote cluster does after its preflight:
    the real Helm creates the namespace, the chart's objects and its release
    secret, and upgrades them, all kept by the server."""
    helm = os.path.realpath(os.path.join(KUBE_DIR, "helm"))
    server = cluster(dict(HEALTHY, writable=True))
    chart = tmp_path / "chart"
    (chart / "templates").mkdir(parents=True)
    (chart / "Chart.yaml").write_text("apiVersion: v2\nname: tiny\nversion: 0.1.0\n")
    (chart / "templates" / "settings.yaml").write_text(
        "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: tiny\ndata:\n  greeting: {{ .Values.greeting | quote }}\n")
    assert preflight(env).returncode == 0
    for revision, greeting in ((1, "hello"), (2, "again")):
        done = env.run("upgrade", "--install", "tiny", str(chart), "--namespace", "platform", "--create-namespace",
                       "--set", f"greeting={greeting}", "--kube-context", CONTEXT, binary=helm)
        assert done.returncode == 0, done.stdout + done.stderr
        assert "STATUS: deployed" in done.stdout
        assert f"REVISION: {revision}" in done.stdout
    listed = env.run("list", "-n", "platform", "--kube-context", CONTEXT, "-o", "json", binary=helm)
    assert listed.returncode == 0, listed.stderr
    assert '"revision":"2"' in listed.stdout and '"status":"deployed"' in listed.stdout
    changes = {(r["method"], r["path"]) for r in server.requests() if r["method"] != "GET"}
    assert ("PUT", "/api/v1/namespaces/platform/secrets/sh.helm.release.v1.tiny.v2") in changes
