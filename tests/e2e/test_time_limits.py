"""A program that never answers does not hang nimbrel: once its time limit
passes, its process group is ended and the error names it and the limit.
The limits are shortened through the program's test seam
(NIMBREL_TEST_TIME_LIMITS=<quick>,<cluster>) instead of waiting 30 or 60
seconds."""

import time

import pytest

from test_signals import gone

# Short, yet long enough for the Python fakes that do answer to start on a
# loaded machine (four of them start at once).
LIMITS = {"NIMBREL_TEST_TIME_LIMITS": "4s,5s"}


def hung_calls(fakes, program, match):
    return [c for c in fakes.calls(program) if match in " ".join(c["argv"])]


@pytest.mark.parametrize("args,program,match,message", [
    # A listing has the quick limit.
    (["cluster", "list"], "k3d", "cluster list", "k3d cluster list did not answer within 4s"),
    # A question to the API server has the cluster's.
    (["dev", "intercept", "api", "--namespace", "team-a"], "kubectl", "cluster-info",
     "did not answer within 5s"),
])
def test_hung_program_is_ended_and_named(env, fakes, args, program, match, message):
    fakes.add_cluster("dev1", namespaces=["team-a"])
    fakes.rule(program, match, sleep=120)
    started = time.monotonic()
    result = env.run(*args, env=LIMITS)
    elapsed = time.monotonic() - started
    assert result.returncode == 1, result.stdout + result.stderr
    assert message in result.stdout + result.stderr
    assert elapsed < 60, "the hung program's own 120 s were not waited for"
    hung = hung_calls(fakes, program, match)
    assert hung, fakes.commands()
    for call in hung:
        assert gone(call["pid"]), f"{program} {' '.join(call['argv'])} is still running"


def test_long_step_keeps_running_past_the_quick_limit(env, fakes):
    # The creation is bounded by k3d's own --timeout, not by ours.
    fakes.rule("k3d", "cluster create", sleep=6)
    result = env.run("cluster", "create", "slow", "--nodes", "1", "--skip-wizard", env=LIMITS)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "did not answer" not in result.stdout + result.stderr


def test_doctor_probes_that_ignore_sigterm_are_ended_side_by_side(env, fakes):
    # Every probe hangs and ignores SIGTERM once it has noted it (its sleeps
    # inherit the ignored signal), so each needs the grace before SIGKILL. Run side by side, they spend it side by side: each is told to
    # end while all the others still run, rather than one after another's
    # SIGKILL. (How long the doctor takes is measured, not asserted.)
    fakes.add_cluster("dev")
    pids, seen = env.root / "probe-pids", env.root / "alive-at-sigterm"
    for program in ("docker", "kubectl", "k3d", "helm"):
        script = env.bin / program
        script.write_text(f"""#!/bin/sh
echo $$ >> '{pids}'
trap 'trap "" TERM; n=0; for p in $(cat "{pids}"); do kill -0 $p 2>/dev/null && n=$((n+1)); done; echo $n >> "{seen}"' TERM
while :; do sleep 1 & wait $!; done
""")
        script.chmod(0o755)
    result = env.run("doctor", env={"NIMBREL_TEST_TIME_LIMITS": "1s"})
    assert result.returncode == 1, result.stdout + result.stderr
    assert "did not answer within 1s" in result.stdout
    started = [int(pid) for pid in pids.read_text().split()]
    assert len(started) >= 4
    assert set(int(n) for n in seen.read_text().split()) == {len(started)}
    for pid in started:
        assert gone(pid), f"probe {pid} is still running"
