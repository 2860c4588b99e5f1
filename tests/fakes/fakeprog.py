#!/usr/bin/python3
"""One fake for every external program the end-to-end tests must not run for
real. It is installed under each program's name (k3d, docker, kubectl, helm,
systemctl, telepresence, skaffold); the name it was started as picks the behaviour from PROGRAMS.

Every run
  * appends {"program": ..., "argv": [...], "cwd": ...} as one JSON line to
    $FAKE_STATE_DIR/calls.jsonl,
  * then applies the first matching rule of $FAKE_STATE_DIR/rules.jsonl
    (see tests/e2e/fakes.py): a rule can delay the answer, print given output
    and end with a given exit status instead of the normal behaviour, or
    inject one of the FAULTS (fail, hang, garbage, trap-term) into the nth
    matching call,
  * otherwise answers from the state kept in $FAKE_STATE_DIR:
      clusters/<name>.json   the fake k3d clusters (our own small model; the
                             k3d listing is rendered from it in k3d's shape)
      configs/<name>.yaml    the last k3d configuration file given for a name
      kubeconfig.json        {"contexts": [...], "current": "k3d-x"}
      orphans.json           {"containers": [{"id", "name", "cluster"}],
                             "networks": [{"name", "cluster"}],
                             "volumes": [{"name", "cluster"}]}: what a
                             `k3d cluster delete` left behind (a cluster's
                             "leaves_behind" list asks for that)
      docker.json            {"installed": true, "running": true, "start": "ok"}

To add a program: write `def myprog(argv, state)` returning an exit status
and add it to PROGRAMS; symlink tests/fakes/myprog to fakeprog.py.
"""

import datetime
import fcntl
import json
import os
import signal
import sys
import time

STATE = os.environ.get("FAKE_STATE_DIR") or os.path.join(os.environ.get("TMPDIR", "/tmp"), "fake-state")


class Fail(Exception):
    """Ends the fake with an exit status and a message on stderr."""

    def __init__(self, message, code=1):
        super().__init__(message)
        self.code = code


# ---------------------------------------------------------------- state ----

def path(*parts):
    return os.path.join(STATE, *parts)


def read_json(rel, default):
    try:
        with open(path(rel), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return default


def write_json(rel, value):
    full = path(rel)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    tmp = full + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=2)
    os.replace(tmp, full)


def now_rfc3339():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def load_clusters():
    folder = path("clusters")
    if not os.path.isdir(folder):
        return []
    out = []
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".json"):
            with open(os.path.join(folder, entry), encoding="utf-8") as f:
                out.append(json.load(f))
    return out


def find_cluster(name):
    return read_json(os.path.join("clusters", name + ".json"), None)


def save_cluster(cluster):
    write_json(os.path.join("clusters", cluster["name"] + ".json"), cluster)


def remove_cluster(name):
    try:
        os.remove(path("clusters", name + ".json"))
    except FileNotFoundError:
        pass


def kubeconfig():
    return read_json("kubeconfig.json", {"contexts": [], "current": ""})


def docker_state():
    state = {"installed": True, "running": True, "start": "ok"}
    state.update(read_json("docker.json", {}))
    return state


def option(argv, *names):
    """The value of `--name value` or `--name=value`, or None."""
    for i, arg in enumerate(argv):
        for name in names:
            if arg == name and i + 1 < len(argv):
                return argv[i + 1]
            if arg.startswith(name + "="):
                return arg[len(name) + 1:]
    return None


def positionals(argv, with_values=()):
    """Arguments that are not flags (skipping the values of `with_values`)."""
    out, skip = [], False
    for arg in argv:
        if skip:
            skip = False
        elif arg.startswith("-"):
            skip = arg in with_values
        else:
            out.append(arg)
    return out


# ----------------------------------------------------------------- k3d -----

def node_names(cluster):
    name = cluster["name"]
    names = [(f"k3d-{name}-server-{i}", "server") for i in range(cluster["servers"])]
    names += [(f"k3d-{name}-agent-{i}", "agent") for i in range(cluster["agents"])]
    names.append((f"k3d-{name}-serverlb", "loadbalancer"))
    return names


def k3d_listing(cluster):
    """One cluster in the shape `k3d cluster list --output json` prints."""
    name = cluster["name"]
    running = cluster.get("running", True)
    network = f"k3d-{name}"
    labels_common = {
        "app": "k3d",
        "k3d.cluster": name,
        "k3d.cluster.imageVolume": f"k3d-{name}-images",
        "k3d.cluster.network": network,
        "k3d.cluster.network.external": "false",
        "k3d.cluster.network.iprange": "172.18.0.0/16",
        "k3d.cluster.url": f"https://k3d-{name}-server-0:6443",
        "k3d.version": "v5.7.4",
    }
    nodes = []
    for node_name, role in node_names(cluster):
        labels = dict(labels_common, **{"k3d.role": role})
        mappings = {}
        if role == "server":
            labels.update({"k3d.server.api.host": "127.0.0.1", "k3d.server.api.hostIP": "127.0.0.1",
                           "k3d.server.api.port": str(cluster["api_port"])})
        if role == "loadbalancer":
            mappings = {
                "6443": [{"HostIp": "127.0.0.1", "HostPort": str(cluster["api_port"])}],
                "80": [{"HostIp": "0.0.0.0", "HostPort": str(cluster["http_port"])}],
                "443": [{"HostIp": "0.0.0.0", "HostPort": str(cluster["https_port"])}],
            }
        nodes.append({
            "name": node_name,
            "role": role,
            "IP": {"IP": "", "Static": False},
            "image": cluster["image"] if role != "loadbalancer" else "ghcr.io/k3d-io/k3d-proxy:5.7.4",
            "volumes": [f"k3d-{name}-images:/k3d/images"],
            "env": [],
            "cmd": None,
            "args": ["--disable=traefik"] if role == "server" else [],
            "files": None,
            "portMappings": mappings,
            "restart": True,
            "created": cluster["created"],
            "HostPidMode": False,
            "runtimeLabels": labels,
            "runtimeUlimits": None,
            "networks": [network],
            "extraHosts": None,
            "serverOpts": {"kubeAPI": {"Host": "127.0.0.1", "HostIP": "127.0.0.1",
                                       "Port": str(cluster["api_port"])}} if role == "server" else {},
            "agentOpts": {},
            "GPURequest": "",
            "memory": "",
            "State": {"Running": running, "Status": "running" if running else "exited",
                      "Started": cluster["created"] if running else ""},
        })
    return {
        "name": name,
        "network": {"name": network, "ID": "f" * 12, "External": False,
                    "IPAM": {"IPPrefix": "172.18.0.0/16", "IPsUsed": None, "Managed": False}, "Members": None},
        "token": "fake-token-not-a-secret",
        "nodes": nodes,
        "InitNode": None,
        "externalDatastore": None,
        "kubeAPI": {"Host": "127.0.0.1", "HostIP": "127.0.0.1", "Port": str(cluster["api_port"])},
        "serverLoadBalancer": {"config": {"ports": {}, "settings": {}}},
        "imageVolume": f"k3d-{name}-images",
        "volumes": None,
        "serversCount": cluster["servers"],
        "serversRunning": cluster["servers"] if running else 0,
        "agentsCount": cluster["agents"],
        "agentsRunning": cluster["agents"] if running else 0,
        "hasLoadbalancer": True,
    }


def check_k3d_config(file_name):
    """Reads and checks a k3d configuration file like k3d would; returns the
    cluster model it describes."""
    import yaml  # only needed here; keeps the other fakes fast

    try:
        with open(file_name, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise Fail(f"FATA[0000] Failed to read config file {file_name}: {e}")
    try:
        cfg = yaml.safe_load(text)
    except yaml.YAMLError as e:
        raise Fail(f"FATA[0000] Failed to parse config file: {e}")
    if not isinstance(cfg, dict):
        raise Fail("FATA[0000] config file is not a mapping")
    if cfg.get("apiVersion") != "k3d.io/v1alpha5":
        raise Fail(f"FATA[0000] unsupported apiVersion {cfg.get('apiVersion')!r}")
    if cfg.get("kind") != "Simple":
        raise Fail(f"FATA[0000] unsupported kind {cfg.get('kind')!r}")
    name = (cfg.get("metadata") or {}).get("name")
    if not isinstance(name, str) or not name:
        raise Fail("FATA[0000] config has no metadata.name")
    servers, agents = cfg.get("servers"), cfg.get("agents")
    if not isinstance(servers, int) or servers < 1 or not isinstance(agents, int) or agents < 0:
        raise Fail("FATA[0000] servers must be >= 1 and agents >= 0")
    image = cfg.get("image")
    if not isinstance(image, str) or not image.startswith("rancher/k3s:"):
        raise Fail(f"FATA[0000] unexpected image {image!r}")
    api = cfg.get("kubeAPI") or {}
    api_port = str(api.get("hostPort", ""))
    if not api_port.isdigit():
        raise Fail(f"FATA[0000] kubeAPI.hostPort must be a port number, got {api_port!r}")
    published = {}
    for entry in cfg.get("ports") or []:
        host, _, container = str(entry.get("port", "")).rpartition(":")
        if not host.isdigit() or entry.get("nodeFilters") != ["loadbalancer"]:
            raise Fail(f"FATA[0000] bad port mapping {entry!r}")
        published[container] = int(host)
    if set(published) != {"80", "443"}:
        raise Fail(f"FATA[0000] expected ports for 80 and 443, got {sorted(published)}")
    return {"name": name, "servers": servers, "agents": agents, "image": image, "api_port": int(api_port),
            "http_port": published["80"], "https_port": published["443"], "config_text": text}


def k3d_cluster_create(argv):
    config = option(argv, "--config", "-c")
    if config is None:
        raise Fail("FATA[0000] the fake k3d only creates clusters from --config")
    cluster = check_k3d_config(config)
    os.makedirs(path("configs"), exist_ok=True)
    with open(path("configs", cluster["name"] + ".yaml"), "w", encoding="utf-8") as f:
        f.write(cluster.pop("config_text"))
    if find_cluster(cluster["name"]) is not None:
        raise Fail(f"FATA[0000] Failed to create cluster '{cluster['name']}' because a cluster with that name already exists")
    for other in load_clusters():
        taken = {other["api_port"], other["http_port"], other["https_port"]}
        for port in (cluster["api_port"], cluster["http_port"], cluster["https_port"]):
            if port in taken:
                raise Fail(f"FATA[0000] Failed to create cluster: port {port} is already allocated")
    cluster.update(created=now_rfc3339(), running=True, namespaces=["default", "kube-system"], releases=[])
    save_cluster(cluster)
    kc = kubeconfig()
    context = "k3d-" + cluster["name"]
    if context not in kc["contexts"]:
        kc["contexts"].append(context)
    kc["current"] = context
    write_json("kubeconfig.json", kc)
    print(f"INFO[0000] Cluster '{cluster['name']}' created successfully!")
    return 0


def container_id(name):
    import hashlib
    return hashlib.sha256(name.encode()).hexdigest()[:12]


def k3d_cluster_delete(argv):
    """Removes the cluster, its containers, network and kube context, except
    what its "leaves_behind" list names: "listed" (k3d still lists it),
    "containers" (its server and load balancer stay), "network", "volume"
    (its images volume), "context"."""
    for name in positionals(argv):
        cluster = find_cluster(name)
        if cluster is None:
            print(f"INFO[0000] No nodes found for cluster '{name}', nothing to delete.", file=sys.stderr)
            continue
        leaves = cluster.get("leaves_behind", [])
        orphans = read_json("orphans.json", {"containers": [], "networks": []})
        if "containers" in leaves:
            orphans["containers"] += [{"id": container_id(n), "name": n, "cluster": name}
                                      for n, role in node_names(cluster) if role in ("server", "loadbalancer")]
        if "network" in leaves:
            orphans["networks"].append({"name": f"k3d-{name}", "cluster": name})
        if "volume" in leaves:
            orphans.setdefault("volumes", []).append({"name": f"k3d-{name}-images", "cluster": name})
        write_json("orphans.json", orphans)
        if "listed" not in leaves:
            remove_cluster(name)
        if "context" not in leaves:
            kc = kubeconfig()
            context = "k3d-" + name
            kc["contexts"] = [c for c in kc["contexts"] if c != context]
            if kc["current"] == context:
                kc["current"] = ""
            write_json("kubeconfig.json", kc)
        print(f"INFO[0000] Successfully deleted cluster {name}!")
    return 0


def k3d_cluster_list(argv):
    clusters = load_clusters()
    if option(argv, "--output", "-o") == "json":
        print(json.dumps([k3d_listing(c) for c in clusters], indent=2))
        return 0
    print(f"{'NAME':<20}{'SERVERS':<10}{'AGENTS':<10}LOADBALANCER")
    for c in clusters:
        running = c["servers"] if c.get("running", True) else 0
        print(f"{c['name']:<20}{running}/{c['servers']:<8}{c['agents']}/{c['agents']:<8}true")
    return 0


def k3d_cluster_get(argv):
    names = positionals(argv)
    for name in names:
        if find_cluster(name) is None:
            raise Fail(f"FATA[0000] failed to get cluster {name}: No nodes found for given cluster")
    return k3d_cluster_list([])


def k3d_cluster_start(argv, running=True):
    for name in positionals(argv):
        cluster = find_cluster(name)
        if cluster is None:
            raise Fail(f"FATA[0000] failed to get cluster {name}: No nodes found for given cluster")
        cluster["running"] = running
        save_cluster(cluster)
    return 0


def k3d_kubeconfig_get(argv):
    name = positionals(argv)[0] if positionals(argv) else ""
    cluster = find_cluster(name)
    if cluster is None:
        raise Fail(f"FATA[0000] failed to get cluster {name}: No nodes found for given cluster")
    print("apiVersion: v1\nkind: Config\nclusters:\n- cluster:\n"
          f"    server: https://127.0.0.1:{cluster['api_port']}\n  name: k3d-{name}\n"
          f"contexts:\n- context:\n    cluster: k3d-{name}\n    user: admin@k3d-{name}\n  name: k3d-{name}\n"
          f"current-context: k3d-{name}")
    return 0


def k3d(argv, _state):
    words = positionals(argv, with_values=("--config", "-c", "--timeout", "--output", "-o"))
    head = tuple(words[:2])
    if head[:1] == ("version",):
        print("k3d version v5.7.4\nk3s version v1.30.4-k3s1 (default)")
        return 0
    handlers = {
        ("cluster", "create"): k3d_cluster_create,
        ("cluster", "delete"): k3d_cluster_delete,
        ("cluster", "list"): k3d_cluster_list,
        ("cluster", "get"): k3d_cluster_get,
        ("cluster", "start"): k3d_cluster_start,
        ("cluster", "stop"): lambda a: k3d_cluster_start(a, running=False),
        ("kubeconfig", "get"): k3d_kubeconfig_get,
    }
    handler = handlers.get(head)
    if handler is None:
        raise Fail(f"Error: unknown command {' '.join(words)!r} for \"k3d\"")
    rest = list(argv)
    for word in head:
        rest.remove(word)
    return handler(rest)


# -------------------------------------------------------------- kubectl ----

def target_cluster(argv):
    """The cluster a kubectl/helm command talks to: --context/--kube-context,
    else the current context."""
    context = option(argv, "--context", "--kube-context") or kubeconfig()["current"]
    if not context:
        raise Fail("The connection to the server localhost:8080 was refused - did you specify the right host or port?")
    cluster = find_cluster(context[len("k3d-"):]) if context.startswith("k3d-") else None
    if cluster is None or context not in kubeconfig()["contexts"]:
        raise Fail(f"error: context \"{context}\" does not exist")
    if not cluster.get("running", True):
        raise Fail(f"The connection to the server 127.0.0.1:{cluster['api_port']} was refused - did you specify the right host or port?")
    return cluster


def kubectl(argv, _state):
    words = positionals(argv, with_values=("--context", "-n", "--namespace", "-o", "--output"))
    if words[:1] == ["version"]:
        print("Client Version: v1.31.5\nKustomize Version: v5.4.2")
        return 0
    if words[:2] == ["config", "current-context"]:
        current = kubeconfig()["current"]
        if not current:
            raise Fail("error: current-context is not set")
        print(current)
        return 0
    if words[:2] == ["config", "get-contexts"]:
        if option(argv, "-o", "--output") != "name":
            raise Fail("error: the fake kubectl lists contexts only with -o name")
        for context in kubeconfig()["contexts"]:
            print(context)
        return 0
    if words[:2] == ["config", "use-context"] and len(words) > 2:
        kc = kubeconfig()
        if words[2] not in kc["contexts"]:
            raise Fail(f"error: no context exists with the name: \"{words[2]}\"")
        kc["current"] = words[2]
        write_json("kubeconfig.json", kc)
        print(f"Switched to context \"{words[2]}\".")
        return 0
    cluster = target_cluster(argv)
    nodes = [n for n in node_names(cluster) if n[1] != "loadbalancer"]
    if words[:1] == ["cluster-info"]:
        print(f"Kubernetes control plane is running at https://127.0.0.1:{cluster['api_port']}")
        return 0
    if words[:2] == ["get", "nodes"]:
        print(f"{'NAME':<28}{'STATUS':<9}{'ROLES':<22}{'AGE':<6}VERSION")
        for name, role in nodes:
            roles = "control-plane,master" if role == "server" else "<none>"
            print(f"{name:<28}{'Ready':<9}{roles:<22}{'5m':<6}v1.31.5+k3s1")
        return 0
    if words[:2] == ["top", "nodes"] or words[:2] == ["top", "node"]:
        if cluster.get("metrics") is False:
            raise Fail("error: Metrics API not available")
        print(f"{'NAME':<28}{'CPU(cores)':<12}{'CPU(%)':<8}{'MEMORY(bytes)':<15}MEMORY(%)")
        for i, (name, _role) in enumerate(nodes):
            print(f"{name:<28}{str(40 + i) + 'm':<12}{'2%':<8}{str(300 + i) + 'Mi':<15}4%")
        return 0
    if words[:2] == ["get", "namespace"] and len(words) > 2:
        if words[2] not in cluster["namespaces"]:
            raise Fail(f"Error from server (NotFound): namespaces \"{words[2]}\" not found")
        print(f"NAME{' ' * 10}STATUS   AGE\n{words[2]:<14}Active   5m")
        return 0
    if words[:2] == ["get", "applications.argoproj.io"]:
        # The ArgoCD listing: every application the installed app-of-apps
        # chart would create, all Healthy and Synced; nothing before that.
        if not any(r["name"] == "app-of-apps" for r in cluster["releases"]):
            return 0
        query = option(argv, "-o", "--output") or ""
        if len(words) == 2 and "health.status" in query:
            print("platform\tHealthy\tSynced\nmonitoring\tHealthy\tSynced")
        elif len(words) == 2:
            print("platform\nmonitoring")
        return 0
    if words[:2] == ["delete", "namespace"] and len(words) > 2:
        if words[2] in cluster["namespaces"]:
            cluster["namespaces"].remove(words[2])
            save_cluster(cluster)
            print(f"namespace \"{words[2]}\" deleted")
        return 0
    raise Fail(f"error: the fake kubectl does not know {' '.join(words)!r}")


# ----------------------------------------------------------------- helm ----

def helm(argv, _state):
    words = positionals(argv, with_values=("--kube-context", "--namespace", "-n", "--filter", "--output", "-o",
                                           "--timeout", "-f", "--values", "--set", "--set-file"))
    if words[:1] == ["version"]:
        print("v3.16.3+gcfd0749" if "--short" in argv else
              'version.BuildInfo{Version:"v3.16.3", GitCommit:"cfd07493f46efc9debd9cc1b02a0961186df7fdf", '
              'GitTreeState:"clean", GoVersion:"go1.22.7"}')
        return 0
    if words[:2] == ["repo", "add"] and len(words) > 3:
        print(f"\"{words[2]}\" has been added to your repositories")
        return 0
    if words[:2] == ["repo", "update"]:
        print("Update Complete. ⎈Happy Helming!⎈")
        return 0
    cluster = target_cluster(argv)
    if words[:1] == ["upgrade"] and "--install" in argv and len(words) > 2:
        # A local chart must exist; repository charts are taken on trust.
        name, chart = words[1], words[2]
        if chart.startswith(("/", ".")) and not os.path.isdir(chart):
            raise Fail(f"Error: path \"{chart}\" not found")
        for values in [a for i, a in enumerate(argv) if i > 0 and argv[i - 1] in ("-f", "--values")]:
            if not os.path.isfile(values):
                raise Fail(f"Error: open {values}: no such file or directory")
        if "--dry-run" in argv:
            print(f"Release \"{name}\" would be installed (dry run)")
            return 0
        namespace = option(argv, "--namespace", "-n") or "default"
        if namespace not in cluster["namespaces"]:
            if "--create-namespace" not in argv:
                raise Fail(f"Error: create: failed to create: namespaces \"{namespace}\" not found")
            cluster["namespaces"].append(namespace)
        cluster["releases"] = [r for r in cluster["releases"] if r["name"] != name]
        cluster["releases"].append({"name": name, "namespace": namespace, "chart": name + "-1.0.0"})
        save_cluster(cluster)
        print(f"Release \"{name}\" has been upgraded. Happy Helming!")
        return 0
    if words[:1] == ["list"] or words[:1] == ["ls"]:
        releases = cluster["releases"]
        pattern = option(argv, "--filter")
        if pattern:
            import re
            releases = [r for r in releases if re.search(pattern, r["name"])]
        if option(argv, "--output", "-o") == "json":
            print(json.dumps([{"name": r["name"], "namespace": r["namespace"], "revision": "1",
                               "updated": "2025-01-01 10:00:00.000000 +0000 UTC", "status": "deployed",
                               "chart": r.get("chart", r["name"] + "-1.0.0"), "app_version": "1.0.0"}
                              for r in releases]))
        elif "--short" in argv or "-q" in argv:
            for r in releases:
                print(r["name"])
        else:
            print("NAME\tNAMESPACE\tREVISION\tUPDATED\tSTATUS\tCHART\tAPP VERSION")
            for r in releases:
                print(f"{r['name']}\t{r['namespace']}\t1\t2025-01-01\tdeployed\t{r['name']}-1.0.0\t1.0.0")
        return 0
    if words[:1] in (["uninstall"], ["delete"]) and len(words) > 1:
        namespace = option(argv, "--namespace", "-n") or "default"
        kept = [r for r in cluster["releases"] if not (r["name"] == words[1] and r["namespace"] == namespace)]
        if len(kept) == len(cluster["releases"]) and "--ignore-not-found" not in argv:
            raise Fail(f"Error: uninstall: Release not loaded: {words[1]}: release: not found")
        cluster["releases"] = kept
        save_cluster(cluster)
        print(f"release \"{words[1]}\" uninstalled")
        return 0
    raise Fail(f"Error: the fake helm does not know {' '.join(words)!r}")


# --------------------------------------------------------------- docker ----

DAEMON_DOWN = ("Cannot connect to the Docker daemon at unix:///var/run/docker.sock. "
               "Is the docker daemon running?")


def docker(argv, _state):
    state = docker_state()
    words = positionals(argv, with_values=("--filter", "--format", "-f"))
    if words[:1] == ["version"] and "--format" in argv:
        print("27.3.1")
        return 0
    if not state["running"]:
        raise Fail(DAEMON_DOWN)
    filters = [a for i, a in enumerate(argv) if i > 0 and argv[i - 1] == "--filter"]
    label = next((f[len("label=k3d.cluster="):] for f in filters if f.startswith("label=k3d.cluster=")), None)
    orphans = read_json("orphans.json", {"containers": [], "networks": []})
    if words[:1] == ["ps"]:
        only_running = "status=running" in filters
        rows = []
        for cluster in load_clusters():
            if label is not None and cluster["name"] != label:
                continue
            if only_running and not cluster.get("running", True):
                continue
            rows += [n for n, _ in node_names(cluster)]
        # Left behind by a deletion: stopped, so only `ps -a` shows them.
        if "-a" in argv or "--all" in argv:
            rows += [o["name"] for o in orphans["containers"] if label in (None, o["cluster"])]
        template = option(argv, "--format")
        if template:
            for row in rows:
                print(template.replace("{{.ID}}", container_id(row)).replace("{{.Names}}", row))
        else:
            print("CONTAINER ID   IMAGE   COMMAND   CREATED   STATUS   PORTS   NAMES")
            for row in rows:
                print(f"{container_id(row)}   rancher/k3s   \"/bin/k3s\"   5 minutes ago   Up 5 minutes      {row}")
        return 0
    if words[:2] == ["network", "ls"]:
        names = [f"k3d-{c['name']}" for c in load_clusters() if label in (None, c["name"])]
        names += [o["name"] for o in orphans["networks"] if label in (None, o["cluster"])]
        template = option(argv, "--format") or "{{.Name}}"
        for name in names:
            print(template.replace("{{.Name}}", name))
        return 0
    if words[:2] == ["volume", "ls"]:
        # Docker's name filter matches any part of a name.
        part = next((f[len("name="):] for f in filters if f.startswith("name=")), "")
        names = [f"k3d-{c['name']}-images" for c in load_clusters()]
        names += [o["name"] for o in orphans.get("volumes", [])]
        template = option(argv, "--format") or "{{.Name}}"
        for name in names:
            if part in name:
                print(template.replace("{{.Name}}", name))
        return 0
    if words[:1] == ["info"]:
        print("Client: Docker Engine - Community\n Version: 27.3.1\nServer:\n Containers: 0\n Server Version: 27.3.1")
        return 0
    if words[:1] == ["exec"] and len(words) > 1:
        print("Total reclaimed space: 0B")
        return 0
    if words[:1] == ["version"]:
        print("Client:\n Version: 27.3.1\nServer: Docker Engine - Community\n Version: 27.3.1")
        return 0
    raise Fail(f"docker: '{' '.join(words)}' is not a docker command known to the fake.")


# ------------------------------------------------------------ systemctl ----

def systemctl(argv, _state):
    """Starting Docker: `systemctl start docker` (and the --user Docker
    Desktop unit) bring the fake daemon up unless docker.json says
    "start": "fail" (the start fails) or "never" (it succeeds, no daemon)."""
    words = positionals(argv)
    if words[:1] != ["start"] or len(words) < 2:
        raise Fail("the fake systemctl only starts units")
    state = docker_state()
    unit = words[1]
    if unit not in ("docker", "docker.service", "docker-desktop"):
        raise Fail(f"Failed to start {unit}.service: Unit {unit}.service not found.", 5)
    if "--user" in argv and unit == "docker-desktop":
        raise Fail("Failed to start docker-desktop.service: Unit docker-desktop.service not found.", 5)
    if state["start"] == "fail":
        raise Fail(f"Failed to start {unit}.service: Access denied", 4)
    if state["start"] != "never":
        state["running"] = True
        write_json("docker.json", state)
    return 0


# --------------------------------------------------------- telepresence ----

def telepresence(argv, _state):
    """Connection state in telepresence.json: {"connected", "namespace",
    "intercepts"}; status answers in Telepresence's JSON shape."""
    tp = read_json("telepresence.json", {"connected": True, "namespace": "default", "intercepts": []})
    words = positionals(argv, with_values=("--namespace", "--output", "--port", "--http-header", "--env-file"))
    if words[:1] == ["version"]:
        print("OSS Client : v2.20.0")
        return 0
    if words[:1] == ["status"]:
        namespace = tp["namespace"] if tp["connected"] else ""
        print(json.dumps({"user_daemon": {"running": tp["connected"], "namespace": namespace}}))
        return 0
    if words[:1] == ["quit"]:
        tp["connected"] = False
        print("Disconnected")
    elif words[:1] == ["connect"]:
        tp.update(connected=True, namespace=option(argv, "--namespace") or "default")
        print(f"Connected to context k3d, namespace {tp['namespace']}")
    elif words[:1] == ["intercept"] and len(words) > 1:
        tp["intercepts"].append(words[1])
        print(f"Using Deployment {words[1]}\n   Intercept name: {words[1]}\n   State         : ACTIVE")
    elif words[:1] == ["leave"] and len(words) > 1:
        if words[1] not in tp["intercepts"]:
            raise Fail(f"telepresence leave: error: intercept {words[1]!r} not found")
        tp["intercepts"].remove(words[1])
    else:
        raise Fail(f"telepresence: the fake does not know {' '.join(words)!r}")
    write_json("telepresence.json", tp)
    return 0


# -------------------------------------------------------------- skaffold ---

def skaffold(argv, _state):
    """`skaffold dev` ends at once with success; rules make it fail."""
    if positionals(argv)[:1] == ["version"]:
        print("v2.13.2")
        return 0
    if positionals(argv, with_values=("-n", "--kube-context", "--verbosity"))[:1] == ["dev"]:
        print("Listing files to watch...\nPress Ctrl+C to exit")
        return 0
    raise Fail(f"skaffold: the fake does not know {' '.join(argv)!r}")


PROGRAMS = {
    "telepresence": telepresence,
    "skaffold": skaffold,
    "k3d": k3d,
    "kubectl": kubectl,
    "helm": helm,
    "docker": docker,
    "systemctl": systemctl,
}


# ------------------------------------------------------------- framework ---

def record(program, argv):
    os.makedirs(STATE, exist_ok=True)
    line = json.dumps({"program": program, "argv": argv, "cwd": os.getcwd(), "pid": os.getpid()}) + "\n"
    with open(path("calls.jsonl"), "a", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.write(line)


def matching_rule(program, argv):
    """The first rule of rules.jsonl for this program whose "match" text is
    contained in the joined argument list; rules with "times" are used up,
    and a rule with "nth" applies to the nth matching call only."""
    rules_file = path("rules.jsonl")
    if not os.path.exists(rules_file):
        return None
    with open(rules_file, "r+", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        rules = [json.loads(line) for line in f if line.strip()]
        joined = " ".join(argv)
        chosen, changed = None, False
        for rule in rules:
            if rule.get("program") != program or rule.get("match", "") not in joined:
                continue
            if "nth" in rule:
                rule["seen"] = rule.get("seen", 0) + 1
                changed = True
                if rule["seen"] != rule["nth"]:
                    continue
            if rule.get("times", 0) < 0:
                continue
            if rule.get("times", 0) > 0:
                rule["times"] -= 1
                if rule["times"] == 0:
                    rule["times"] = -1  # used up
                changed = True
            chosen = rule
            break
        if changed:
            f.seek(0)
            f.truncate()
            f.writelines(json.dumps(r) + "\n" for r in rules)
        return chosen


# ------------------------------------------------------------- faults ----
# What a rule's "fault" makes a call do instead of its normal behaviour.

def fault_fail(program):
    print(f"{program}: injected failure", file=sys.stderr)
    return 1


def fault_hang(_program):
    while True:  # until a signal ends it
        signal.pause()


def fault_garbage(_program):
    """Exits 0 having printed what no reader can take for an answer."""
    sys.stdout.buffer.write(b"\x00\xff\xfe{[garbage \x1b[31m\x07not-json\t\t\n}}}\x00\n")
    return 0


def fault_trap_term(_program):
    """Does not answer; SIGTERM makes it exit 0 as if it had succeeded."""
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    return fault_hang(_program)


FAULTS = {
    "fail": fault_fail,
    "hang": fault_hang,
    "garbage": fault_garbage,
    "trap-term": fault_trap_term,
}


def injected(program, argv):
    """What the first matching rule makes this call do instead of its normal
    behaviour: its exit status, or None (after any delay) to go on as usual."""
    rule = matching_rule(program, argv)
    if rule is None:
        return None
    if rule.get("fault"):
        return FAULTS[rule["fault"]](program)
    if rule.get("sleep"):
        time.sleep(float(rule["sleep"]))
    if "exit" in rule or "stdout" in rule or "stderr" in rule:
        sys.stdout.write(rule.get("stdout", ""))
        sys.stderr.write(rule.get("stderr", ""))
        return int(rule.get("exit", 0))
    return None


def main():
    program = os.path.basename(sys.argv[0])
    argv = sys.argv[1:]
    record(program, argv)
    behaviour = PROGRAMS.get(program)
    status = injected(program, argv)
    if status is not None:
        return status
    if behaviour is None:
        print(f"{program}: no fake behaviour", file=sys.stderr)
        return 127
    try:
        return behaviour(argv, STATE)
    except Fail as e:
        print(str(e), file=sys.stderr)
        return e.code


if __name__ == "__main__":
    sys.exit(main())
