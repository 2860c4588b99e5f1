"""`cmake --install` into a temporary prefix: the installed program runs, its
completion scripts load in bash and fish where those shells look for them,
and the manual page renders without a warning."""

import os
import shutil
import subprocess

import pytest

BUILD_DIR = os.environ.get("NIMBREL_BUILD_DIR", "")


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    if not BUILD_DIR:
        pytest.fail("NIMBREL_BUILD_DIR is not set: run through ctest")
    root = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", str(root)], check=True, capture_output=True, text=True)
    return root


def run(args, env, **kwargs):
    return subprocess.run(args, env=env.vars, cwd=str(env.work), capture_output=True, text=True, timeout=60, **kwargs)


def test_everything_lands_in_its_conventional_place(prefix):
    for path in ("bin/nimbrel", "share/bash-completion/completions/nimbrel", "share/zsh/site-functions/_nimbrel",
                 "share/fish/vendor_completions.d/nimbrel.fish", "share/man/man1/nimbrel.1"):
        assert (prefix / path).is_file(), path


def test_the_installed_program_runs(env, prefix):
    result = run([str(prefix / "bin/nimbrel"), "--version"], env)
    assert result.returncode == 0, result.stderr
    assert " built on " in result.stdout


def test_bash_loads_the_completion(env, prefix):
    env.vars["PATH"] = f"{prefix / 'bin'}{os.pathsep}{env.vars['PATH']}"
    script = prefix / "share/bash-completion/completions/nimbrel"
    result = run(["bash", "--norc", "--noprofile", "-c",
                  f"source '{script}' && complete -p nimbrel && COMP_WORDS=(nimbrel clu) COMP_CWORD=1 "
                  "COMP_LINE='nimbrel clu' COMP_POINT=11 && __nimbrel_complete nimbrel clu nimbrel "
                  "&& printf '%s\\n' \"${COMPREPLY[@]}\""], env)
    assert result.returncode == 0, result.stderr
    assert "cluster" in result.stdout.split("\n")


@pytest.mark.skipif(shutil.which("fish") is None, reason="fish is not installed")
def test_fish_loads_the_completion_from_its_vendor_directory(env, prefix):
    env.vars["PATH"] = f"{prefix / 'bin'}{os.pathsep}{env.vars['PATH']}{os.pathsep}/usr/bin:/bin"
    # fish finds vendor completions through XDG_DATA_DIRS, as for a package.
    env.vars["XDG_DATA_DIRS"] = str(prefix / "share")
    result = run(["fish", "-c", "complete -C 'nimbrel clu'"], env)
    assert result.returncode == 0, result.stderr
    assert any(line.split("\t")[0] == "cluster" for line in result.stdout.splitlines()), result.stdout


def test_the_manual_page_renders_without_warnings(env, prefix):
    page = prefix / "share/man/man1/nimbrel.1"
    env.vars.update({"MANWIDTH": "80", "PATH": f"{env.vars['PATH']}{os.pathsep}/usr/bin:/bin"})
    result = run(["man", "--warnings", "-l", str(page)], env)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    for words in ("cluster create", "bootstrap", "--non-interactive", "completion"):
        assert words in result.stdout.replace("\u2010", "-"), words
