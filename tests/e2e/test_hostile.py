"""Text from other programs is data: error output cannot drive the terminal,
and names that read as options never reach an argument list; files from
anywhere are read only when they are regular files of bounded size and shape."""

import os

import pytest


def test_error_output_cannot_drive_the_terminal(env, fakes):
    fakes.fail("k3d", "cluster list", stderr="\x1b]0;owned\x07\x1b[2Jboom\rforged")
    result = env.run("cluster", "list", "--verbose")  # the trace shows the program's error output
    assert result.returncode == 1
    shown = result.stdout + result.stderr
    assert "boom" in shown
    for sequence in ("\x1b]0;", "\x1b[2J", "\x07", "\rforged"):
        assert sequence not in shown, repr(sequence)


def test_an_option_as_a_cluster_name_deletes_nothing(env, fakes):
    fakes.add_cluster("dev")
    result = env.run("cluster", "delete", "-f", "--", "--all")
    assert result.returncode == 1
    assert "is invalid" in result.stdout + result.stderr
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "delete"]]
    assert fakes.cluster("dev") is not None


def test_a_version_that_is_not_an_image_tag_is_refused(env, fakes):
    result = env.run("cluster", "create", "--skip-wizard", "--version", "v1\nservers: 9")
    assert result.returncode == 1
    assert "must be an image tag" in result.stdout + result.stderr
    assert not [a for a in fakes.argvs("k3d") if a[:2] == ["cluster", "create"]]


def test_a_full_stdout_is_a_failure(env, fakes):
    fakes.add_cluster("dev")
    result = env.run("cluster", "list", "-q", stdout_to="/dev/full")
    assert result.returncode == 1
    assert "Error: write /dev/stdout: no space left on device" in result.stderr


def _alias_chain():
    text = "a0: &a0 {x: 1, y: 1}\n"
    for i in range(1, 31):
        text += f"a{i}: &a{i} {{x: *a{i - 1}, y: *a{i - 1}}}\n"
    return text


@pytest.mark.parametrize("kind", ["fifo", "endless device", "deep nesting", "unclosed brackets", "alias chain"])
def test_a_hostile_values_file_is_refused_at_once(env, fakes, kind):
    fakes.add_cluster("dev")
    values = env.work / "helm-values.yaml"
    if kind == "fifo":
        os.mkfifo(values)
    elif kind == "endless device":
        values.symlink_to("/dev/zero")
    elif kind == "deep nesting":
        values.write_text("a: " + "[" * 1000 + "]" * 1000 + "\n")
    elif kind == "unclosed brackets":
        values.write_text("[{" * (1 << 19))
    else:
        values.write_text(_alias_chain())

    result = env.run("chart", "install", "dev", "--deployment-mode", "oss-tenant", "--non-interactive")

    assert result.returncode == 1, result.stdout + result.stderr
    shown = result.stdout + result.stderr
    assert "failed to load helm-values.yaml: failed to " in shown, shown
    if kind == "unclosed brackets":
        assert "helm-values.yaml: line 1, column 257: nesting deeper than 256 levels" in shown, shown
    assert not [a for a in fakes.argvs("helm") if a[:2] == ["upgrade", "--install"]]
    assert not (env.work / "helm-values-tmp.yaml").exists()
