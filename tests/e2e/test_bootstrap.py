"""`nimbrel bootstrap`: flag validation, the cluster created without
questions, and an honest failure while the chart installation is missing."""

import pytest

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


def test_creates_the_default_cluster_then_reports_the_missing_installation(env, fakes):
    result = env.run("bootstrap", "--deployment-mode", "oss-tenant", "--non-interactive")
    assert result.returncode == 1
    assert fakes.cluster_names() == ["nimbrel-dev"]
    assert "Cluster 'nimbrel-dev' created successfully" in result.stdout
    assert "failed to install charts: the chart installation is not available in this build yet" in result.stdout


def test_trims_the_name_and_accepts_an_existing_cluster(env, fakes):
    fakes.add_cluster("dev")
    result = env.run("bootstrap", "  dev  ", "--deployment-mode=saas-shared", "--non-interactive")
    assert result.returncode == 1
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
