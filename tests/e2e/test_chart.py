"""`nimbrel chart install`: the non-interactive installation against the fake
cluster, helm and kubectl, with a real clone from a local repository."""

import pytest

from chart_repo import serve_charts
from conftest import without_log_line
from fakes import Fakes


@pytest.fixture
def fakes(env):
    f = Fakes(env.state)
    f.docker(running=True)
    return f


def helm_installs(fakes):
    return [a for a in fakes.argvs("helm") if a[:2] == ["upgrade", "--install"]]


def test_non_interactive_install_reaches_ready_applications(env, fakes):
    fakes.add_cluster("dev")
    serve_charts(env)
    (env.work / "helm-values.yaml").write_text("deployment:\n  oss:\n    enabled: true\n")

    result = env.run("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")

    assert result.returncode == 0, result.stdout + result.stderr
    installs = helm_installs(fakes)
    assert [a[2] for a in installs] == ["argo-cd", "app-of-apps"]
    for argv in fakes.argvs("helm"):
        if argv[:1] != ["version"]:
            assert "--kube-context" in argv and argv[argv.index("--kube-context") + 1] == "k3d-dev", argv
    listings = [a for a in fakes.argvs("kubectl") if "applications.argoproj.io" in a]
    assert listings and all(a[a.index("--context") + 1] == "k3d-dev" for a in listings)
    assert not (env.work / "helm-values-tmp.yaml").exists()
    assert not list(env.tmp.glob("nimbrel-chart-*"))


def test_dry_run_shows_the_commands_and_installs_nothing(env, fakes):
    fakes.add_cluster("dev")
    serve_charts(env)
    result = env.run("chart", "install", "dev", "--dry-run", "--non-interactive", "--deployment-mode", "oss-tenant")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "helm upgrade --install argo-cd" in result.stdout
    assert "git clone" in result.stdout
    assert not helm_installs(fakes)
    assert not (env.work / "helm-values-tmp.yaml").exists()


@pytest.mark.parametrize("clusters, args, message", [
    ([], [], "No clusters found. Create a cluster first with: nimbrel cluster create"),
    (["dev"], ["nope"], "cluster 'nope' not found"),
])
def test_missing_cluster_ends_with_status_one_and_no_values_file(env, fakes, clusters, args, message):
    for name in clusters:
        fakes.add_cluster(name)
    result = env.run("chart", "install", *args, "--deployment-mode", "oss-tenant", "--non-interactive")
    assert result.returncode == 1
    assert message in result.stdout
    assert not helm_installs(fakes)
    assert not (env.work / "helm-values-tmp.yaml").exists()


def test_non_interactive_needs_a_mode(env, fakes):
    result = env.run("c", "install", "--non-interactive")
    assert result.returncode == 1
    assert without_log_line(result.stderr) == "Error: --deployment-mode is required when using --non-interactive\n"
    assert not helm_installs(fakes)


def test_interrupt_during_helm_removes_the_values_file(env, fakes):
    import signal
    import time

    from conftest import finish

    fakes.add_cluster("dev")
    serve_charts(env)
    fakes.rule("helm", "upgrade", sleep=30)
    child = env.spawn("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")
    deadline = time.time() + 15
    while not helm_installs(fakes) and time.time() < deadline:
        time.sleep(0.1)
    assert helm_installs(fakes), "helm upgrade never started"
    assert (env.work / "helm-values-tmp.yaml").exists()
    child.kill(signal.SIGINT)
    status, out = finish(child)
    assert status == 1
    assert "Operation cancelled by user." in out
    assert not (env.work / "helm-values-tmp.yaml").exists()
    assert len(helm_installs(fakes)) == 1
