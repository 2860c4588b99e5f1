"""The prerequisite checks and the doctor say what they found: a probe that
did not answer is named with its limit, a program that cannot start is
named as such (never "missing" or "not running"), Ctrl+C while Docker is
started unattended ends the run there, and the doctor makes nothing (no
temporary directory, no log directory) and names a kubeconfig kubectl
cannot read with kubectl's own words."""

import json
import os
import re

import pytest

from conftest import finish, without_log_line
from test_readiness import REAL_KUBECTL
from test_signals import CTRL_C, gone, plain, wait_for_call

# Long enough for a dozen fakes started at once on a loaded machine.
LIMITS = {"NIMBREL_TEST_TIME_LIMITS": "5s"}
BOOTSTRAP = ("bootstrap", "--deployment-mode", "oss-tenant", "--non-interactive")


def unstartable(env, program):
    """`program` first on PATH as a script whose interpreter is not there."""
    script = env.bin / program
    script.write_text("#!/nonexistent/sh\nexit 0\n")
    script.chmod(0o755)


def doctor_document(env, extra_env=None):
    result = env.run("doctor", "-o", "json", env=extra_env)
    return result, json.loads(result.stdout)


def test_ctrl_c_while_docker_is_started_unattended_ends_the_run(env, fakes):
    fakes.docker(running=False)
    fakes.rule("systemctl", "--user start docker-desktop", sleep=60)
    child = env.spawn(*BOOTSTRAP)
    pid = wait_for_call(fakes, "systemctl", ["--user", "start", "docker-desktop"])
    child.send(CTRL_C)
    status, out = finish(child)
    out = plain(out)
    assert status == 1, out
    assert "Operation cancelled by user." in out
    assert gone(pid), "the start command is still running"
    # Nothing after the Ctrl+C: no second start command, no cluster step.
    assert ["start", "docker"] not in fakes.argvs("systemctl")
    assert "Continuing anyway" not in out
    assert "Could not start Docker" not in out
    assert "Creating k3d cluster" not in out
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]


def test_a_hung_docker_is_named_with_its_limit_not_called_stopped(env, fakes):
    fakes.rule("docker", "ps", sleep=120)
    result = env.run(*BOOTSTRAP, env=LIMITS)
    out = result.stdout + result.stderr
    assert result.returncode == 1, out
    assert "docker ps did not answer within 5s" in out
    assert "Docker is not running" not in out
    assert fakes.argvs("systemctl") == []
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]

    result, document = doctor_document(env, LIMITS)
    assert result.returncode == 1
    docker = document["tools"][0]
    assert (docker["name"], docker["state"], docker["reason"]) == (
        "docker", "no answer", "docker ps did not answer within 5s")
    checks = {c["name"]: c for c in document["checks"]}
    assert checks["Docker daemon"]["status"] == "problem"
    assert checks["Docker daemon"]["detail"] == "docker ps did not answer within 5s"
    problems = [p["problem"] for p in document["problems"] if p["blocks_bootstrap"]]
    assert problems == ["docker ps did not answer within 5s (needed by: cluster)"]


@pytest.mark.parametrize("program, group", [("docker", "cluster"), ("git", "chart")])
def test_a_program_that_cannot_start_is_not_usable(env, fakes, program, group):
    unstartable(env, program)
    result, document = doctor_document(env)
    assert result.returncode == 1
    tool = next(t for t in document["tools"] if t["name"] == program)
    assert tool["state"] == "cannot run", tool
    assert tool["on_path"] is True
    assert tool["reason"]
    blocking = [p["problem"] for p in document["problems"] if p["blocks_bootstrap"]]
    assert blocking == [f"{program} cannot be run: {tool['reason']} (needed by: {group})"]

    result = env.run(*BOOTSTRAP)
    assert result.returncode == 1
    assert f"{program} cannot be run: " in result.stdout + result.stderr
    assert "Docker is not running" not in result.stdout
    assert fakes.argvs("systemctl") == []


def test_doctor_makes_no_directory_and_keeps_no_log(env, fakes):
    before_home = sorted(os.listdir(env.home))
    result, document = doctor_document(env)
    assert result.returncode == 0, result.stdout
    assert os.listdir(env.tmp) == []
    assert sorted(os.listdir(env.home)) == before_home
    log_dir = os.path.join(str(env.tmp), "nimbrel-deployment-logs")
    checks = {c["name"]: c for c in document["checks"]}
    assert checks["Run log"]["status"] == "warning"
    finding = next(p for p in document["problems"] if "run log directory" in p["problem"])
    assert finding["fix"] == f"mkdir -p -m 0700 '{log_dir}'"
    assert finding["blocks_bootstrap"] is False

    missing_tmp = env.root / "no-such-tmp"
    result, document = doctor_document(env, {"TMPDIR": str(missing_tmp)})
    assert result.returncode == 0, result.stdout
    assert not missing_tmp.exists()
    finding = next(p for p in document["problems"] if "temporary directory" in p["problem"])
    assert finding["problem"] == (f"The temporary directory {missing_tmp} does not exist; "
                                  "the next run that starts a program makes it")
    assert finding["fix"] == f"mkdir -p -m 0700 '{missing_tmp}'"
    assert without_log_line(result.stderr) == result.stderr


def test_a_malformed_kubeconfig_is_named_with_kubectls_reason(env, fakes):
    if not os.access(REAL_KUBECTL, os.X_OK):
        pytest.skip("the real kubectl is not in build/tools/kube")
    (env.bin / "kubectl").symlink_to(REAL_KUBECTL)
    kubeconfig = env.root / "broken-kubeconfig"
    kubeconfig.write_text("apiVersion: v1\nclusters: [unclosed\n")
    fakes.add_cluster("dev", context=False)
    result, document = doctor_document(env, {"KUBECONFIG": str(kubeconfig)})
    finding = next(p for p in document["problems"] if p["problem"].startswith("kubectl cannot read the kubeconfig"))
    # kubectl's own words: the file and what is wrong in it.
    assert str(kubeconfig) in finding["problem"], finding
    assert re.search(r"yaml|json|parse|unmarshal", finding["problem"], re.I), finding
    assert finding["blocks_bootstrap"] is False
    checks = {c["name"]: c for c in document["checks"]}
    assert checks["Kube contexts"]["status"] == "warning"
    assert document["clusters"] == [{"name": "dev", "kube_context": "k3d-dev", "in_kubeconfig": None}]
