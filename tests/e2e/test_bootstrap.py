"""`nimbrel bootstrap`: flag validation, the cluster created without
questions, then the chart installation on it."""

import pytest

from chart_repo import serve_charts
from conftest import finish
from fakes import Fakes


@pytest.fixture
def fakes(env):
    f = Fakes(env.state)
    f.docker(running=True)
    return f


@pytest.mark.parametrize("args, message", [
    (["--non-interactive"], "Error: --deployment-mode is required when using --non-interactive\n"),
    (["--deployment-mode", "OSS-tenant"],
     "Error: invalid deployment mode: OSS-tenant. Valid options: oss-tenant, saas-tenant, saas-shared\n"),
    (["a", "b"], "Error: accepts at most 1 arg(s), received 2\n"),
])
def test_flag_validation_fails_before_any_work(env, fakes, args, message):
    result = env.run("bootstrap", *args)
    assert result.returncode == 1
    assert result.stderr == message
    assert fakes.calls() == []


def test_creates_the_default_cluster_then_installs_the_charts(env, fakes):
    serve_charts(env)
    result = env.run("bootstrap", "--deployment-mode", "oss-tenant", "--non-interactive")
    assert result.returncode == 0, result.stdout + result.stderr
    assert fakes.cluster_names() == ["nimbrel-dev"]
    assert "Cluster 'nimbrel-dev' created successfully" in result.stdout
    installs = [a for a in fakes.argvs("helm") if a[:2] == ["upgrade", "--install"]]
    assert [a[2] for a in installs] == ["argo-cd", "app-of-apps"]
    assert all(a[a.index("--kube-context") + 1] == "k3d-nimbrel-dev" for a in installs)
    assert not (env.work / "helm-values-tmp.yaml").exists()


def test_trims_the_name_and_accepts_an_existing_cluster(env, fakes):
    fakes.add_cluster("dev")
    # saas-shared without a repository password in helm-values.yaml: the
    # installation stops at its configuration, after the cluster step.
    result = env.run("bootstrap", "  dev  ", "--deployment-mode=saas-shared", "--non-interactive")
    assert result.returncode == 1
    assert "repository password not found in helm-values.yaml" in result.stdout
    assert fakes.cluster_names() == ["dev"]
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]
    assert "failed to create cluster" not in result.stdout


def test_without_docker_stops_at_the_prerequisite_check(env, fakes):
    env.hide("docker")
    env.hide("k3d")
    child = env.spawn("bootstrap")
    child.expect_exact("Missing Prerequisites")
    # Nothing here could install them (no Homebrew): no question, the
    # instructions at once, and the command ends as a refusal does.
    status, out = finish(child)
    assert status == 1
    assert "Would you like me to install" not in out
    assert "Installation skipped" in out
    assert "Download from https://github.com/k3d-io/k3d/releases" in out
    assert fakes.cluster_names() == []
