"""The real terminal prompts, driven key by key in a pseudo-terminal through
the test-only prompt_driver tool."""

import os
import re
import signal
import time

import pytest

from conftest import finish

UP, DOWN, RIGHT, LEFT = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"
CTRL_C, CTRL_D = "\x03", "\x04"
RESTORED = "tty: echo=on icanon=on isig=on"
ITEMS = [f"item{i}" for i in range(8)]


def driver(env, *args, **kwargs):
    return env.spawn(*args, binary=env.tool("prompt_driver"), **kwargs)


def plain(text):
    """The output without escape sequences."""
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)


def in_shell(env, command):
    """Runs `command` from a non-interactive shell in the pseudo-terminal, then
    prints its exit status and the terminal modes it left. (An interactive
    shell would repair the terminal itself and hide a fault.)"""
    script = (f"{command}; echo \"[status=$?]\"; "
              "echo STTY-BEGIN; /usr/bin/stty -a | tr -s ' ;\\n' '  '; echo; echo STTY-END")
    return env.spawn("-c", script, binary="/bin/bash")


def assert_ended_with(child, status):
    """Checks the exit status and that echo, line editing and signals are back on."""
    child.expect(r"\[status=(\d+)\]")
    before = child.before
    assert int(child.match.group(1)) == status
    child.expect(r"STTY-BEGIN\r\n(.*)\r\nSTTY-END")
    modes = child.match.group(1).split()
    for flag in ("echo", "icanon", "isig", "icrnl"):
        assert flag in modes and f"-{flag}" not in modes, modes
    finish(child)
    return before


# ---- yes/no confirmation -------------------------------------------------

@pytest.mark.parametrize(
    "default, keys, suffix, echo, answer",
    [
        ("yes", "\r", "[Y/n]: ", "Yes", "yes"),
        ("no", "\r", "[y/N]: ", "No", "no"),
        ("no", "y", "[y/N]: ", "Yes", "yes"),
        ("yes", "N", "[Y/n]: ", "No", "no"),
        ("yes", "xq n", "[Y/n]: ", "No", "no"),  # other keys are ignored
    ],
)
def test_confirm(env, default, keys, suffix, echo, answer):
    child = driver(env, "confirm", "Proceed?", default)
    child.expect_exact("Proceed? " + suffix)
    child.send(keys)
    status, out = finish(child)
    assert status == 0
    assert f"{echo}\r\nanswer: {answer}\r\n{RESTORED}" in plain(out)


def test_confirm_answer_is_coloured(env):
    child = driver(env, "confirm", "Proceed?", "no")
    child.expect_exact("[y/N]: ")
    child.send("y")
    child.expect_exact("\x1b[32mYes\x1b[0m")
    assert finish(child)[0] == 0


def test_confirm_ctrl_c_exits_1_silently_and_restores_the_terminal(env):
    child = in_shell(env, f"{env.tool('prompt_driver')} confirm Proceed? yes")
    child.expect_exact("Proceed? [Y/n]: ")
    child.send(CTRL_C)
    # The line is ended, so the shell's prompt starts on a new one; nothing
    # else is printed after the prompt.
    assert plain(assert_ended_with(child, 1)) == "\r\n"


# ---- text input ------------------------------------------------------------

@pytest.mark.parametrize(
    "args, keys, value",
    [
        (["dev"], "\r", "dev"),  # Enter takes the default
        (["dev"], "prod\r", "prod"),  # the first key replaces it
        (["dev"], "\x7f\r", "de"),  # backspace edits the default
        ([], "abc\x7f\x7fz\r", "az"),
        ([], "\r", ""),
        ([], "héllo\x7f\r", "héll"),
    ],
)
def test_input(env, args, keys, value):
    child = driver(env, "input", "Name", *args)
    child.expect_exact("Name: ")
    child.send(keys)
    status, out = finish(child)
    assert status == 0
    assert f"value: [{value}]\r\n{RESTORED}" in plain(out)


def test_input_shows_the_default(env):
    child = driver(env, "input", "Cluster name", "nimbrel-dev")
    child.expect_exact("Cluster name: ")
    child.expect_exact("nimbrel-dev")
    child.send("\r")
    assert finish(child)[0] == 0


def test_input_validation_message_until_valid(env):
    child = driver(env, "input", "node count", "--range", "1", "10")
    child.expect_exact("node count: ")
    child.send("0\r")
    child.expect_exact("node count must be between 1 and 10")
    child.send("\x7f")
    child.expect_exact("please enter a valid number for node count")
    child.send("x\r")  # still refused: Enter does nothing
    child.expect_exact("node count: x")
    child.send("\x7f7")
    child.expect_exact("node count: 7")
    child.send("\r")
    status, out = finish(child)
    assert status == 0
    # Valid again: the message went away with the redraw.
    assert "valid number" not in out and "between" not in out
    assert f"value: [7]\r\n{RESTORED}" in plain(out)


def test_input_empty_rejected_by_non_empty_validator(env):
    child = driver(env, "input", "cluster name", "--nonempty")
    child.expect_exact("cluster name: ")
    child.send("   \r")
    child.expect_exact("cluster name cannot be empty")
    child.send("x\r")
    status, out = finish(child)
    assert status == 0
    assert "value: [   x]" in plain(out)


def test_masked_input_never_shows_the_text(env):
    child = driver(env, "masked", "Token", "s3cret")
    child.expect_exact("Token: ")
    child.send("s3cret")
    child.expect_exact("******")
    child.send("\r")
    status, out = finish(child)
    assert status == 0
    assert "value matches" in out
    assert "s3cret" not in out and "s3cret" not in child.before


def test_masked_input_validation(env):
    child = driver(env, "masked", "Token", "ab")
    child.expect_exact("Token: ")
    child.send("\r")
    child.expect_exact("Token cannot be empty")
    child.send("ab\r")
    status, out = finish(child)
    assert status == 0
    assert "value matches" in out


@pytest.mark.parametrize("mode", ["input", "masked"])
def test_input_ctrl_c(env, mode):
    child = driver(env, mode, "Name", "expected")
    child.expect_exact("Name: ")
    child.send("ab" + CTRL_C)
    status, out = finish(child)
    assert status == 1  # an interruption, not a failure of the prompt
    assert f"error: ^C\r\n{RESTORED}" in plain(out)


# ---- select list -----------------------------------------------------------

def test_select_shows_help_label_and_rows(env):
    child = driver(env, "select", "Select a cluster", "dev", "prod")
    child.expect_exact("Use the arrow keys to navigate: ↓ ↑ → ← ")
    child.expect_exact("Select a cluster?")
    child.expect_exact("→ \x1b[36mdev\x1b[0m")
    child.expect_exact("  \x1b[37mprod\x1b[0m")
    child.send("\r")
    child.expect_exact("✓ \x1b[32mdev\x1b[0m")
    status, out = finish(child)
    assert status == 0
    assert "picked: 0 dev" in out


@pytest.mark.parametrize(
    "keys, picked",
    [
        ("\r", 0),
        (DOWN + DOWN + "\r", 2),
        (DOWN + UP + UP + "\r", 0),  # no wrapping at the top
        ("jjjk\r", 2),
        (DOWN * 20 + "\r", 7),  # scrolls, stops at the end
        (RIGHT + "\r", 5),  # a page down
        (RIGHT + RIGHT + LEFT + "\r", 2),
    ],
)
def test_select_keys(env, keys, picked):
    child = driver(env, "select", "Pick", *ITEMS)
    child.expect_exact("Pick?")
    child.send(keys)
    status, out = finish(child)
    assert status == 0
    assert f"picked: {picked} item{picked}\r\n{RESTORED}" in plain(out)
    # Only the chosen line stays on screen from the list.
    assert f"✓ item{picked}" in plain(out)


def test_select_scroll_markers(env):
    child = driver(env, "select", "Pick", *ITEMS)
    child.expect_exact("↓   \x1b[37mitem4")
    child.send(DOWN * 5)
    child.expect_exact("↑   \x1b[37mitem1")
    child.send("\r")
    assert finish(child)[0] == 0


def test_search_filters_case_insensitively(env):
    child = driver(env, "search", "Service", "Billing", "api-gateway", "users")
    child.expect_exact("Use the arrow keys to navigate: ↓ ↑ → ← and / toggles search")
    child.send("/")
    child.expect_exact("Search: ")
    child.send("API")
    child.expect_exact("Search: API")
    child.send("\r")
    status, out = finish(child)
    assert status == 0
    assert "picked: 1 api-gateway" in out


def test_search_toggles_off_and_moves(env):
    child = driver(env, "search", "Service", "jk-a", "b", "jk-c")
    child.send("/jk")
    child.expect_exact("Search: jk")
    child.send(DOWN + "/" + "\r")  # leaving search keeps the highlighted item
    status, out = finish(child)
    assert status == 0
    assert "picked: 2 jk-c" in out


@pytest.mark.parametrize("mode, key, error, code", [("select", CTRL_C, "^C", 1), ("search", CTRL_C, "^C", 1),
                                                     ("select", CTRL_D, "^D", 2)])
def test_select_interrupted(env, mode, key, error, code):
    child = driver(env, mode, "Pick", "a", "b")
    child.expect_exact("Pick?")
    child.send(DOWN + key)
    status, out = finish(child)
    assert status == code
    assert f"error: {error}\r\n{RESTORED}" in plain(out)


# ---- no terminal, signals --------------------------------------------------

@pytest.mark.parametrize("args", [["confirm", "Go?", "yes"], ["input", "Name", "dev"], ["masked", "Token", "x"],
                                  ["select", "Pick", "a"], ["search", "Pick", "a"]])
def test_no_terminal_fails_at_once(env, args):
    started = time.monotonic()
    result = env.run(*args, binary=env.tool("prompt_driver"), stdin="y\n")
    assert time.monotonic() - started < 10
    assert result.returncode == 2
    assert "error: cannot prompt: standard input is not a terminal" in result.stdout


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT])
def test_signal_while_raw_restores_the_terminal(env, sig):
    child = in_shell(env, f"PROMPT_DRIVER_SHOW_PID=1 {env.tool('prompt_driver')} select Pick a b")
    child.expect(r"pid: (\d+)")
    pid = int(child.match.group(1))
    child.expect_exact("Pick?")
    os.kill(pid, sig)
    # The signal is an interruption: the prompt puts the terminal back and
    # returns; nothing ends the process under it.
    before = assert_ended_with(child, 1)
    assert "error: interrupted" in plain(before)
