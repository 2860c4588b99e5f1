"""A program that never answers does not hang nimbrel: once its time limit
passes, its process group is ended and the error names it and the limit.
The limits are shortened through the program's test seam
(NIMBREL_TEST_TIME_LIMITS=<quick>,<cluster>) instead of waiting 30 or 60
seconds."""

import time

import pytest

from test_signals import gone

LIMITS = {"NIMBREL_TEST_TIME_LIMITS": "1s,2s"}


def hung_calls(fakes, program, match):
    return [c for c in fakes.calls(program) if match in " ".join(c["argv"])]


@pytest.mark.parametrize("args,program,match,message", [
    # A listing has the quick limit.
    (["cluster", "list"], "k3d", "cluster list", "k3d cluster list did not answer within 1s"),
    # A question to the API server has the cluster's.
    (["dev", "intercept", "api", "--namespace", "team-a"], "kubectl", "cluster-info",
     "did not answer within 2s"),
])
def test_hung_program_is_ended_and_named(env, fakes, args, program, match, message):
    fakes.add_cluster("dev1", namespaces=["team-a"])
    fakes.rule(program, match, sleep=120)
    started = time.monotonic()
    result = env.run(*args, env=LIMITS)
    elapsed = time.monotonic() - started
    assert result.returncode == 1, result.stdout + result.stderr
    assert message in result.stdout + result.stderr
    assert elapsed < 15
    hung = hung_calls(fakes, program, match)
    assert hung, fakes.commands()
    for call in hung:
        assert gone(call["pid"]), f"{program} {' '.join(call['argv'])} is still running"


def test_long_step_keeps_running_past_the_quick_limit(env, fakes):
    # The creation is bounded by k3d's own --timeout, not by ours.
    fakes.rule("k3d", "cluster create", sleep=2)
    result = env.run("cluster", "create", "slow", "--nodes", "1", "--skip-wizard", env=LIMITS)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "did not answer" not in result.stdout + result.stderr
