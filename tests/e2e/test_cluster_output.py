"""`cluster list` and `cluster status NAME` with `-o json`: one JSON document
on standard output and nothing else, read back with a real JSON parser;
whatever else the run has to say goes to standard error."""

import datetime
import json
import re

from conftest import finish, without_log_line

ESCAPE = re.compile(r"\x1b\[")


def test_list_as_json(env, fakes):
    fakes.add_cluster("dev", created="2024-05-01T09:05:59.5Z")
    fakes.add_cluster("demo", agents=1, running=False, api_port=6551, http_port=8080, https_port=8443)
    result = env.run("cluster", "list", "-o", "json")
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    clusters = json.loads(result.stdout)
    assert [c["name"] for c in clusters] == ["demo", "dev"]
    demo, dev = clusters
    assert dev == {
        "name": "dev", "type": "k3d", "status": "1/1",
        "servers": {"running": 1, "total": 1}, "agents": {"running": 3, "total": 3}, "node_count": 4,
        "created_at": "2024-05-01T09:05:59.500000Z",
        "api": {"host": "127.0.0.1", "port": 6550}, "ports": {"http": 80, "https": 443},
        "kube_context": "k3d-dev",
    }
    assert demo["servers"] == {"running": 0, "total": 1}
    assert demo["agents"] == {"running": 0, "total": 1}
    assert demo["ports"] == {"http": 8080, "https": 8443}
    assert datetime.datetime.fromisoformat(demo["created_at"]).tzinfo is not None


def test_no_clusters_is_an_empty_list(env, fakes):
    result = env.run("k", "list", "--output=json")
    assert result.returncode == 0
    assert json.loads(result.stdout) == []
    assert result.stdout == "[]\n"


def test_on_a_terminal_the_document_has_no_logo_and_no_colour(env, fakes):
    fakes.add_cluster("dev")
    status, out = finish(env.spawn("cluster", "status", "dev", "-o", "json"))
    assert status == 0, out
    assert not ESCAPE.search(out)
    cluster = json.loads(out.replace("\r\n", "\n"))
    assert cluster["name"] == "dev"
    assert cluster["kube_context"] == "k3d-dev"


def test_status_as_json_reads_one_listing(env, fakes):
    fakes.add_cluster("dev", api_port=6553)
    fakes.add_cluster("other", api_port=6551, http_port=8080, https_port=8443)
    result = env.run("cluster", "status", "dev", "-o", "json")
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout)["api"] == {"host": "127.0.0.1", "port": 6553}
    assert fakes.argvs("k3d")[-1] == ["cluster", "list", "--output", "json"]
    assert [a for a in fakes.argvs("k3d") if a[:1] == ["cluster"]] == [["cluster", "list", "--output", "json"]]


def test_failures_print_the_error_document_and_keep_their_status(env, fakes):
    fakes.add_cluster("dev")
    cases = [
        (("cluster", "status", "ghost", "-o", "json"), "cluster 'ghost' not found"),
        # Nobody is there to pick from a list.
        (("cluster", "status", "-o", "json"),
         "cluster name required with --output json; every cluster: nimbrel cluster list -o json"),
    ]
    for args, error in cases:
        result = env.run(*args)
        assert result.returncode == 1, args
        assert json.loads(result.stdout) == {"error": error, "ending": "failed"}, args
        assert "Operation failed" in result.stderr  # the styled report, on stderr now
        assert without_log_line(result.stderr).endswith(f"Error: {error}\n"), result.stderr

    fakes.fail("k3d", "cluster list", code=1, stderr="FATA[0000] runtime not reachable")
    broken = env.run("cluster", "list", "-o", "json")
    assert broken.returncode == 1
    assert json.loads(broken.stdout)["error"].startswith("failed to list clusters")
    assert "failed to list clusters" in broken.stderr


def test_prerequisite_problems_go_to_stderr(env, fakes):
    env.hide("k3d")
    result = env.run("cluster", "list", "-o", "json")
    assert result.returncode == 1
    assert json.loads(result.stdout)["error"] == "missing prerequisites: k3d"
    assert "Installation skipped. Here are manual installation instructions:" in result.stderr


def test_an_unknown_format_is_refused_before_anything_runs(env, fakes):
    result = env.run("cluster", "list", "-o", "yaml")
    assert result.returncode == 1
    assert result.stdout == ""
    assert result.stderr == 'Error: invalid argument "yaml" for "-o, --output" flag: must be one of "table", "json"\n'
    assert fakes.calls() == []


def test_completion_offers_the_formats(env, fakes):
    for command in ("list", "status"):
        result = env.run("__complete", "cluster", command, "-o", "")
        assert result.stdout == "table\njson\n:4\n", command
    assert env.run("__complete", "k", "status", "--output=t").stdout == "table\n:4\n"
