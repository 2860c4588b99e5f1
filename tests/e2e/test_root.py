"""The root command: help, version, unknown input, the banner rules, the log
directory and shell completion, run as a user would."""

import os
import re
import subprocess
import time

import pexpect
import pytest

from conftest import finish

LONG_FIRST_LINE = "Nimbrel CLI - Interactive Kubernetes Platform Bootstrapper"
FANCY_TITLE = "Nimbrel Platform Bootstrapper"
PLAIN_TOP = "┏" + "━" * 24 + "┫ Nimbrel Platform Bootstrapper ┣" + "━" * 25 + "┓"


def test_no_arguments_prints_banner_long_text_and_usage(env):
    status, out = finish(env.spawn())
    assert status == 0
    assert FANCY_TITLE in out
    assert LONG_FIRST_LINE in out
    assert "Usage:\n  nimbrel [flags]\n  nimbrel [command]" in out.replace("\r\n", "\n")
    assert 'Use "nimbrel [command] --help" for more information about a command.' in out


SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(nimbrel VERSION ([0-9.]+)", cmake.read()).group(1)


def built_from_git():
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=SOURCE_DIR, capture_output=True, text=True)
    return top.returncode == 0 and os.path.realpath(top.stdout.strip()) == os.path.realpath(SOURCE_DIR)


def test_version_is_the_only_output(env):
    result = env.run("--version")
    assert result.returncode == 0
    assert result.stderr == ""
    if not built_from_git():
        assert result.stdout == "dev (none) built on unknown\n"
        return
    # The project version (or the nearest release tag), the commit and the
    # commit's date, stamped at build time.
    match = re.fullmatch(r"(\S+) \(([0-9a-f]{12})(-dirty)?\) built on (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\n",
                         result.stdout)
    assert match, result.stdout
    tag = subprocess.run(["git", "describe", "--tags", "--match", "v[0-9]*"], cwd=SOURCE_DIR,
                         capture_output=True, text=True)
    expected_version = tag.stdout.strip()[1:] if tag.returncode == 0 else project_version()
    assert match.group(1) == expected_version, result.stdout
    commit = subprocess.run(["git", "cat-file", "-e", match.group(2) + "^{commit}"], cwd=SOURCE_DIR)
    assert commit.returncode == 0, result.stdout


def test_short_v_is_verbose_not_version(env):
    result = env.run("-v")
    assert result.returncode == 0
    assert "built on" not in result.stdout
    assert LONG_FIRST_LINE in result.stdout


@pytest.mark.parametrize("args, message", [
    (["bogus"], 'Error: unknown command "bogus" for "nimbrel"\n'),
    (["clustr"], 'Error: unknown command "clustr" for "nimbrel"\n\nDid you mean this?\n\tcluster\n\n'),
    (["--bogus"], "Error: unknown flag: --bogus\n"),
    (["-x"], "Error: unknown shorthand flag: 'x' in -x\n"),
])
def test_unknown_input_fails_with_the_conventional_text(env, args, message):
    result = env.run(*args)
    assert result.returncode == 1
    assert result.stderr == message
    assert "Usage:" not in result.stdout


@pytest.mark.parametrize("variable,value", [
    ("NIMBREL_TEST_WAIT_TIMINGS", "soon"), ("NIMBREL_TEST_WAIT_TIMINGS", "1s,"),
    ("NIMBREL_TEST_WAIT_TIMINGS", "-1s"), ("NIMBREL_TEST_WAIT_TIMINGS", "1s,2"),
    # A time limit of zero would be none at all.
    ("NIMBREL_TEST_TIME_LIMITS", "0s"), ("NIMBREL_TEST_TIME_LIMITS", "1s,0s"), ("NIMBREL_TEST_TIME_LIMITS", "soon"),
])
def test_unreadable_test_seams_stop_the_run(env, variable, value):
    result = env.run("--version", env={variable: value})
    assert result.returncode == 1
    assert result.stderr.startswith(f"Error: invalid {variable}")
    assert result.stdout == ""


def test_help_command_and_flag_agree(env):
    by_command = env.run("help")
    by_flag = env.run("--help")
    assert by_command.returncode == by_flag.returncode == 0
    assert by_command.stdout == by_flag.stdout
    assert by_flag.stdout.startswith(LONG_FIRST_LINE)
    assert "Global Flags:" not in by_flag.stdout
    assert "  -v, --verbose   Enable verbose output" in by_flag.stdout


@pytest.mark.parametrize("variables, fancy", [
    ({"NIMBREL_FANCY_LOGO": "true"}, True),
    ({"NIMBREL_FANCY_LOGO": "false"}, False),
    ({"NIMBREL_FANCY_LOGO": "TRUE"}, True),   # falls back to the terminal tests
    ({"NO_COLOR": "1"}, False),
    ({"TERM": "dumb"}, False),
    ({}, True),
])
def test_banner_form_in_a_terminal(env, variables, fancy):
    status, out = finish(env.spawn(env=variables))
    assert status == 0
    assert (PLAIN_TOP in out) != fancy
    assert FANCY_TITLE in out


def test_banner_without_term_is_plain(env):
    variables = dict(env.vars)
    del variables["TERM"]
    child = pexpect.spawn(os.environ["NIMBREL_BIN"], [], env=variables, encoding="utf-8", timeout=15)
    status, out = finish(child)
    assert status == 0
    assert PLAIN_TOP in out


def test_banner_when_piped(env):
    plain = env.run()
    assert PLAIN_TOP in plain.stdout
    assert "\x1b[" not in plain.stdout  # a pipe never gets escape codes
    frame = plain.stdout.splitlines()[:10]  # top, rule, six art lines, rule, bottom
    assert frame[0] == PLAIN_TOP and frame[-1].startswith("┗")
    assert {len(line) for line in frame} == {84}
    forced = env.run(env={"NIMBREL_FANCY_LOGO": "true"})
    assert PLAIN_TOP not in forced.stdout
    assert "┌" in forced.stdout and FANCY_TITLE in forced.stdout
    assert "\x1b[" not in forced.stdout


def test_log_directory_is_created(env):
    assert env.run("--version").returncode == 0
    assert (env.tmp / "nimbrel-deployment-logs").is_dir()


def test_uncreatable_log_directory_warns_and_carries_on(env):
    blocker = env.root / "blocker"
    blocker.write_text("")
    result = env.run("--version", env={"TMPDIR": str(blocker)})
    assert result.returncode == 0
    assert result.stdout == env.run("--version").stdout  # the version line, untouched
    assert result.stderr == (
        "Warning: initialization failed: system initialization failed: failed to setup log directory "
        f"{blocker}/nimbrel-deployment-logs: mkdir {blocker}: not a directory\n")


def bash_complete(env, line):
    """Completes `line` in a real interactive bash with nimbrel's script loaded."""
    script = env.run("completion", "bash").stdout
    rc = env.root / "bashrc"
    rc.write_text(f"PS1='$ '\nexport PATH={os.path.dirname(os.environ['NIMBREL_BIN'])}:$PATH\n"
                  f"bind 'set show-all-if-ambiguous on'\nbind 'set enable-bracketed-paste off'\n{script}\n"
                  "echo ready\n")
    os.symlink(os.environ["NIMBREL_BIN"], env.bin / "nimbrel")
    child = env.spawn("--rcfile", str(rc), "-i", binary="/bin/bash")
    child.expect_exact("ready")
    child.expect_exact("$ ")
    time.sleep(0.2)  # let readline settle before typing
    child.send(line)
    time.sleep(0.1)
    child.send("\t")
    return child


def test_bash_completes_a_command(env):
    child = bash_complete(env, "nimbrel clu")
    child.expect_exact("nimbrel cluster ")
    child.terminate(force=True)


def test_bash_completes_a_flag(env):
    child = bash_complete(env, "nimbrel --verb")
    child.expect_exact("nimbrel --verbose ")
    child.terminate(force=True)
