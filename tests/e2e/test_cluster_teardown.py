"""`cluster delete` checks what k3d left behind after it said it succeeded:
the fake k3d can leave the cluster listed, its containers, its network, its
images volume and its kube context; each leftover is named with the command that removes it,
and the command ends with status 1."""

import pytest

from conftest import without_log_line

CHECKS = [
    ["cluster", "list", "--output", "json"],
    ["ps", "-a", "--filter", "label=k3d.cluster=dev", "--format", "{{.ID}} {{.Names}}"],
    ["network", "ls", "--filter", "label=k3d.cluster=dev", "--format", "{{.Name}}"],
    ["volume", "ls", "--filter", "name=k3d-dev-images", "--format", "{{.Name}}"],
    ["config", "get-contexts", "-o", "name"],
]


def check_calls(fakes):
    """The check's queries, in any order (they run side by side)."""
    calls = [c["argv"] for c in fakes.calls()]
    return [argv for argv in CHECKS if argv in calls]


def test_a_clean_delete_says_so_and_succeeds(env, fakes):
    fakes.add_cluster("dev")
    fakes.add_cluster("other", api_port=6551, http_port=8080, https_port=8443)
    result = env.run("cluster", "delete", "dev", "--force")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "WARNING" not in result.stdout
    assert "Cluster 'dev' deleted successfully" in result.stdout
    assert check_calls(fakes) == CHECKS
    assert fakes.cluster_names() == ["other"]


@pytest.mark.parametrize("leaves, lines", [
    (["containers", "network", "context"], [
        "  container k3d-dev-server-0  docker rm -f ",
        "  container k3d-dev-serverlb  docker rm -f ",
        "  network k3d-dev             docker network rm k3d-dev",
        "  kube context k3d-dev        kubectl config delete-context k3d-dev",
    ]),
    (["listed"], ["  cluster dev (k3d still lists it)  k3d cluster delete dev"]),
    # k3d's volume for imported images.
    (["volume"], ["  volume k3d-dev-images  docker volume rm k3d-dev-images"]),
])
def test_leftovers_are_named_with_their_removal_and_fail(env, fakes, leaves, lines):
    fakes.add_cluster("dev", leaves_behind=leaves)
    result = env.run("cluster", "delete", "dev", "-f")
    assert result.returncode == 1, result.stdout
    out = result.stdout
    assert "Cluster 'dev' is deleted, but these are left behind (each with the command that removes it):" in out
    for line in lines:
        assert "\n" + line in out, out
    assert "deleted successfully" not in out
    assert without_log_line(result.stderr) == ""


def test_a_check_that_cannot_run_is_a_warning_and_a_failure(env, fakes):
    fakes.add_cluster("dev")
    fakes.fail("kubectl", "get-contexts", code=1, stderr="error: invalid kubeconfig")
    result = env.run("cluster", "delete", "dev", "-f")
    assert result.returncode == 1
    assert "Could not check what cluster 'dev' left behind: kube contexts: " in result.stdout
    assert fakes.cluster("dev") is None


def test_a_dry_run_deletes_nothing_and_checks_nothing(env, fakes):
    fakes.add_cluster("dev")
    result = env.run("cluster", "delete", "dev", "-f", "--dry-run")
    assert result.returncode == 0, result.stdout
    assert check_calls(fakes) == CHECKS[:1]  # the listing to choose from, nothing after
    assert fakes.cluster("dev") is not None
