"""`nimbrel dev` end to end: the intercept by name against fakes of
telepresence and kubectl (real bash and jq read Telepresence's namespace),
Ctrl+C and its cleanup; the Skaffold loop with --skip-bootstrap on a
discovery tree and a fake skaffold, and its retries."""

import time

from conftest import finish
from test_cluster import CTRL_C, DOWN, fakes, plain  # noqa: F401  (fakes is a fixture)


def wait_for_call(fakes, program, first_arg, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(a[:1] == [first_arg] for a in fakes.argvs(program)):
            return
        time.sleep(0.1)
    raise AssertionError(f"{program} {first_arg} never ran: {fakes.commands()}")


# ---- intercept -----------------------------------------------------------

def test_intercept_by_name_holds_until_ctrl_c_then_cleans_up(env, fakes):
    fakes.add_cluster("dev1", namespaces=["team-a"])
    child = env.spawn("dev", "intercept", "api", "--namespace", "team-a", "--port", "9090", "--header", "x-dev=me")
    child.expect("Press Ctrl\\+C to stop")
    wait_for_call(fakes, "telepresence", "intercept")
    child.send(CTRL_C)
    status, output = finish(child)
    # Ctrl+C is how an intercept ends: undone, then success.
    assert status == 0, plain(output)
    tp = [" ".join(a) for a in fakes.argvs("telepresence") if a[:1] != ["version"]]
    start = tp.index("intercept api --port 9090:9090 --mount=false --http-header x-dev=me")
    # Before: the namespace switch; after the interrupt: leave, quit, then
    # back to the namespace Telepresence was connected to.
    assert tp[start - 2:start] == ["quit", "connect --namespace team-a"]
    assert tp[start + 1:] == ["leave api", "quit", "connect --namespace default"]
    # The context check ran before anything was changed.
    assert fakes.argvs("kubectl")[0] == ["config", "current-context"]


def test_intercept_dry_run_still_checks_the_kubectl_context(env, fakes):
    fakes.add_cluster("dev1")
    fakes.set_current_context("")
    result = env.run("dev", "intercept", "api", "--dry-run")
    assert result.returncode == 1
    assert ["config", "current-context"] in fakes.argvs("kubectl")
    assert not any(a[:1] == ["intercept"] for a in fakes.argvs("telepresence"))


def test_intercept_without_clusters_ends_with_status_one(env, fakes):
    result = env.run("dev", "intercept", "api")
    assert result.returncode == 1
    assert fakes.argvs("telepresence") == []


# ---- skaffold ------------------------------------------------------------

def skaffold_tree(env):
    """A configuration straight in the working directory and one of a
    sibling service."""
    (env.work / "skaffold.yaml").write_text("apiVersion: skaffold/v4beta6\nkind: Config\n")
    sibling = env.root / "billing"
    sibling.mkdir()
    (sibling / "skaffold.yaml").write_text("apiVersion: skaffold/v4beta6\nkind: Config\n")


def dev_runs(fakes):
    return [c for c in fakes.calls("skaffold") if c["argv"][:1] == ["dev"]]


def test_skaffold_skip_bootstrap_runs_in_the_chosen_service_directory(env, fakes):
    fakes.add_cluster("dev1")
    skaffold_tree(env)
    child = env.spawn("dev", "skaffold", "dev1", "--skip-bootstrap", "--namespace", "team-a")
    # The working directory's own configuration is offered under its name.
    child.expect("Which service would you like to use")
    child.expect("billing")
    child.expect("work")
    child.send(DOWN)
    child.send("\r")
    status, output = finish(child)
    text = plain(output)
    assert status == 0, text
    assert "Skipping chart install for cluster 'dev1' (--skip-bootstrap flag provided)" in text
    assert "Skaffold development session completed" in text
    runs = dev_runs(fakes)
    assert len(runs) == 1
    assert runs[0]["argv"] == ["dev", "--cache-artifacts=false", "-n", "team-a", "--kube-context", "k3d-dev1"]
    assert runs[0]["cwd"] == str(env.work)
    assert not (env.work / "helm-values.yaml").exists()


def test_skaffold_failing_three_times_ends_with_status_one(env, fakes):
    fakes.add_cluster("dev1")
    (env.work / "skaffold.yaml").write_text("apiVersion: skaffold/v4beta6\nkind: Config\n")
    fakes.rule("skaffold", "dev", exit=1, stderr="build failed\n")
    child = env.spawn("dev", "skaffold", "dev1", "--skip-bootstrap", "--namespace", "team-a")
    child.timeout = 30  # two retry pauses of 3 seconds
    child.expect("Which service would you like to use")
    child.expect("work")
    child.send("\r")
    status, output = finish(child)
    text = plain(output)
    assert status == 1, text
    assert len(dev_runs(fakes)) == 3
    assert "Skaffold attempt 2/3 (retrying after error)..." in text
    assert "Skaffold failed after 3 attempts: exit status 1" in text
    assert "session completed" not in text
