"""Temporary files of the chart installation: one installation at a time
owns a working directory's temporary values file, and a TMPDIR that does not
exist is made privately, and the user is told."""

import os
import stat
import time

from test_chart_flows import finish, leftovers, prepare
from test_signals import wait_for_call

INSTALL = ("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")
BUSY = "another nimbrel installation is running in this directory"


def test_second_installation_in_the_directory_waits_then_gives_up(env, fakes):
    prepare(env, fakes)
    # The first installation is held in its ArgoCD install, its values file
    # written, while the second one starts.
    fakes.rule("helm", "upgrade --install argo-cd", sleep=8)
    first = env.spawn(*INSTALL)
    first.timeout = 60
    wait_for_call(fakes, "helm", ["upgrade", "--install", "argo-cd"])
    values = (env.work / "helm-values-tmp.yaml").read_text()

    started = time.monotonic()
    second = env.run(*INSTALL)
    waited = time.monotonic() - started

    assert second.returncode == 1, second.stdout + second.stderr
    assert BUSY in second.stdout + second.stderr
    assert waited >= 2.5
    # The first run's file is as it wrote it, and the first run goes on.
    assert (env.work / "helm-values-tmp.yaml").read_text() == values
    status, out = finish(first)
    assert status == 0, out
    assert "All ArgoCD applications installed" in out
    assert [a[2] for a in fakes.argvs("helm") if a[:2] == ["upgrade", "--install"]] == ["argo-cd", "app-of-apps"]
    # The lock goes with the run that held it.
    assert leftovers(env) == []
    assert not (env.work / ".helm-values.lock").exists()


def test_missing_temporary_directory_is_made_privately_and_said(env, fakes):
    prepare(env, fakes)
    missing = env.root / "gone" / "tmp"

    result = env.run(*INSTALL, env={"TMPDIR": str(missing)})

    assert result.returncode == 0, result.stdout + result.stderr
    assert f"Warning: the temporary directory {missing} did not exist: created it (mode 0700)" in result.stderr
    assert stat.S_IMODE(os.stat(missing).st_mode) == 0o700
    # The installation's own files were made there, and removed again.
    assert any(str(missing) in " ".join(a) for a in fakes.argvs("helm")), fakes.commands()
    assert os.listdir(missing) == ["nimbrel-deployment-logs"]
