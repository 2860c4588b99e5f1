"""`nimbrel cluster` end to end: every command and alias against the fake
k3d, docker, kubectl and helm, interactively in a pseudo-terminal and with
pipes, checking what the user sees, the programs run, the exit statuses and
that no k3d configuration file is ever left in the temporary directory."""

import glob
import os
import re

import pexpect
import pytest

from conftest import finish, plain, without_log_line
from fakes import Fakes

UP, DOWN = "\x1b[A", "\x1b[B"
CTRL_C = "\x03"
BACKSPACE = "\x7f"


@pytest.fixture
def fakes(env):
    return Fakes(env.state)


def leftover_configs(env):
    return glob.glob(os.path.join(str(env.tmp), "**", "k3d-config-*"), recursive=True)


def k3d_creates(fakes):
    return [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]


def assert_config_given_and_removed(env, fakes):
    """The configuration file was in TMPDIR while k3d ran and is gone now."""
    for argv in k3d_creates(fakes):
        path = argv[argv.index("--config") + 1]
        assert path.startswith(str(env.tmp) + os.sep), path
        assert os.path.basename(path).startswith("k3d-config-") and path.endswith(".yaml")
        assert not os.path.exists(path)
    assert leftover_configs(env) == []


# ---- list ---------------------------------------------------------------

def test_list_without_clusters_shows_how_to_create_one(env, fakes):
    result = env.run("cluster", "list")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "No clusters found for list operation" in result.stdout
    assert "nimbrel cluster create" in result.stdout
    # The listing (read-only) runs side by side with the prerequisite checks, once.
    assert sorted(fakes.commands()) == ["docker ps", "k3d cluster list --output json", "k3d version",
                                        "kubectl version --client"]


def test_list_table_quiet_alias_and_extra_words(env, fakes):
    fakes.add_cluster("dev", created="2024-05-01T09:05:59.5Z")
    fakes.add_cluster("demo", agents=1, running=False, api_port=6551, http_port=8080, https_port=8443)
    table = env.run("k", "list", "extra", "words")
    assert table.returncode == 0, table.stderr
    lines = [line.rstrip() for line in table.stdout.splitlines()]
    assert "NAME | TYPE | STATUS | NODES | CREATED" in lines
    assert any(line.startswith("demo | k3d  | 0/1    | 2     | ") for line in lines), lines
    assert "dev  | k3d  | 1/1    | 4     | 2024-05-01 09:05" in lines

    # Names only, for other programs to read: no logo, no table.
    quiet = env.run("cluster", "list", "-q")
    assert quiet.returncode == 0
    assert quiet.stdout == "demo\ndev\n"


def test_list_verbose_traces_the_programs_and_hints(env, fakes):
    fakes.add_cluster("dev")
    result = env.run("cluster", "list", "--verbose")
    assert result.returncode == 0
    assert "k3d cluster list --output json" in result.stdout
    assert "Use 'nimbrel cluster status <name>' for detailed cluster information" in result.stdout


def test_a_listing_failure_is_reported_and_ends_with_status_1(env, fakes):
    fakes.fail("k3d", "cluster list", code=1, stderr="FATA[0000] runtime not reachable")
    result = env.run("cluster", "list")
    assert result.returncode == 1
    assert "Operation failed" in result.stdout
    assert "failed to list clusters: failed to list clusters:" in result.stdout
    # None of the four phrases: the report alone, no "Error: " line.
    assert without_log_line(result.stderr) == ""


def test_group_alone_shows_logo_and_help(env, fakes):
    result = env.run("cluster")
    assert result.returncode == 0
    assert "Cluster Management - Create, manage, and clean up Kubernetes clusters" in result.stdout
    assert "Nimbrel Platform Bootstrapper" in result.stdout
    assert "docker ps" in fakes.commands()


def test_too_many_arguments(env, fakes):
    for command in ("create", "delete", "status", "cleanup", "c"):
        result = env.run("cluster", command, "a", "b")
        assert result.returncode == 1
        assert result.stderr == "Error: accepts at most 1 arg(s), received 2\n"
    assert fakes.calls() == []


# ---- create ---------------------------------------------------------------

def test_create_skip_wizard_uses_the_defaults(env, fakes):
    result = env.run("cluster", "create", "--skip-wizard")
    assert result.returncode == 0, result.stdout + result.stderr
    out = result.stdout
    assert "   Name: nimbrel-dev\n   Type: k3d\n  Nodes: 3\n" in out
    assert "Version:" not in out
    assert "Proceeding with cluster creation..." in out
    assert "Cluster 'nimbrel-dev' created successfully" in out
    assert "NODES:    4" in out
    assert "API:      https://127.0.0.1:6550" in out
    assert "🚀 Next Steps:" in out
    cluster = fakes.cluster("nimbrel-dev")
    assert (cluster["servers"], cluster["agents"], cluster["image"]) == (1, 3, "rancher/k3s:v1.31.5-k3s1")
    assert fakes.current_context() == "k3d-nimbrel-dev"
    config = fakes.config_file("nimbrel-dev")
    assert config.startswith("apiVersion: k3d.io/v1alpha5\nkind: Simple\nmetadata:\n  name: nimbrel-dev\n")
    assert not config.endswith("\n")
    assert ["config", "use-context", "k3d-nimbrel-dev"] in fakes.argvs("kubectl")
    assert_config_given_and_removed(env, fakes)


def test_create_from_flags_avoids_ports_other_clusters_claim(env, fakes):
    fakes.add_cluster("other", running=False)  # stopped: holds no socket, still claims 6550, 80, 443
    result = env.run("cluster", "create", " a ", "--skip-wizard", "-n", "1", "--version", "v1.30.9-k3s1",
                     "--type", "k3d")
    assert result.returncode == 0, result.stdout + result.stderr
    cluster = fakes.cluster("a")
    assert (cluster["agents"], cluster["image"]) == (1, "rancher/k3s:v1.30.9-k3s1")
    assert cluster["api_port"] != 6550 and cluster["http_port"] != 80 and cluster["https_port"] != 443
    assert f"API:      https://127.0.0.1:{cluster['api_port']}" in result.stdout
    assert_config_given_and_removed(env, fakes)


NODE_COUNTS = [("0", [], "node count must be at least 1: 0"),
               ("0", ["--skip-wizard"], "node count must be at least 1: 0"),
               ("100", ["--skip-wizard"], "node count must be between 1 and 99")]


@pytest.mark.parametrize("nodes, extra, message", NODE_COUNTS)
def test_node_count_out_of_range_fails_before_the_action(env, fakes, nodes, extra, message):
    result = env.run("cluster", "create", "--nodes", nodes, *extra)
    assert result.returncode == 1
    assert without_log_line(result.stderr) == f"Error: {message}\n"
    assert "Operation failed" not in result.stdout
    assert k3d_creates(fakes) == []


def test_an_invalid_name_gets_the_report_and_the_error_line(env, fakes):
    result = env.run("cluster", "create", "bad_name", "--skip-wizard")
    assert result.returncode == 1
    assert "Operation failed" in result.stdout
    assert result.stderr.startswith("Error: cluster name 'bad_name' is invalid")
    assert k3d_creates(fakes) == []


@pytest.mark.parametrize("running, state", [(True, "Running"), (False, "Stopped (0/1)")])
def test_an_existing_cluster_is_shown_in_its_real_state(env, fakes, running, state):
    fakes.add_cluster("nimbrel-dev", running=running)
    fakes.set_current_context("")
    result = env.run("cluster", "create", "--skip-wizard")
    assert result.returncode == 0
    assert "Cluster 'nimbrel-dev' already exists!" in result.stdout
    assert " ⚠️  Cluster Already Running  ⚠️ " in result.stdout
    assert f"STATUS:   {state} " in result.stdout
    assert "  • Delete first: nimbrel cluster delete nimbrel-dev" in result.stdout
    assert k3d_creates(fakes) == []
    assert fakes.current_context() == ""


def test_a_failed_creation_is_reported_and_leaves_no_file(env, fakes):
    fakes.fail("k3d", "cluster create", code=1, stderr="FATA[0000] Failed to create cluster: port is already allocated")
    result = env.run("cluster", "create", "--skip-wizard")
    assert result.returncode == 1
    assert "Failed to create cluster 'nimbrel-dev'" in result.stdout
    assert "❌ Failed to create cluster" in result.stdout
    assert result.stderr.startswith("Error: cluster create operation failed for 'nimbrel-dev'")
    assert len(k3d_creates(fakes)) == 1
    assert_config_given_and_removed(env, fakes)


def test_dry_run_creates_nothing(env, fakes):
    result = env.run("cluster", "create", "--skip-wizard", "--dry-run")
    assert result.returncode == 0
    assert "DRY RUN MODE - No cluster will be created" in result.stdout
    assert "Proceeding" not in result.stdout
    assert sorted(c["program"] for c in fakes.calls()) == ["docker", "k3d", "kubectl"]  # the prerequisite checks only
    assert leftover_configs(env) == []


def test_dry_run_reads_for_real_and_changes_nothing(env, fakes):
    fakes.add_cluster("dev")
    # The queries that decide what would be done run; the deletion is shown, not run.
    result = env.run("cluster", "delete", "dev", "-f", "--dry-run")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Would run: k3d cluster delete dev" in result.stdout
    assert fakes.cluster("dev") is not None
    assert ["cluster", "list", "--output", "json"] in fakes.argvs("k3d")
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "delete"]]

    listed = env.run("cluster", "list", "--dry-run", "-q")
    assert listed.returncode == 0, listed.stdout + listed.stderr
    assert listed.stdout == "dev\n"


def test_interactive_default_configuration(env, fakes):
    child = env.spawn("cluster", "create", "quick")
    child.expect_exact("How would you like to create your cluster?")
    child.expect_exact("Default configuration")
    child.send("\r")
    status, out = finish(child)
    assert status == 0, plain(out)
    assert "Cluster 'quick' created successfully" in plain(out)
    assert fakes.cluster("quick")["image"] == "rancher/k3s:latest"
    assert_config_given_and_removed(env, fakes)


def test_wizard_refuses_bad_answers_and_goes_back(env, fakes):
    child = env.spawn("cluster", "create", "--verbose")
    child.expect_exact("Default configuration")
    child.send(DOWN + "\r")
    child.expect_exact("Cluster Configuration Wizard")
    child.expect_exact("Cluster Name")
    child.send("-bad\r")  # refused: the error shows and the prompt stays
    child.expect_exact("must start and end with an alphanumeric character")
    child.send(BACKSPACE * 4 + "first")
    child.send("\r")
    child.expect_exact("Cluster Type")
    child.send("\r")
    child.expect_exact("Number of Worker Nodes")
    child.send("11\r")
    child.expect_exact("node count must be between 1 and 10")
    child.send(BACKSPACE * 2 + "x\r")
    child.expect_exact("please enter a valid number for node count")
    child.send(BACKSPACE + "2\r")
    child.expect_exact("Kubernetes Version")
    child.send(DOWN + "\r")
    child.expect_exact("Create cluster with this configuration")
    child.send(DOWN + "\r")  # No, go back and modify
    # Second pass: the intro again, with the answers just given as defaults.
    child.expect_exact("Cluster Configuration Wizard")
    child.expect_exact("first")
    child.send("\r")
    child.expect_exact("Cluster Type")
    child.send("\r")
    child.expect_exact("Number of Worker Nodes")
    child.expect_exact("2")
    child.send("\r")
    child.expect_exact("Kubernetes Version")
    child.send("\r")
    child.expect_exact("Create cluster with this configuration")
    child.send("\r")
    status, out = finish(child)
    assert status == 0, plain(out)
    text = plain(out)
    assert "   Name: first" in text and "  Nodes: 2" in text and "Version: latest" in text
    cluster = fakes.cluster("first")
    assert (cluster["agents"], cluster["image"]) == (2, "rancher/k3s:latest")
    assert_config_given_and_removed(env, fakes)


def test_ctrl_c_in_the_creation_menu_cancels(env, fakes):
    child = env.spawn("cluster", "create")
    child.expect_exact("Default configuration")
    child.send(CTRL_C)
    status, out = finish(child)
    assert status == 1
    assert "Operation cancelled by user." in plain(out)
    assert k3d_creates(fakes) == []


def test_ctrl_c_while_k3d_creates_leaves_no_configuration_file(env, fakes):
    fakes.rule("k3d", "cluster create", sleep=30)
    child = env.spawn("cluster", "create", "--skip-wizard")
    child.expect_exact("Creating k3d cluster 'nimbrel-dev'...")
    # Wait until the fake really runs with the file in place.
    for _ in range(100):
        if k3d_creates(fakes):
            break
        child.expect(pexpect.TIMEOUT, timeout=0.1)
    assert leftover_configs(env), "the file exists while k3d runs"
    child.send(CTRL_C)
    status, out = finish(child)
    assert status == 1, plain(out)
    assert_config_given_and_removed(env, fakes)
    assert fakes.cluster("nimbrel-dev") is None


# ---- delete -------------------------------------------------------------

def test_delete_with_force_does_not_ask(env, fakes):
    fakes.add_cluster("dev")
    result = env.run("cluster", "delete", "dev", "-f")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Cluster 'dev' deleted successfully" in result.stdout
    assert " Cluster Deleted " in result.stdout
    assert fakes.cluster("dev") is None
    k3d_calls = fakes.argvs("k3d")
    start = k3d_calls.index(["cluster", "get", "dev"])
    assert k3d_calls[start:] == [["cluster", "get", "dev"], ["cluster", "delete", "dev"],
                                 ["cluster", "list", "--output", "json"]]  # then nothing left behind?


def test_a_dumb_terminal_gets_no_frames_and_no_escape_sequences(env, fakes):
    fakes.add_cluster("dev")
    child = env.spawn("cluster", "delete", "dev", "-f", env={"TERM": "dumb"})
    status, out = finish(child)
    assert status == 0, out
    assert "Cluster 'dev' deleted successfully" in out
    assert "Deleting k3d cluster 'dev'..." in out
    assert "\x1b" not in out
    assert "\r" not in out.replace("\r\n", "\n")  # the terminal's own line ends only
    assert not any(frame in out for frame in ("▀ ", " ▀", " ▄", "▄ "))


@pytest.mark.parametrize("key, deleted", [("y", True), ("n", False), ("\r", False)])
def test_delete_asks_first(env, fakes, key, deleted):
    fakes.add_cluster("dev")
    child = env.spawn("cluster", "delete", "dev")
    child.expect_exact("Are you sure you want to delete cluster '")
    child.expect_exact("[y/N]: ")
    child.send(key)
    status, out = finish(child)
    assert status == 0
    assert (fakes.cluster("dev") is None) == deleted
    assert ("Deletion cancelled." in plain(out)) == (not deleted)


def test_ctrl_c_in_the_delete_confirmation_ends_at_once(env, fakes):
    fakes.add_cluster("dev")
    child = env.spawn("cluster", "delete", "dev")
    child.expect_exact("[y/N]: ")
    child.send(CTRL_C)
    status, out = finish(child)
    assert status == 1
    assert fakes.cluster("dev") is not None


def test_delete_chooses_from_the_list(env, fakes):
    fakes.add_cluster("alpha")
    fakes.add_cluster("beta", api_port=6551, http_port=8080, https_port=8443)
    child = env.spawn("cluster", "delete")
    child.expect_exact("Select cluster to delete")
    child.send(DOWN + "\r")
    child.expect_exact("[y/N]: ")
    child.send("y")
    status, out = finish(child)
    assert status == 0, plain(out)
    assert fakes.cluster_names() == ["alpha"]


def test_delete_of_a_missing_cluster(env, fakes):
    fakes.add_cluster("dev")
    result = env.run("cluster", "delete", "ghost")
    assert result.returncode == 1
    assert "cluster 'ghost' not found" in result.stdout
    # The global handler ends the process itself: no "Error: " line.
    assert without_log_line(result.stderr) == ""
    assert fakes.cluster("dev") is not None


def test_a_failed_deletion_shows_the_error_screen(env, fakes):
    fakes.add_cluster("dev")
    fakes.fail("k3d", "cluster delete", code=1, stderr="FATA[0000] docker went away")
    result = env.run("cluster", "delete", "dev", "--force")
    assert result.returncode == 1
    assert "Operation 'delete' failed for dev" in result.stdout
    assert "Try with verbose output: nimbrel cluster delete dev --verbose" in result.stdout
    assert "Operation failed" in result.stdout


def test_ctrl_c_in_the_selection_is_a_cancellation(env, fakes):
    fakes.add_cluster("dev")
    child = env.spawn("cluster", "status")
    child.expect_exact("Select cluster to check status")
    child.send(CTRL_C)
    status, out = finish(child)
    assert status == 1
    assert "Operation cancelled by user." in plain(out)


# ---- status -------------------------------------------------------------

def test_status_of_a_cluster(env, fakes):
    fakes.add_cluster("dev", api_port=6553)
    result = env.run("cluster", "status", "dev")
    assert result.returncode == 0
    out = result.stdout
    assert " 📊 Cluster Status " in out
    assert "STATUS:   Ready (1/1)" in out
    assert "API:      https://127.0.0.1:6553" in out
    assert "AGE:      2.0 hours ago" in out
    assert "  API Server: https://127.0.0.1:6553\n" in out
    assert "Resource Usage" not in out


def test_status_detailed_shows_measured_usage_only(env, fakes):
    fakes.add_cluster("dev")
    fakes.add_cluster("fresh", metrics=False, api_port=6551, http_port=8080, https_port=8443)
    fakes.set_current_context("k3d-fresh")
    result = env.run("cluster", "status", "dev", "-d")
    assert result.returncode == 0
    assert "💾 Resource Usage:" in result.stdout
    assert re.search(r"\n  k3d-dev-server-0 +40m +2% +300Mi +4%\n", result.stdout), result.stdout
    assert "0.2 cores" not in result.stdout
    assert ["--context", "k3d-dev", "top", "nodes"] in fakes.argvs("kubectl")

    unavailable = env.run("cluster", "status", "fresh", "--detailed")
    assert unavailable.returncode == 0
    assert "Resource metrics are not available yet" in unavailable.stdout


def test_status_of_a_missing_cluster_on_a_console(env, fakes):
    fakes.add_cluster("dev")
    child = env.spawn("cluster", "status", "ghost")
    status, out = finish(child)
    assert status == 1
    text = plain(out)
    assert " ❓ Cluster Not Found " not in text  # the selection refuses the name before the service looks
    assert "Error: cluster 'ghost' not found" in text


def test_status_chooses_interactively(env, fakes):
    fakes.add_cluster("dev")
    child = env.spawn("cluster", "status")
    child.expect_exact("Select cluster to check status")
    child.send("\r")
    status, out = finish(child)
    assert status == 0
    assert "NETWORK:  k3d-dev" in plain(out)


# ---- cleanup ------------------------------------------------------------

def test_cleanup_acts_on_the_named_cluster_not_the_current_context(env, fakes):
    releases = [{"name": "argo-cd", "namespace": "argocd"}]
    fakes.add_cluster("dev", namespaces=["argocd", "nimbrel"], releases=releases)
    fakes.add_cluster("other", namespaces=["argocd"], releases=releases, api_port=6551, http_port=8080,
                      https_port=8443)
    fakes.set_current_context("k3d-other")
    child = env.spawn("k", "c", "dev", "--verbose")
    child.expect_exact("Are you sure you want to cleanup cluster '")
    child.expect_exact("[y/N]: ")
    child.send("y")
    status, out = finish(child)
    assert status == 0, plain(out)
    assert "Cluster 'dev' cleanup completed" in plain(out)
    dev, other = fakes.cluster("dev"), fakes.cluster("other")
    assert dev["releases"] == [] and "argocd" not in dev["namespaces"] and "nimbrel" not in dev["namespaces"]
    assert other["releases"] == releases and "argocd" in other["namespaces"]
    for argv in fakes.argvs("helm"):
        assert "--kube-context" in argv and argv[argv.index("--kube-context") + 1] == "k3d-dev", argv
    for argv in fakes.argvs("kubectl")[1:]:
        assert "--context" in argv and argv[argv.index("--context") + 1] == "k3d-dev", argv
    execs = [a for a in fakes.argvs("docker") if a[:1] == ["exec"]]
    assert {a[1] for a in execs} == {"k3d-dev-server-0", "k3d-dev-agent-0", "k3d-dev-agent-1", "k3d-dev-agent-2"}


@pytest.mark.parametrize("flag, question", [
    ([], "Are you sure you want to cleanup cluster '"),
    (["-f"], "Are you sure you want to perform AGGRESSIVE cleanup on cluster '"),
])
def test_cleanup_always_asks_and_no_keeps_everything(env, fakes, flag, question):
    fakes.add_cluster("dev", namespaces=["argocd"])
    child = env.spawn("cluster", "cleanup", "dev", *flag)
    child.expect_exact(question)
    child.send("n")
    status, out = finish(child)
    assert status == 0
    assert "Cleanup cancelled." in plain(out)
    assert "argocd" in fakes.cluster("dev")["namespaces"]
    assert fakes.argvs("helm") == []


def test_cleanup_of_a_missing_cluster(env, fakes):
    result = env.run("cluster", "cleanup", "ghost")
    assert result.returncode == 1
    assert without_log_line(result.stderr) == "Error: cluster 'ghost' not found\n"


@pytest.mark.parametrize("command, operation", [("delete", "delete"), ("status", "check status"),
                                                ("cleanup", "cleanup")])
def test_choosing_without_clusters_explains_and_succeeds(env, fakes, command, operation):
    result = env.run("cluster", command)
    assert result.returncode == 0
    assert f"No clusters found for {operation} operation" in result.stdout
    assert fakes.argvs("k3d")[-1] == ["cluster", "list", "--output", "json"]


# ---- prerequisites ------------------------------------------------------

def test_docker_missing_gets_the_instructions_without_a_question(env, fakes):
    # Nothing on this machine can install Docker (no Homebrew): asking would
    # only lead to a refusal.
    env.hide("docker")
    child = env.spawn("cluster", "list")
    child.expect_exact("Missing Prerequisites: Docker")
    status, out = finish(child)
    text = plain(out)
    assert status == 1
    assert "Would you like me to install" not in text
    assert "Installation skipped. Here are manual installation instructions:" in text
    assert fakes.argvs("k3d")[-1:] != [["cluster", "list", "--output", "json"]]


def test_missing_tools_without_a_terminal_get_the_instructions(env, fakes):
    env.hide("k3d")
    result = env.run("cluster", "list")
    assert result.returncode == 1
    assert "cannot prompt" not in result.stdout + result.stderr
    assert "Installation skipped. Here are manual installation instructions:" in result.stdout


def test_docker_stopped_and_started_on_request(env, fakes):
    fakes.docker(running=False)
    fakes.add_cluster("dev")
    child = env.spawn("cluster", "list", "-q")
    child.expect_exact("Docker is not running.")
    child.expect_exact("Would you like me to start Docker for you? [Y/n]: ")
    child.send("y")
    status, out = finish(child)
    assert status == 0, plain(out)
    text = plain(out)
    assert "Docker started successfully" in text
    assert text.rstrip().endswith("dev")
    assert ["start", "docker"] in fakes.argvs("systemctl")
    assert fakes.docker_running()


def test_docker_stopped_and_declined(env, fakes):
    fakes.docker(running=False)
    child = env.spawn("cluster", "list")
    child.expect_exact("Would you like me to start Docker for you? [Y/n]: ")
    child.send("n")
    status, out = finish(child)
    assert status == 1
    assert "Please start Docker manually and try again:" in plain(out)
    assert "sudo systemctl start docker" in plain(out)
    assert fakes.argvs("systemctl") == []
    # Only the read-only listing made alongside the checks ran, and it is not made again.
    assert [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "list"]] == [["cluster", "list", "--output", "json"]]
