"""`nimbrel chart install` (alias `c`) and `nimbrel bootstrap` end to end,
beyond the basic runs of test_chart.py and test_bootstrap.py: every
deployment mode from an existing helm-values.yaml (valid and not), a missing
branch, clone and Helm failures under the retry policy, Ctrl+C and SIGTERM in
each phase of the installation, and interactive runs through the wizard.

Runs that reach the readiness wait take its fixed initial delay (30 s), so
only the few that must do so get that far."""

import base64
import io
import os
import re
import signal
import time

import pytest

from chart_repo import OSS_TENANT_CHARTS, serve_charts
from conftest import finish
from test_signals import gone, logs, plain

SAAS_SHARED_CHARTS = "https://github.com/nimbrel-platform/nimbrel-saas-shared-charts.git"
CTRL_C = "\x03"
DOWN, ENTER = "\x1b[B", "\r"
BRANCH_HINT = "Please check if the branch name is correct or use 'main' branch"
# Long enough to outlast any test; the run must end it, not the clock.
HANG = 120

OSS_VALUES = "deployment:\n  oss:\n    enabled: true\n"
SAAS_TENANT_VALUES = """\
deployment:
  oss:
    repository:
      branch: tenant-next
  saas:
    repository:
      password: tenant-repo-token
      branch: not-this-one
    config:
      password: tenant-config-token
registry:
  ghcr:
    username: octo
    password: tenant-ghcr-token
"""
SAAS_SHARED_VALUES = """\
deployment:
  oss:
    repository:
      branch: not-this-one
  saas:
    repository:
      password: shared-repo-token
      branch: shared-next
registry:
  ghcr:
    username: octo
    password: shared-ghcr-token
"""


# ---- helpers ----------------------------------------------------------------

def prepare(env, fakes, values=OSS_VALUES, address=OSS_TENANT_CHARTS, branch="main"):
    """The cluster "dev", the charts served from a local repository, git
    recorded and helm-values.yaml written."""
    fakes.add_cluster("dev")
    serve_charts(env, address=address, branch=branch)
    record_git(env)
    (env.work / "helm-values.yaml").write_text(values)


def fail_first_clone(fakes):
    fakes.rule("git", "clone", exit=128, times=1,
               stderr="fatal: unable to access 'https://github.com/': Could not resolve host: github.com\n")


def record_git(env):
    """git from here on is the real one, recorded by the fakes and subject to
    their rules (tests/fakes/recording-git)."""
    (env.bin / "git").symlink_to(env.fakes / "recording-git")


def run(env, *args, timeout=150):
    """Runs nimbrel in the terminal to its end; (exit status, plain output).
    Long enough for the readiness wait and a retry."""
    child = env.spawn(*args)
    child.timeout = timeout
    status, out = finish(child)
    return status, plain(out)


def helm_installs(fakes):
    return [a for a in fakes.argvs("helm") if a[:2] == ["upgrade", "--install"]]


def clones(fakes):
    return [a for a in fakes.argvs("git") if a[:1] == ["clone"]]


def leftovers(env):
    """What an installation creates and must not leave behind."""
    return (sorted(p.name for p in env.tmp.glob("argocd-values-*.yaml")) +
            sorted(p.name for p in env.tmp.glob("nimbrel-chart-*")) +
            sorted(p.name for p in env.work.glob("helm-values-tmp.yaml")))


def assert_cluster_contexts(fakes, cluster):
    """Every helm command names the cluster's kube context, and so does every
    kubectl of the readiness wait."""
    for argv in fakes.argvs("helm"):
        if argv[:1] != ["version"]:
            assert argv[argv.index("--kube-context") + 1] == f"k3d-{cluster}", argv
    calls = fakes.calls()
    first_install = next(i for i, c in enumerate(calls) if c["program"] == "helm" and c["argv"][:1] == ["upgrade"])
    waits = [c["argv"] for c in calls[first_install:] if c["program"] == "kubectl"]
    assert any("applications.argoproj.io" in a for a in waits), fakes.commands()
    for argv in waits:
        assert argv[argv.index("--context") + 1] == f"k3d-{cluster}", argv


def log_text(env):
    files = logs(env)
    assert len(files) == 1, files
    with open(files[0], encoding="utf-8") as f:
        return f.read()


def last_logged_run(env):
    """(command line, how it ended) of the last program the run log records."""
    records = re.findall(r"^\$ (.*)\n(.*) after ", log_text(env), flags=re.M)
    assert records, log_text(env)
    return records[-1]


def write_certificates(env):
    certs = env.root / "my-certs"
    certs.mkdir()
    (certs / "localhost.pem").write_text("-----BEGIN CERTIFICATE-----\n")
    (certs / "localhost-key.pem").write_text("-----BEGIN PRIVATE KEY-----\n")
    return certs


def set_files(argv):
    return [argv[i + 1] for i, a in enumerate(argv) if a == "--set-file"]


def expected_set_files(certs):
    return [f"deployment.{mode}.ingress.localhost.tls.{part}={certs}/{name}"
            for mode in ("oss", "saas") for part, name in (("cert", "localhost.pem"), ("key", "localhost-key.pem"))]


# ---- each deployment mode from helm-values.yaml ------------------------------

# (mode, helm-values.yaml, address cloned from, branch the values file names
#  for the mode, secrets that must never show, extra flags)
VALID = [
    ("oss-tenant", OSS_VALUES, OSS_TENANT_CHARTS, "main", [], []),
    # SaaS tenants use the OSS-tenant charts, so the OSS branch key.
    ("saas-tenant", SAAS_TENANT_VALUES, OSS_TENANT_CHARTS, "tenant-next",
     ["tenant-repo-token", "tenant-config-token", "tenant-ghcr-token"], []),
    # Verbose: every command line is traced, the clone's included.
    ("saas-shared", SAAS_SHARED_VALUES, SAAS_SHARED_CHARTS, "shared-next",
     ["shared-repo-token", "shared-ghcr-token"], ["--verbose"]),
]


@pytest.mark.parametrize("mode, values, address, branch, secrets, flags", VALID, ids=[c[0] for c in VALID])
def test_valid_values_install_the_mode_non_interactively(env, fakes, mode, values, address, branch, secrets, flags):
    prepare(env, fakes, values, address, branch)
    # ArgoCD has created no application yet when the wait first looks (so a
    # verbose wait estimates from the release's values), and Helm answers
    # with the values file it was given, tokens and all.
    fakes.rule("kubectl", 'applications.argoproj.io -o jsonpath={range .items[*]}{.metadata.name}{"\\n"}{end}',
               stdout="", times=1)
    fakes.rule("helm", "get values app-of-apps", stdout="USER-SUPPLIED VALUES:\n" + values)
    certs = write_certificates(env)

    status, out = run(env, "c", "install", "dev", "--deployment-mode", mode, "--non-interactive",
                      "--cert-dir", str(certs), *flags)

    assert status == 0, out
    assert f"Running in non-interactive mode with {mode} deployment" in out
    assert "All ArgoCD applications installed" in out
    installs = helm_installs(fakes)
    assert [a[2] for a in installs] == ["argo-cd", "app-of-apps"]
    assert set_files(installs[1]) == expected_set_files(certs)
    assert_cluster_contexts(fakes, "dev")
    # The clone address carries no credentials: the token goes to git
    # through its environment, and is shown nowhere.
    [clone] = clones(fakes)
    assert clone[clone.index("--branch") + 1] == branch
    assert clone[-2] == address
    if "--verbose" in flags:
        assert "$ helm get values app-of-apps" in log_text(env), "the values the tokens could hide in were never read"
    for where, shown in (("output", out), ("run log", log_text(env)), ("command lines", "\n".join(fakes.commands()))):
        for secret in secrets:
            assert secret not in shown, where
            assert base64.b64encode(f"x-access-token:{secret}".encode()).decode() not in shown, where
    assert leftovers(env) == []
    assert (env.work / "helm-values.yaml").read_text() == values


# (mode, helm-values.yaml, what the user is told)
INVALID = [
    # The mode's own switch is set from the flag, so for OSS only a file
    # that is no values mapping at all can be wrong.
    ("oss-tenant", "deployment: [unclosed\n", "failed to load helm-values.yaml"),
    ("saas-tenant", SAAS_TENANT_VALUES.replace("      password: tenant-config-token\n", ""),
     "configuration validation failed: SaaS config repository password must be configured in helm-values.yaml"),
    ("saas-shared", SAAS_SHARED_VALUES.replace("password: shared-ghcr-token", "password: '   '"),
     "configuration validation failed: GHCR registry credentials must be configured in helm-values.yaml"),
]


@pytest.mark.parametrize("mode, values, message", INVALID, ids=[c[0] for c in INVALID])
def test_invalid_values_stop_before_anything_is_installed(env, fakes, mode, values, message):
    prepare(env, fakes, values)

    result = env.run("chart", "install", "dev", "--deployment-mode", mode, "--non-interactive")

    assert result.returncode == 1, result.stdout + result.stderr
    assert "non-interactive configuration failed: " + message in result.stdout
    # Not even the cluster was looked at.
    assert fakes.argvs("k3d") == []
    assert helm_installs(fakes) == []
    assert clones(fakes) == []
    assert leftovers(env) == []
    assert (env.work / "helm-values.yaml").read_text() == values


# ---- the chart repository ----------------------------------------------------

def test_missing_branch_is_named_then_hinted_and_not_retried(env, fakes):
    prepare(env, fakes)

    result = env.run("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive",
                     "--github-branch", "release-9")

    assert result.returncode == 1, result.stdout + result.stderr
    lines = plain(result.stdout).splitlines()
    at = next(i for i, line in enumerate(lines) if "branch 'release-9' does not exist in repository" in line)
    assert lines[at + 1].strip().endswith(BRANCH_HINT), lines[at:]
    assert len(clones(fakes)) == 1
    assert [a[2] for a in helm_installs(fakes)] == ["argo-cd"]
    assert leftovers(env) == []


def test_a_failed_clone_is_retried_with_a_fresh_argocd_installation(env, fakes):
    prepare(env, fakes)
    fail_first_clone(fakes)

    status, out = run(env, "chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")

    assert status == 0, out
    assert len(clones(fakes)) == 2
    assert [a[2] for a in helm_installs(fakes)] == ["argo-cd", "argo-cd", "app-of-apps"]
    assert leftovers(env) == []


# What helm says decides nothing: words of a cancellation in its output are
# its failure, not the user's interruption.
HELM_FAILURES = ["quota exceeded", "interrupted", "context canceled"]


@pytest.mark.parametrize("said", HELM_FAILURES, ids=[s.replace(" ", "-") for s in HELM_FAILURES])
def test_a_failed_helm_installation_is_not_retried(env, fakes, said):
    prepare(env, fakes)
    fakes.fail("helm", "upgrade --install app-of-apps", stderr=f"Error: INSTALLATION FAILED: {said}\n")

    result = env.run("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")

    assert result.returncode == 1, result.stdout + result.stderr
    assert "❌ Operation failed" in result.stdout
    assert "Operation cancelled by user." not in result.stdout
    assert "failed to install app-of-apps" in result.stdout
    assert f"INSTALLATION FAILED: {said}" in result.stdout
    assert len(clones(fakes)) == 1
    assert [a[2] for a in helm_installs(fakes)] == ["argo-cd", "app-of-apps"]
    assert leftovers(env) == []


# ---- interruptions -----------------------------------------------------------

# phase -> (program that hangs, rule's match, the words its call contains,
#           what exists while it runs)
PHASES = {
    "cluster-list": ("k3d", "cluster list", ["cluster", "list"],
                     lambda env: list(env.work.glob("helm-values-tmp.yaml"))),
    "clone": ("git", "clone", ["clone"], lambda env: list(env.tmp.glob("nimbrel-chart-*"))),
    "helm": ("helm", "upgrade --install argo-cd", ["upgrade", "--install", "argo-cd"],
             lambda env: list(env.tmp.glob("argocd-values-*.yaml"))),
    "wait": ("kubectl", "get applications.argoproj.io", ["get", "applications.argoproj.io"],
             lambda env: list(env.work.glob("helm-values-tmp.yaml"))),
}
SIGNALS = [("ctrl-c", None), ("sigterm", signal.SIGTERM)]
INTERRUPTS = [(phase, how) for phase in PHASES for how in SIGNALS]


def wait_for_call(fakes, program, words, timeout):
    """The pid of the first call of `program` whose arguments hold `words` in order."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for call in fakes.calls(program):
            argv = call["argv"]
            if any(argv[i:i + len(words)] == words for i in range(len(argv))):
                return call["pid"]
        time.sleep(0.05)
    raise AssertionError(f"{program} {' '.join(words)} never ran: {fakes.commands()}")


@pytest.mark.parametrize("phase, how", INTERRUPTS, ids=[f"{p}-{h[0]}" for p, h in INTERRUPTS])
def test_interruption_ends_the_step_and_leaves_nothing(env, fakes, phase, how):
    program, match, words, in_use = PHASES[phase]
    prepare(env, fakes)
    fakes.rule(program, match, sleep=HANG)

    child = env.spawn("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")
    # The wait lists applications only after its initial delay.
    pid = wait_for_call(fakes, program, words, timeout=60 if phase == "wait" else 20)
    assert in_use(env), f"nothing of the {phase} step exists while it runs"
    if how[1] is None:
        child.send(CTRL_C)
    else:
        os.kill(child.pid, how[1])
    status, out = finish(child)

    assert status == 1, plain(out)
    assert "Operation cancelled by user." in plain(out)
    for call in fakes.calls():
        assert gone(call["pid"]), f"{call['program']} {' '.join(call['argv'])} is still running"
    assert leftovers(env) == []
    command, ending = last_logged_run(env)
    assert command.startswith(program + " ") and " ".join(words) in command, command
    assert ending.startswith("signal: "), ending
    if phase != "wait":
        assert "app-of-apps" not in [a[2] for a in helm_installs(fakes)]


def test_interruption_between_attempts_starts_no_other(env, fakes):
    prepare(env, fakes)
    fail_first_clone(fakes)

    child = env.spawn("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")
    wait_for_call(fakes, "git", ["clone"], timeout=20)
    time.sleep(1)  # into the ten seconds before the next attempt
    os.kill(child.pid, signal.SIGTERM)
    # Well before that next attempt would begin: the wait itself is cut short.
    status, out = finish(child, timeout=6)

    assert status == 1
    assert "Operation cancelled by user." in plain(out)
    assert len(clones(fakes)) == 1
    assert [a[2] for a in helm_installs(fakes)] == ["argo-cd"]
    assert leftovers(env) == []


# ---- interactive runs ----------------------------------------------------------

def answer(child, prompt, keys, timeout=15):
    child.expect_exact(prompt, timeout=timeout)
    child.send(keys)


def test_interactive_run_through_the_wizard_installs_with_fresh_certificates(env, fakes):
    fakes.add_cluster("alpha")
    fakes.add_cluster("dev")
    serve_charts(env)
    caroot = env.root / "caroot"
    child = env.spawn("chart", "install", env={"CAROOT": str(caroot)})
    answer(child, "Deployment Mode", ENTER)  # OSS tenant
    answer(child, "Configuration Mode", ENTER)  # the defaults
    answer(child, "Select cluster for chart installation", DOWN + ENTER)
    answer(child, "Are you sure you want to install Nimbrel chart on 'dev'? It could take up to 30 minutes", "y")
    child.expect_exact("Certificates refreshed", timeout=60)
    child.expect_exact("All ArgoCD applications installed", timeout=120)
    status, _ = finish(child)

    assert status == 0
    installs = helm_installs(fakes)
    assert [a[2] for a in installs] == ["argo-cd", "app-of-apps"]
    certs = env.home / ".config" / "nimbrel" / "certs"
    assert (certs / "localhost.pem").is_file() and (certs / "localhost-key.pem").is_file()
    assert set_files(installs[1]) == expected_set_files(certs)
    assert (caroot / "rootCA.pem").is_file()
    assert_cluster_contexts(fakes, "dev")
    assert leftovers(env) == []


# (how the question is answered, what the run says last, in order: a "no"
#  ends through the error report; Ctrl+C in a confirmation ends the run at
#  once without a word)
DECLINED = ["Installation cancelled.", "❌ Operation failed", "Error: installation cancelled by user"]
REFUSALS = [("enter", ENTER, DECLINED), ("n", "n", DECLINED), ("ctrl-c", CTRL_C, None)]


@pytest.mark.parametrize("keys, said", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_refused_confirmation_installs_nothing(env, fakes, keys, said):
    fakes.add_cluster("dev")
    child = env.spawn("chart", "install", "dev", "--deployment-mode", "oss-tenant")
    child.logfile_read = io.StringIO()
    child.expect_exact("Deployment mode pre-selected: oss-tenant")
    answer(child, "Configuration Mode", ENTER)
    answer(child, "[y/N]: ", keys)
    status, out = finish(child)

    assert status == 1
    if said is None:
        assert "cancelled" not in plain(out)
    else:
        text = plain(out)
        places = [text.find(line) for line in said]
        assert -1 not in places and places == sorted(places), text
    assert "Deployment Mode" not in child.logfile_read.getvalue()
    assert helm_installs(fakes) == []
    assert leftovers(env) == []


@pytest.mark.parametrize("how", [signal.SIGTERM, signal.SIGHUP], ids=["sigterm", "sighup"])
def test_signal_in_a_wizard_prompt_ends_the_run(env, fakes, how):
    fakes.add_cluster("dev")
    child = env.spawn("chart", "install", "dev")
    child.expect_exact("Deployment Mode")
    time.sleep(0.3)
    os.kill(child.pid, how)
    status, out = finish(child)

    assert status == 1, plain(out)
    assert helm_installs(fakes) == []
    assert leftovers(env) == []


def test_interruption_in_the_certificate_refresh_ends_mkcert(env, fakes):
    prepare(env, fakes)
    pids = env.root / "mkcert.pids"
    (env.bin / "mkcert").write_text(f"#!/bin/sh\necho $$ >> {pids}\nexec sleep {HANG}\n")
    (env.bin / "mkcert").chmod(0o755)
    child = env.spawn("chart", "install", "dev", "--deployment-mode", "oss-tenant")
    answer(child, "Configuration Mode", ENTER)
    answer(child, "[y/N]: ", "y")
    child.expect_exact("Refreshing certificates...")
    deadline = time.monotonic() + 10
    while not pids.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    os.kill(child.pid, signal.SIGTERM)
    status, out = finish(child)

    assert status == 1, plain(out)
    assert "Operation cancelled by user." in plain(out)
    assert all(gone(int(pid)) for pid in pids.read_text().split())
    assert helm_installs(fakes) == []
    assert leftovers(env) == []


# ---- bootstrap -------------------------------------------------------------------

def test_bootstrap_installs_on_an_existing_cluster_without_creating_it(env, fakes):
    prepare(env, fakes, SAAS_TENANT_VALUES, branch="tenant-next")

    status, out = run(env, "bootstrap", "dev", "--deployment-mode", "saas-tenant", "--non-interactive")

    assert status == 0, out
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]
    assert fakes.cluster_names() == ["dev"]
    assert [a[2] for a in helm_installs(fakes)] == ["argo-cd", "app-of-apps"]
    assert_cluster_contexts(fakes, "dev")
    for secret in ("tenant-repo-token", "tenant-config-token", "tenant-ghcr-token"):
        assert secret not in out + log_text(env)
    assert leftovers(env) == []


def test_bootstrap_interrupted_in_the_installation_reports_a_cancellation(env, fakes):
    prepare(env, fakes)
    fakes.rule("helm", "upgrade --install argo-cd", sleep=HANG)

    child = env.spawn("bootstrap", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")
    pid = wait_for_call(fakes, "helm", ["upgrade", "--install", "argo-cd"], timeout=20)
    os.kill(child.pid, signal.SIGTERM)
    status, out = finish(child)

    assert status == 1, plain(out)
    assert "Operation cancelled by user." in plain(out)
    # Wrapped as "failed to install charts", it is still the user's doing.
    assert "Operation failed" not in plain(out)
    assert gone(pid)
    assert leftovers(env) == []
