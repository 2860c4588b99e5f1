"""Reading and setting the state of the fake programs (tests/fakes/fakeprog.py)
from a test: which calls they saw, which clusters exist, whether Docker runs,
and rules that make a call fail, answer differently or hang."""

import datetime
import json
import os


class Fakes:
    def __init__(self, state_dir):
        self.state = str(state_dir)

    def _path(self, *parts):
        return os.path.join(self.state, *parts)

    def _write(self, rel, value):
        full = self._path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            json.dump(value, f, indent=2)

    def _read(self, rel, default):
        try:
            with open(self._path(rel), encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return default

    # ---- calls
    def calls(self, program=None):
        """Every recorded call as {"program", "argv", "cwd"}, in order."""
        try:
            with open(self._path("calls.jsonl"), encoding="utf-8") as f:
                calls = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [c for c in calls if program is None or c["program"] == program]

    def argvs(self, program):
        """The argument lists one program was called with, in order."""
        return [c["argv"] for c in self.calls(program)]

    def commands(self):
        """Every call as one "program arg1 arg2" line."""
        return [" ".join([c["program"], *c["argv"]]) for c in self.calls()]

    def clear_calls(self):
        try:
            os.remove(self._path("calls.jsonl"))
        except FileNotFoundError:
            pass

    # ---- rules
    def rule(self, program, match="", *, exit=None, stdout=None, stderr=None, sleep=None, times=0):
        """The next calls of `program` whose joined arguments contain `match`
        print `stdout`/`stderr` and end with `exit` instead of the normal
        behaviour (after sleeping `sleep` seconds, if given). With only
        `sleep`, the normal behaviour follows the delay. `times` > 0 limits
        how often the rule applies. Earlier rules win."""
        rule = {"program": program, "match": match, "times": times}
        for key, value in (("exit", exit), ("stdout", stdout), ("stderr", stderr), ("sleep", sleep)):
            if value is not None:
                rule[key] = value
        os.makedirs(self.state, exist_ok=True)
        with open(self._path("rules.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(rule) + "\n")

    FAULTS = ("fail", "hang", "garbage", "trap-term")

    def fault(self, program, match, fault, nth=1):
        """The `nth` call of `program` whose joined arguments contain `match`
        (and only that one) has a fault instead of its normal behaviour:
        "fail" (exits 1 with an error), "hang" (never answers), "garbage"
        (prints bytes no reader understands and exits 0) or "trap-term"
        (never answers; SIGTERM makes it exit 0)."""
        assert fault in self.FAULTS, fault
        rule = {"program": program, "match": match, "fault": fault, "nth": nth}
        os.makedirs(self.state, exist_ok=True)
        with open(self._path("rules.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(rule) + "\n")

    def clear_rules(self):
        """Every program behaves normally again."""
        try:
            os.remove(self._path("rules.jsonl"))
        except FileNotFoundError:
            pass

    def fail(self, program, match="", code=1, stderr="", times=0):
        self.rule(program, match, exit=code, stderr=stderr, times=times)

    # ---- clusters
    def add_cluster(self, name, agents=3, servers=1, running=True, api_port=6550, http_port=80, https_port=443,
                    created=None, image="rancher/k3s:v1.31.5-k3s1", namespaces=None, releases=None, metrics=True,
                    context=True, leaves_behind=()):
        """A cluster as `k3d cluster create` would have left it (and its kube
        context, unless `context` is false). `leaves_behind` names what a
        `k3d cluster delete` that says it succeeded leaves in place: "listed"
        (k3d still lists it), "containers", "network", "volume", "context"."""
        created = created or datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=2)
        if isinstance(created, datetime.datetime):
            created = created.strftime("%Y-%m-%dT%H:%M:%S.%fZ")
        self._write(os.path.join("clusters", name + ".json"), {
            "name": name, "servers": servers, "agents": agents, "running": running, "image": image,
            "api_port": api_port, "http_port": http_port, "https_port": https_port, "created": created,
            "namespaces": ["default", "kube-system"] + list(namespaces or []),
            "releases": list(releases or []), "metrics": metrics, "leaves_behind": list(leaves_behind),
        })
        if context:
            kc = self.kubeconfig()
            if "k3d-" + name not in kc["contexts"]:
                kc["contexts"].append("k3d-" + name)
            kc["current"] = kc["current"] or "k3d-" + name
            self._write("kubeconfig.json", kc)

    def cluster(self, name):
        return self._read(os.path.join("clusters", name + ".json"), None)

    def cluster_names(self):
        folder = self._path("clusters")
        if not os.path.isdir(folder):
            return []
        return sorted(f[:-5] for f in os.listdir(folder) if f.endswith(".json"))

    def config_file(self, name):
        """The k3d configuration file text last given for `name`, or None."""
        try:
            with open(self._path("configs", name + ".yaml"), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    # ---- kube context
    def kubeconfig(self):
        return self._read("kubeconfig.json", {"contexts": [], "current": ""})

    def current_context(self):
        return self.kubeconfig()["current"]

    def set_current_context(self, context):
        kc = self.kubeconfig()
        kc["current"] = context
        self._write("kubeconfig.json", kc)

    # ---- docker
    def docker(self, running=True, start="ok"):
        """Docker's daemon state; `start` is what `systemctl start docker`
        does: "ok" (starts it), "fail" (fails), "never" (succeeds, no daemon)."""
        self._write("docker.json", {"installed": True, "running": running, "start": start})

    def docker_running(self):
        return self._read("docker.json", {"running": True}).get("running", True)
