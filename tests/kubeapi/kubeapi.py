"""Starting the test API server (server.py beside this file) from a test,
pointing a kubeconfig at it and reading which requests it saw."""

import json
import os
import subprocess
import sys
import time

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server.py")


class KubeApi:
    """One server for one test. `scenario` is the dictionary server.py
    documents; files go to `folder`."""

    def __init__(self, folder, scenario):
        self.folder = str(folder)
        os.makedirs(self.folder, exist_ok=True)
        self.scenario_path = os.path.join(self.folder, "scenario.json")
        self.port_path = os.path.join(self.folder, "port")
        self.log_path = os.path.join(self.folder, "requests.jsonl")
        with open(self.scenario_path, "w", encoding="utf-8") as f:
            json.dump(scenario, f, indent=2)
        self.process = None
        self.port = None

    def start(self, timeout=10):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--scenario", self.scenario_path, "--port-file", self.port_path,
             "--log", self.log_path],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "stderr"), "w"))
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.port_path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                with open(os.path.join(self.folder, "stderr"), encoding="utf-8") as f:
                    raise RuntimeError("the test API server did not start: " + f.read())
            time.sleep(0.02)
        with open(self.port_path, encoding="utf-8") as f:
            self.port = int(f.read())
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    @property
    def address(self):
        return f"http://127.0.0.1:{self.port}"

    def write_kubeconfig(self, home, clusters, unreachable=()):
        """~/.kube/config under `home` with a context "k3d-<name>" for each
        of `clusters`, all pointing at this server, and one for each of
        `unreachable`, pointing where nothing listens. The first unreachable
        one is current, else the first of `clusters`: a command that names no
        context then fails."""
        servers = [(name, self.address) for name in clusters]
        servers += [(name, "http://127.0.0.1:1") for name in unreachable]
        lines = ["apiVersion: v1", "kind: Config", "preferences: {}", "clusters:"]
        for name, address in servers:
            lines += [f"- name: k3d-{name}", "  cluster:", f"    server: {address}"]
        lines.append("users:")
        for name, _ in servers:
            lines += [f"- name: admin@k3d-{name}", "  user: {}"]
        lines.append("contexts:")
        for name, _ in servers:
            lines += [f"- name: k3d-{name}", "  context:", f"    cluster: k3d-{name}", f"    user: admin@k3d-{name}"]
        lines.append(f"current-context: k3d-{(list(unreachable) or list(clusters))[0]}")
        kube = os.path.join(str(home), ".kube")
        os.makedirs(kube, exist_ok=True)
        path = os.path.join(kube, "config")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(path, 0o600)
        return path

    def write_contexts_kubeconfig(self, home, contexts, unreachable=()):
        """~/.kube/config under `home` with contexts named exactly as given,
        none of them k3d's: each of `contexts` points at this server, each of
        `unreachable` where nothing listens. The current context is one more,
        "elsewhere", that leads nowhere: a command must name its context."""
        servers = [(name, self.address) for name in contexts]
        servers += [(name, "http://127.0.0.1:1") for name in [*unreachable, "elsewhere"]]
        lines = ["apiVersion: v1", "kind: Config", "preferences: {}", "clusters:"]
        for name, address in servers:
            lines += [f"- name: {name}-cluster", "  cluster:", f"    server: {address}"]
        lines += ["users:", "- name: user", "  user: {}", "contexts:"]
        for name, _ in servers:
            lines += [f"- name: {name}", "  context:", f"    cluster: {name}-cluster", "    user: user"]
        lines.append("current-context: elsewhere")
        kube = os.path.join(str(home), ".kube")
        os.makedirs(kube, exist_ok=True)
        path = os.path.join(kube, "config")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(path, 0o600)
        return path

    def requests(self):
        """Every request so far as {"method", "path", "query", "time"}."""
        try:
            with open(self.log_path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for_request(self, path_part, timeout=60):
        """The first request whose path contains `path_part`, waiting for it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for request in self.requests():
                if path_part in request["path"]:
                    return request
            time.sleep(0.05)
        raise AssertionError(f"no request for {path_part} within {timeout}s: {self.requests()}")


if __name__ == "__main__":
    sys.exit("import this module; run server.py to start a server by hand")
