"""The SaaS-shared repository token never shows: not on git's command line
(where every local user can read it), not in the output, verbose or quiet,
not in the run log and not in any file the run leaves, whatever characters
it holds and whatever the programs echo of it."""

import os

import pytest

from chart_repo import serve_charts
from test_chart_flows import SAAS_SHARED_CHARTS, clones, leftovers, record_git
from test_signals import logs

# Every character that is special in an address, and a space.
TOKEN = "tk/1#2?3@4:5%2F6 7-end"
VALUES = f"""\
deployment:
  saas:
    repository:
      password: '{TOKEN}'
      branch: main
registry:
  ghcr:
    username: octo
    password: ghcr-token
"""
INSTALL = ("chart", "install", "dev", "--deployment-mode", "saas-shared", "--non-interactive")


def prepare(env, fakes):
    fakes.add_cluster("dev")
    serve_charts(env, address=SAAS_SHARED_CHARTS)
    record_git(env)
    (env.work / "helm-values.yaml").write_text(VALUES)


def assert_token_hidden(env, fakes, *shown):
    """Neither the token nor a piece of it cut at an address character shows
    in `shown`, the run log, the argument lists the programs got, or a file
    the run left (the user's own values file aside)."""
    texts = {"output": "\n".join(shown), "command lines": "\n".join(fakes.commands())}
    for path in logs(env):
        texts[path] = open(path, encoding="utf-8").read()
    for top in (env.tmp, env.work, env.home):
        for folder, _, files in os.walk(top):
            for name in files:
                path = os.path.join(folder, name)
                if path != str(env.work / "helm-values.yaml") and path not in texts:
                    texts[path] = open(path, encoding="utf-8", errors="replace").read()
    for where, text in texts.items():
        for piece in (TOKEN, "tk/1", "2?3@4", "6 7-end"):
            assert piece not in text, where


@pytest.mark.parametrize("verbose", [False, True], ids=["quiet", "verbose"])
def test_token_stays_hidden_when_git_and_helm_echo_it(env, fakes, verbose):
    prepare(env, fakes)
    echo = f"'https://x-access-token:{TOKEN}@github.com/nimbrel-platform/nimbrel-saas-shared-charts.git/'"
    if verbose:
        # The first clone fails, echoing the address with the token (the
        # verbose trace shows git's words); the retry clones for real.
        fakes.rule("git", "clone", exit=128, times=1, stderr=f"fatal: unable to access {echo}: {TOKEN}\n")
    # Helm has the values file and says what is in it.
    fakes.rule("helm", "upgrade --install app-of-apps", exit=1, stderr=f"Error: bad value {TOKEN}\n")

    result = env.run(*INSTALL, *(["--verbose"] if verbose else []))

    out = result.stdout + result.stderr
    assert result.returncode == 1, out
    assert "failed to install app-of-apps" in out
    assert "Helm output: Error: bad value ***" in out
    if verbose:
        assert "Stderr: fatal: unable to access 'https://***@github.com/" in out
    # The clone's address carries nothing but the address.
    assert [c[-2] for c in clones(fakes)] == [SAAS_SHARED_CHARTS] * (2 if verbose else 1)
    assert_token_hidden(env, fakes, out)
    assert leftovers(env) == []


def test_dry_run_shows_and_logs_no_token(env, fakes):
    prepare(env, fakes)

    result = env.run(*INSTALL, "--dry-run", "--verbose")

    out = result.stdout + result.stderr
    assert result.returncode == 0, out
    assert "Would run: git clone " in out
    assert_token_hidden(env, fakes, out)
    assert leftovers(env) == []


def test_a_password_typed_into_the_repository_address_stays_out_of_the_log(env, fakes):
    # Typed unencoded, the password holds "/" and "@": a parser that ends the
    # address's authority at the first "/" would show what follows it.
    password = "s3cr/et@9x"
    address = f"https://octo:{password}@git.example.invalid/org/charts.git"
    prepare(env, fakes)
    # The first program's failure ends the run, echoing the address.
    fakes.fail("k3d", "cluster list", stderr=f"cannot reach {address}\n")
    result = env.run("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive",
                     "--github-repo", address)
    assert result.returncode == 1
    files = logs(env)
    assert len(files) == 1
    with open(files[0], encoding="utf-8") as f:
        text = f.read()
    assert text.startswith("# nimbrel chart install dev "), text[:200]
    assert "--github-repo https://***@git.example.invalid/org/charts.git\n" in text.splitlines(keepends=True)[0]
    for where, shown in (("log", text), ("output", result.stdout + result.stderr)):
        for piece in (password, "s3cr", "et@9x", "9x@git"):
            assert piece not in shown, where
