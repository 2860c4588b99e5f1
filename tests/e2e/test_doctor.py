"""`nimbrel doctor` with the fakes: what it finds on a healthy machine, with
a tool missing and with Docker stopped, as a table in a terminal and as one
JSON document read back with a real JSON parser. It changes nothing."""

import json
import os
import re

from conftest import finish, without_log_line

ANSI = re.compile(r"\x1b\[[0-9;]*m")


def plain(text):
    return ANSI.sub("", text).replace("\r\n", "\n")


def files_under(path):
    return sorted(os.path.relpath(os.path.join(d, f), path) for d, _, fs in os.walk(path) for f in fs)


def test_healthy_machine_in_a_terminal(env, fakes):
    fakes.add_cluster("dev")
    status, out = finish(env.spawn("doctor"))
    out = plain(out)
    assert status == 0, out
    for tool, version in (("docker", "27.3.1"), ("kubectl", "v1.31.5"), ("k3d", "v5.7.4"), ("helm", "v3.16.3"),
                          ("telepresence", "v2.20.0"), ("skaffold", "v2.13.2")):
        assert re.search(rf"^{tool} +\| ✓ found +\| {re.escape(version)} ", out, re.M), (tool, out)
    assert re.search(r"^git +\| ✓ found +\| \d+\.\d+", out, re.M), out
    assert re.search(r"^cluster +\| ✓ yes", out, re.M)
    assert re.search(r"^Docker daemon +\| ✓ ok", out, re.M)
    assert re.search(r"^dev +\| k3d-dev +\| ✓ yes", out, re.M)
    assert "Everything bootstrap needs is present." in out
    # Only reads: no cluster created, no context switched, nothing installed.
    assert fakes.cluster_names() == ["dev"]
    for call in fakes.commands():
        assert not re.match(r"(k3d cluster (create|delete|start)|kubectl config use-context|systemctl)", call), call


def test_a_missing_tool_is_named_with_its_fix(env, fakes):
    env.hide("k3d")
    result = env.run("doctor")
    assert result.returncode == 1, result.stdout
    assert re.search(r"^  ERROR   k3d is not installed \(needed by: cluster\)$", result.stdout, re.M), result.stdout
    assert "Fix: k3d: Download from https://github.com/k3d-io/k3d/releases" in result.stdout
    assert re.search(r"^cluster +\| ✗ no +\| k3d", result.stdout, re.M)
    assert re.search(r"^Kube contexts +\| - skipped +\| k3d is not installed", result.stdout, re.M)
    assert "bootstrap cannot run" in result.stdout
    assert "Would you like" not in result.stdout


def test_docker_stopped_is_reported_with_a_tool_missing_in_one_run(env, fakes):
    fakes.docker(running=False)
    env.hide("helm")
    result = env.run("doctor")
    assert result.returncode == 1
    assert "Docker is installed but not running (needed by: cluster)" in result.stdout
    assert "Fix: Start it: sudo systemctl start docker or systemctl --user start docker-desktop" in result.stdout
    assert "helm is not installed (needed by: chart)" in result.stdout
    assert fakes.docker_running() is False


def test_only_a_dev_tool_missing_still_lets_bootstrap_run(env, fakes):
    env.hide("telepresence")
    result = env.run("doctor")
    assert result.returncode == 0, result.stdout
    assert " WARNING  telepresence is not installed (needed by: dev)" in result.stdout
    assert re.search(r"^dev +\| ✗ no +\| telepresence", result.stdout, re.M)


def test_json_document_alone_on_stdout(env, fakes):
    fakes.add_cluster("dev")
    fakes.add_cluster("lost", context=False, api_port=6551, http_port=8080, https_port=8443)
    fakes.docker(running=False)
    result = env.run("doctor", "-o", "json")
    assert result.returncode == 1
    document = json.loads(result.stdout)
    assert document["ready"] is False
    tools = {t["name"]: t for t in document["tools"]}
    assert list(tools) == ["docker", "kubectl", "k3d", "git", "helm", "mkcert", "telepresence", "jq", "skaffold"]
    assert tools["docker"] == {"name": "docker", "state": "not running", "on_path": True, "version": "27.3.1",
                               "groups": ["cluster"], "reason": None}
    assert tools["k3d"]["version"] == "v5.7.4"
    assert [g["name"] for g in document["groups"] if not g["can_run"]] == ["cluster"]
    checks = {c["name"]: c["status"] for c in document["checks"]}
    # The log directory does not exist yet, and the doctor does not make it.
    assert checks == {"Docker daemon": "problem", "Memory": checks["Memory"], "Kube contexts": "warning",
                      "Host ports": "ok", "Run log": "warning"}
    assert document["clusters"] == [
        {"name": "dev", "kube_context": "k3d-dev", "in_kubeconfig": True},
        {"name": "lost", "kube_context": "k3d-lost", "in_kubeconfig": False},
    ]
    # The listed clusters' ports are not offered again.
    assert document["ports"]["api"] not in (6550, 6551)
    assert document["ports"]["http"] not in (80, 8080)
    problems = {p["problem"]: p for p in document["problems"]}
    assert problems["Docker is installed but not running (needed by: cluster)"]["blocks_bootstrap"] is True
    lost = problems["Cluster lost: its kube context k3d-lost is not in the kubeconfig"]
    assert lost == {"problem": lost["problem"], "fix": "k3d kubeconfig merge lost --kubeconfig-merge-default",
                    "blocks_bootstrap": False}
    assert without_log_line(result.stderr) == ""


def test_json_on_a_terminal_has_no_colour_and_parses(env, fakes):
    status, out = finish(env.spawn("doctor", "--output=json"))
    assert status == 0, out
    assert "\x1b[" not in out
    assert json.loads(out.replace("\r\n", "\n"))["ready"] is True


def test_changes_nothing_not_even_a_log(env, fakes):
    before_home = files_under(env.home)
    before_work = files_under(env.work)
    result = env.run("doctor")
    assert result.returncode == 0, result.stdout
    assert files_under(env.home) == before_home
    assert files_under(env.work) == before_work
    assert os.listdir(env.tmp) == []


def test_unknown_output_format_is_refused(env, fakes):
    result = env.run("doctor", "-o", "yaml")
    assert result.returncode == 1
    assert result.stdout == ""
    assert "yaml" in result.stderr
    assert fakes.calls() == []
