"""The Debian package of the release build (NIMBREL_PACKAGE, made by the test
script's package phase with `cpack -G DEB`): its fields, and its contents
unpacked with `dpkg-deb -x` into a temporary root, where the program runs,
each shell finds its completion where Debian's packages put theirs, and the
manual page renders. Not a ctest entry: it needs the release build."""

import os
import re
import shutil
import subprocess

import pytest

PACKAGE = os.environ.get("NIMBREL_PACKAGE", "")


@pytest.fixture(scope="module")
def package():
    if not PACKAGE or not os.path.isfile(PACKAGE):
        pytest.fail(f"NIMBREL_PACKAGE is not a file ({PACKAGE!r}): run through scripts/test.sh")
    return PACKAGE


@pytest.fixture(scope="module")
def root(package, tmp_path_factory):
    folder = tmp_path_factory.mktemp("root")
    subprocess.run(["dpkg-deb", "-x", package, str(folder)], check=True, capture_output=True)
    return folder


def field(package, name):
    return subprocess.run(["dpkg-deb", "-f", package, name], check=True, capture_output=True,
                          text=True).stdout.strip()


def run(args, env, **kwargs):
    return subprocess.run(args, env=env.vars, cwd=str(env.work), capture_output=True, text=True, timeout=60, **kwargs)


def test_the_file_name_and_fields(package):
    version = field(package, "Version")
    assert os.path.basename(package) == f"nimbrel_{version}_amd64.deb"
    assert field(package, "Package") == "nimbrel"
    assert field(package, "Architecture") == "amd64"
    assert re.fullmatch(r".+ <[^@>]+@[^>]+>", field(package, "Maintainer"))
    description = field(package, "Description").splitlines()
    assert len(description) > 1, "a synopsis and a long description"
    suggests = [alternative.strip() for part in field(package, "Suggests").split(",") for alternative in part.split("|")]
    for program in ("k3d", "kubectl", "helm", "git", "docker.io"):
        assert program in suggests, program
    assert field(package, "Depends") == "", "the program carries its libraries"


def test_everything_lands_where_debian_puts_it(root):
    for path in ("usr/bin/nimbrel", "usr/share/bash-completion/completions/nimbrel",
                 "usr/share/zsh/vendor-completions/_nimbrel", "usr/share/fish/vendor_completions.d/nimbrel.fish",
                 "usr/share/man/man1/nimbrel.1.gz", "usr/share/doc/nimbrel/copyright",
                 "usr/share/doc/nimbrel/changelog.gz"):
        assert (root / path).is_file(), path
    assert os.access(root / "usr/bin/nimbrel", os.X_OK)


def test_the_packaged_program_runs(env, root):
    result = run([str(root / "usr/bin/nimbrel"), "--version"], env)
    assert result.returncode == 0, result.stderr
    assert " built on " in result.stdout


def test_bash_completes_from_the_package(env, root):
    env.vars["PATH"] = f"{root / 'usr/bin'}{os.pathsep}{env.vars['PATH']}"
    script = root / "usr/share/bash-completion/completions/nimbrel"
    result = run(["bash", "--norc", "--noprofile", "-c",
                  f"source '{script}' && COMP_WORDS=(nimbrel supp) COMP_CWORD=1 "
                  "COMP_LINE='nimbrel supp' COMP_POINT=12 && __nimbrel_complete nimbrel supp nimbrel "
                  "&& printf '%s\\n' \"${COMPREPLY[@]}\""], env)
    assert result.returncode == 0, result.stderr
    assert "support-bundle" in result.stdout.split("\n")


@pytest.mark.skipif(shutil.which("zsh") is None, reason="zsh is not installed")
def test_zsh_finds_the_completion_in_its_vendor_directory(env, root):
    folder = root / "usr/share/zsh/vendor-completions"
    result = run([shutil.which("zsh"), "-f", "-c", f"fpath=('{folder}' $fpath); autoload -Uz compinit; compinit -u -D; "
                  "print -r -- ${_comps[nimbrel]}"], env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "_nimbrel"


@pytest.mark.skipif(shutil.which("fish") is None, reason="fish is not installed")
def test_fish_completes_from_the_package(env, root):
    env.vars["PATH"] = f"{root / 'usr/bin'}{os.pathsep}{env.vars['PATH']}{os.pathsep}/usr/bin:/bin"
    env.vars["XDG_DATA_DIRS"] = str(root / "usr/share")
    result = run(["fish", "-c", "complete -C 'nimbrel supp'"], env)
    assert result.returncode == 0, result.stderr
    assert any(line.split("\t")[0] == "support-bundle" for line in result.stdout.splitlines()), result.stdout


def test_the_manual_page_renders_without_warnings(env, root):
    env.vars.update({"MANWIDTH": "80", "PATH": f"{env.vars['PATH']}{os.pathsep}/usr/bin:/bin"})
    result = run(["man", "--warnings", "-l", str(root / "usr/share/man/man1/nimbrel.1.gz")], env)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert "support-bundle" in result.stdout.replace("\u2010", "-")
