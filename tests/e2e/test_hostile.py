"""Text from other programs is data: error output cannot drive the terminal,
and names that read as options never reach an argument list."""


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
