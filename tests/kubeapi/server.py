#!/usr/bin/python3
"""A small Kubernetes API server for the tests: enough of the API for the real
kubectl (and `helm list`) to discover resources, list and get namespaces,
pods, events, secrets and ArgoCD applications, and read pod logs. Plain HTTP
on 127.0.0.1, no authentication, read-only unless the scenario makes it
writable (enough for a real `helm upgrade --install`).

    server.py --scenario FILE --port-file FILE [--log FILE]

It listens on a free port and writes the port number to --port-file once it
accepts connections. Every request is appended to --log as one JSON line
{"method", "path", "query", "time"} (time in seconds since the start).

The scenario (JSON) says what the cluster holds:

  {
    "namespaces": ["monitoring"],            # besides default, kube-system, argocd
    "applications": [                        # in namespace argocd
      {"name": "monitoring", "destination": "monitoring",
       "timeline": [[0, "Progressing", "OutOfSync"], [40, "Healthy", "Synced"]],
       "resources": [{"kind": "Application", "name": "x"}]}   # optional status.resources
    ],
    "pods": [
      {"namespace": "monitoring", "name": "prometheus-0", "phase": "Pending",
       "labels": {"app": "prometheus"},
       "containers": [{"name": "prometheus", "restarts": 3,
                       "state": {"waiting": {"reason": "CrashLoopBackOff"}},
                       "log": "first line\\nsecond line\\n"}]}
    ],
    "events": [
      {"namespace": "monitoring", "object": "prometheus-0", "reason": "BackOff",
       "message": "Back-off restarting failed container", "age": 30}
    ],
    "application_status": {                  # optional, more of an application's status
      "monitoring": {"since": 300,           # seconds in its current health
                     "conditions": [{"type": "SyncError", "message": "..."}],
                     "operationState": {"phase": "Failed", "message": "..."},
                     "resources": [{"kind": "StatefulSet", "namespace": "monitoring", "name": "prometheus",
                                    "health": "Degraded", "message": "..."}]}},
    "helm_releases": [                       # releases as helm stores them (secrets, owner=helm)
      {"name": "argo-cd", "namespace": "argocd", "chart": "argo-cd", "version": "8.2.7",
       "revision": 1, "status": "deployed", "values": {"a": 1}}],
    "hold": {"applications": 20},            # seconds to hold every application listing
    "clock": "first-listing"                 # optional, see below
  }

Keys for a cluster the tests treat as remote (all optional):

  {
    "gitVersion": "v1.24.3",                 # what /version says (default v1.33.1+k3s1)
    "nodes": [{"name": "node-a", "memory": "8Gi"}],        # status.allocatable.memory
    "ingressClasses": [{"name": "nginx", "default": true}],
    "storageClasses": [{"name": "local-path", "default": true}],
    "denied": ["create namespaces", "create secrets -n argocd"],
                                             # access reviews answered no ("<verb> <resource>[.<group>]
                                             # [-n <namespace>]"); every other one yes
    "delay": 0.05,                           # seconds before every answer
    "hang": true,                            # never answer anything
    "writable": true                         # keep created objects (see Store)
  }

A timeline entry [after, health, sync] applies from `after` seconds after the
server started (with "clock": "first-listing", after the first application
listing); the last entry whose time has come wins. Only the standard
library is used.
"""

import argparse
import base64
import datetime
import gzip
import json
import os
import re
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BUILT_IN_NAMESPACES = ["default", "kube-system", "argocd"]
ARGO_GROUP = "argoproj.io"
ARGO_VERSION = "v1alpha1"


def rfc3339(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def resource(name, kind, namespaced=True, verbs=("get", "list"), short=(), singular=""):
    entry = {"name": name, "singularName": singular, "namespaced": namespaced, "kind": kind, "verbs": list(verbs)}
    if short:
        entry["shortNames"] = list(short)
    return entry


CORE_RESOURCES = [
    resource("namespaces", "Namespace", namespaced=False, short=("ns",), singular="namespace"),
    resource("pods", "Pod", short=("po",), singular="pod"),
    resource("pods/log", "Pod", verbs=("get",)),
    resource("events", "Event", short=("ev",), singular="event"),
    resource("secrets", "Secret", singular="secret"),
]

ARGO_RESOURCES = [
    resource("applications", "Application", short=("app", "apps"), singular="application"),
    resource("applicationsets", "ApplicationSet", short=("appset", "appsets"), singular="applicationset"),
]


# ------------------------------------------------------- remote cluster ----

REMOTE_CORE_RESOURCES = [
    resource("nodes", "Node", namespaced=False, short=("no",), singular="node"),
    resource("services", "Service", short=("svc",), singular="service"),
    resource("configmaps", "ConfigMap", short=("cm",), singular="configmap"),
    resource("serviceaccounts", "ServiceAccount", short=("sa",), singular="serviceaccount"),
]

# group -> (version, resources): what an installation creates, so that
# kubectl maps "deployments.apps" and the like without a warning.
REMOTE_GROUPS = {
    "apps": ("v1", [resource("deployments", "Deployment", short=("deploy",), singular="deployment"),
                    resource("statefulsets", "StatefulSet", short=("sts",), singular="statefulset")]),
    "rbac.authorization.k8s.io": ("v1", [
        resource("clusterroles", "ClusterRole", namespaced=False, singular="clusterrole"),
        resource("clusterrolebindings", "ClusterRoleBinding", namespaced=False, singular="clusterrolebinding"),
        resource("roles", "Role", singular="role"),
        resource("rolebindings", "RoleBinding", singular="rolebinding")]),
    "apiextensions.k8s.io": ("v1", [
        resource("customresourcedefinitions", "CustomResourceDefinition", namespaced=False, short=("crd", "crds"),
                 singular="customresourcedefinition")]),
    "networking.k8s.io": ("v1", [
        resource("ingressclasses", "IngressClass", namespaced=False, singular="ingressclass")]),
    "storage.k8s.io": ("v1", [
        resource("storageclasses", "StorageClass", namespaced=False, short=("sc",), singular="storageclass")]),
    "authorization.k8s.io": ("v1", [
        resource("selfsubjectaccessreviews", "SelfSubjectAccessReview", namespaced=False, verbs=("create",))]),
}

DEFAULT_CLASS_ANNOTATIONS = {
    "IngressClass": "ingressclass.kubernetes.io/is-default-class",
    "StorageClass": "storageclass.kubernetes.io/is-default-class",
}


def remote_version(scenario):
    git = scenario.get("gitVersion", "v1.33.1+k3s1")
    match = re.match(r"v?(\d+)\.(\d+)", git)
    major, minor = match.groups() if match else ("", "")
    return {"major": major, "minor": minor, "gitVersion": git, "gitCommit": "0" * 40, "gitTreeState": "clean",
            "buildDate": "2025-05-01T00:00:00Z", "goVersion": "go1.24.2", "compiler": "gc",
            "platform": "linux/amd64"}


def remote_nodes(cluster):
    return [{"apiVersion": "v1", "kind": "Node", "metadata": cluster.meta(n["name"]),
             "status": {"allocatable": {"cpu": n.get("cpu", "4"), "memory": n["memory"], "pods": "110"},
                        "capacity": {"cpu": n.get("cpu", "4"), "memory": n["memory"], "pods": "110"}}}
            for n in cluster.scenario.get("nodes", [])]


def remote_classes(cluster, kind, key):
    group = "networking.k8s.io" if kind == "IngressClass" else "storage.k8s.io"
    out = []
    for c in cluster.scenario.get(key, []):
        meta = cluster.meta(c["name"])
        if c.get("default"):
            meta["annotations"] = {DEFAULT_CLASS_ANNOTATIONS[kind]: "true"}
        item = {"apiVersion": f"{group}/v1", "kind": kind, "metadata": meta}
        if kind == "IngressClass":
            item["spec"] = {"controller": "example.invalid/" + c["name"]}
        else:
            item["provisioner"] = "example.invalid/" + c["name"]
        out.append(item)
    return out


def proto_fields(data):
    """The fields of one protobuf message: {number: [value, ...]}, where a
    length-delimited value is bytes and a varint an int (other wire types do
    not occur in what is read here)."""
    fields, i = {}, 0

    def varint():
        nonlocal i
        value, shift = 0, 0
        while True:
            byte = data[i]
            i += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value

    while i < len(data):
        key = varint()
        number, wire = key >> 3, key & 7
        if wire == 0:
            value = varint()
        elif wire == 2:
            length = varint()
            value, i = data[i:i + length], i + length
        else:
            raise ValueError(f"protobuf wire type {wire}")
        fields.setdefault(number, []).append(value)
    return fields


def proto_text(number, text):
    """One short string field of a protobuf message."""
    data = text.encode()
    return bytes([number << 3 | 2, len(data)]) + data


def review_from_protobuf(body):
    """A SelfSubjectAccessReview as kubectl sends it: Kubernetes' protobuf
    envelope ("k8s\\0", then runtime.Unknown whose field 2 holds the object)."""
    if not body.startswith(b"k8s\x00"):
        raise ValueError("no protobuf envelope")
    raw = proto_fields(body[4:]).get(2, [b""])[0]
    spec = proto_fields(raw).get(2, [b""])[0]
    attrs = proto_fields(proto_fields(spec).get(1, [b""])[0])
    names = {1: "namespace", 2: "verb", 3: "group", 4: "version", 5: "resource", 6: "subresource", 7: "name"}
    return {"apiVersion": "authorization.k8s.io/v1", "kind": "SelfSubjectAccessReview",
            "spec": {"resourceAttributes": {names[n]: v[0].decode() for n, v in attrs.items() if n in names}}}


def proto_map(entries):
    """A protobuf map field's entries (key 1, value 2) as a dictionary."""
    out = {}
    for entry in entries:
        fields = proto_fields(entry)
        out[fields.get(1, [b""])[0].decode()] = fields.get(2, [b""])[0]
    return out


def secret_from_protobuf(body):
    """A Secret as client-go's typed clients send it (Helm keeps its releases
    in them): name, namespace, labels, data and type; nothing else is read."""
    if not body.startswith(b"k8s\x00"):
        raise ValueError("no protobuf envelope")
    envelope = proto_fields(body[4:])
    kind = proto_fields(envelope.get(1, [b""])[0]).get(2, [b""])[0].decode()
    if kind != "Secret":
        raise ValueError(f"protobuf {kind} is not read here")
    secret = proto_fields(envelope.get(2, [b""])[0])
    meta = proto_fields(secret.get(1, [b""])[0])
    metadata = {"name": meta.get(1, [b""])[0].decode(), "namespace": meta.get(3, [b""])[0].decode()}
    labels = {k: v.decode() for k, v in proto_map(meta.get(11, [])).items()}
    if labels:
        metadata["labels"] = labels
    return {"apiVersion": "v1", "kind": "Secret", "metadata": metadata,
            "type": secret.get(3, [b"Opaque"])[0].decode(),
            "data": {k: base64.b64encode(v).decode() for k, v in proto_map(secret.get(2, [])).items()}}


def access_review(scenario, review):
    """The review answered: denied when the scenario names it."""
    attrs = (review.get("spec") or {}).get("resourceAttributes") or {}
    resource_name = attrs.get("resource", "")
    if attrs.get("group"):
        resource_name += "." + attrs["group"]
    asked = f"{attrs.get('verb', '')} {resource_name}"
    if attrs.get("namespace"):
        asked += f" -n {attrs['namespace']}"
    allowed = asked not in scenario.get("denied", [])
    review = dict(review)
    review["status"] = {"allowed": allowed} if allowed else {"allowed": False, "reason": "denied by the scenario"}
    return review


class Store:
    """Objects created through the API, kept in memory, so that a real
    `helm upgrade --install` can create, read, update, patch and delete what
    it needs. Only with "writable" in the scenario; a read of something the
    store does not hold is left to the scenario's answers."""

    def __init__(self):
        self.objects = {}  # (api prefix, namespace, plural, name) -> object
        self.lock = threading.Lock()
        self.version = 1

    @staticmethod
    def address(parts):
        """(prefix, namespace, plural, name or None) of an object or
        collection path; None for anything else (subresources, discovery)."""
        if parts[:2] == ["api", "v1"]:
            prefix, rest = "v1", parts[2:]
        elif len(parts) >= 3 and parts[0] == "apis":
            prefix, rest = f"{parts[1]}/{parts[2]}", parts[3:]
        else:
            return None
        if len(rest) in (3, 4) and rest[0] == "namespaces":
            return prefix, rest[1], rest[2], rest[3] if len(rest) == 4 else None
        if len(rest) in (1, 2):
            return prefix, "", rest[0], rest[1] if len(rest) == 2 else None
        return None

    def stamp(self, obj, namespace, name):
        self.version += 1
        meta = obj.setdefault("metadata", {})
        meta["name"] = name
        if namespace:
            meta["namespace"] = namespace
        meta.setdefault("uid", f"uid-store-{namespace}-{name}")
        meta.setdefault("creationTimestamp", rfc3339(datetime.datetime.now(datetime.timezone.utc)))
        meta["resourceVersion"] = str(self.version)
        return obj

    def get(self, where):
        prefix, namespace, plural, name = where
        with self.lock:
            if name is not None:
                return self.objects.get(where)
            items = [o for (p, n, k, _), o in self.objects.items() if (p, n, k) == (prefix, namespace, plural)]
            return items or None

    def write(self, method, where, body, content_type):
        """(status code, answer) of a change."""
        prefix, namespace, plural, name = where
        if "protobuf" in content_type:
            try:
                body = json.dumps(secret_from_protobuf(body)).encode()
            except (ValueError, IndexError) as err:
                return 415, ("UnsupportedMediaType", str(err))
        with self.lock:
            if method == "POST" and name is None:
                obj = json.loads(body or b"{}")
                meta = obj.setdefault("metadata", {})
                name = meta.get("name") or meta.get("generateName", "x-") + f"{self.version:05d}"
                key = (prefix, namespace, plural, name)
                if key in self.objects:
                    return 409, ("AlreadyExists", f'{plural} "{name}" already exists')
                self.objects[key] = self.stamp(obj, namespace, name)
                return 201, self.objects[key]
            if method == "PATCH" and "apply-patch" in content_type and name is not None:
                # Server-side apply creates what does not exist yet (sent as
                # JSON, which is YAML too).
                merged = merge_patch(self.objects.get(where, {}), json.loads(body or b"{}"))
                self.objects[where] = self.stamp(merged, namespace, name)
                return 200, self.objects[where]
            if name is None or where not in self.objects:
                return 404, ("NotFound", f'{plural} "{name}" not found')
            if method == "PUT":
                self.objects[where] = self.stamp(json.loads(body or b"{}"), namespace, name)
                return 200, self.objects[where]
            if method == "PATCH":
                if "json-patch" in content_type:
                    return 415, ("UnsupportedMediaType", "only merge patches are kept")
                merged = merge_patch(self.objects[where], json.loads(body or b"{}"))
                self.objects[where] = self.stamp(merged, namespace, name)
                return 200, self.objects[where]
            if method == "DELETE":
                return 200, self.objects.pop(where)
            return 405, ("MethodNotAllowed", f"{method} on {plural}")


def merge_patch(target, patch):
    """RFC 7386 (strategic merge patches of simple objects read the same)."""
    if not isinstance(patch, dict):
        return patch
    out = dict(target) if isinstance(target, dict) else {}
    for key, value in patch.items():
        if value is None:
            out.pop(key, None)
        else:
            out[key] = merge_patch(out.get(key), value)
    return out


def remote_pause(scenario):
    """Holds the answer as the scenario says: a slow or a hung server."""
    if scenario.get("hang"):
        time.sleep(3600)
    if scenario.get("delay"):
        time.sleep(scenario["delay"])


class Cluster:
    """The scenario, read once, and the objects it yields at a given moment."""

    def __init__(self, scenario, started):
        self.scenario = scenario
        self.started = started
        self.created = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        self.first_listing = None
        self.lock = threading.Lock()
        self.store = Store()

    def elapsed(self):
        """Seconds since the start."""
        return time.monotonic() - self.started

    def scenario_time(self):
        """Seconds on the timelines' clock: since the start, or with
        "clock": "first-listing" since the first application listing (0 before)."""
        if self.scenario.get("clock") != "first-listing":
            return self.elapsed()
        return time.monotonic() - self.first_listing if self.first_listing is not None else 0.0

    def listed(self):
        with self.lock:
            if self.first_listing is None:
                self.first_listing = time.monotonic()

    def namespaces(self):
        names = list(BUILT_IN_NAMESPACES)
        for extra in self.scenario.get("namespaces", []):
            if extra not in names:
                names.append(extra)
        return names

    def meta(self, name, namespace=None, labels=None):
        meta = {"name": name, "uid": f"uid-{namespace or ''}-{name}", "resourceVersion": "1",
                "creationTimestamp": rfc3339(self.created)}
        if namespace is not None:
            meta["namespace"] = namespace
        if labels:
            meta["labels"] = dict(labels)
        return meta

    def namespace(self, name):
        return {"apiVersion": "v1", "kind": "Namespace", "metadata": self.meta(name),
                "spec": {"finalizers": ["kubernetes"]}, "status": {"phase": "Active"}}

    def application(self, app):
        health, sync = "", ""
        for after, h, s in app.get("timeline", []):
            if self.scenario_time() >= after:
                health, sync = h, s
        status = {}
        if health:
            status["health"] = {"status": health}
        if sync:
            status["sync"] = {"status": sync}
        if "resources" in app:
            status["resources"] = [dict(r, group=r.get("group", ARGO_GROUP if r.get("kind") == "Application" else ""),
                                        version=r.get("version", ARGO_VERSION), namespace=r.get("namespace", "argocd"))
                                   for r in app["resources"]]
        self.status_details(app["name"], status)
        return {
            "apiVersion": f"{ARGO_GROUP}/{ARGO_VERSION}", "kind": "Application",
            "metadata": self.meta(app["name"], "argocd"),
            "spec": {"project": "default",
                     "source": {"repoURL": "https://charts.example.invalid/platform.git", "path": app["name"],
                                "targetRevision": "main"},
                     "destination": {"server": "https://kubernetes.default.svc",
                                     "namespace": app.get("destination", app["name"])}},
            "status": status,
        }

    def status_details(self, name, status):
        """Adds the scenario's "application_status" of `name` to `status`:
        conditions, operation state, resources with their health, and since
        when the health is what it is."""
        details = self.scenario.get("application_status", {}).get(name)
        if not details:
            return
        now = datetime.datetime.now(datetime.timezone.utc)
        if "since" in details and "health" in status:
            status["health"]["lastTransitionTime"] = rfc3339(now - datetime.timedelta(seconds=details["since"]))
        if "conditions" in details:
            status["conditions"] = [dict(c, lastTransitionTime=rfc3339(now)) for c in details["conditions"]]
        if "operationState" in details:
            status["operationState"] = dict(details["operationState"], startedAt=rfc3339(now),
                                            finishedAt=rfc3339(now))
        for r in details.get("resources", []):
            entry = {"kind": r["kind"], "namespace": r.get("namespace", ""), "name": r["name"],
                     "group": r.get("group", "apps"), "version": "v1", "status": r.get("sync", "Synced"),
                     "health": {"status": r["health"]}}
            if r.get("message"):
                entry["health"]["message"] = r["message"]
            status.setdefault("resources", []).append(entry)

    def helm_release_secrets(self, namespace=None):
        """The scenario's "helm_releases" as helm keeps them: one secret per
        release, its data the release JSON gzipped and base64-encoded (helm's
        own encoding) inside the secret's base64."""
        out = []
        deployed = rfc3339(self.created)
        for r in self.scenario.get("helm_releases", []):
            if namespace is not None and r["namespace"] != namespace:
                continue
            release = {
                "name": r["name"], "namespace": r["namespace"], "version": r.get("revision", 1),
                "info": {"first_deployed": deployed, "last_deployed": deployed, "deleted": "",
                         "description": r.get("description", "Install complete"), "status": r["status"]},
                "chart": {"metadata": {"name": r["chart"], "version": r["version"],
                                       "appVersion": r.get("app_version", ""), "apiVersion": "v2"},
                          "templates": [], "values": {}},
                "config": r.get("values", {}), "manifest": "",
            }
            encoded = base64.b64encode(gzip.compress(json.dumps(release).encode()))
            labels = {"name": r["name"], "owner": "helm", "status": r["status"], "version": str(release["version"])}
            out.append({"apiVersion": "v1", "kind": "Secret", "type": "helm.sh/release.v1",
                        "metadata": self.meta(f"sh.helm.release.v1.{r['name']}.v{release['version']}", r["namespace"],
                                              labels),
                        "data": {"release": base64.b64encode(encoded).decode()}})
        return out

    def applications(self, namespace):
        if namespace != "argocd":
            return []
        return [self.application(a) for a in self.scenario.get("applications", [])]

    def pod(self, spec):
        containers = spec.get("containers", [{"name": "main"}])
        statuses = []
        for c in containers:
            state = c.get("state", {"running": {"startedAt": rfc3339(self.created)}})
            statuses.append({"name": c["name"], "ready": "running" in state, "restartCount": c.get("restarts", 0),
                             "state": state, "image": c.get("image", "example.invalid/" + c["name"] + ":1"),
                             "imageID": "", "started": "running" in state})
        status = {"phase": spec.get("phase", "Running"), "containerStatuses": statuses}
        if spec.get("unscheduled"):
            # A pod no node took yet has no container statuses at all.
            status = {"phase": "Pending", "conditions": [
                {"type": "PodScheduled", "status": "False", "reason": "Unschedulable"}]}
        return {
            "apiVersion": "v1", "kind": "Pod",
            "metadata": self.meta(spec["name"], spec["namespace"], spec.get("labels")),
            "spec": {"containers": [{"name": c["name"], "image": c.get("image", "example.invalid/" + c["name"] + ":1")}
                                    for c in containers],
                     "nodeName": "k3d-dev-agent-0"},
            "status": status,
        }

    def pods(self, namespace):
        return [self.pod(p) for p in self.scenario.get("pods", []) if p["namespace"] == namespace]

    def pod_log(self, namespace, name, container):
        """(status code, text): a container that never started has no log."""
        for p in self.scenario.get("pods", []):
            if p["namespace"] == namespace and p["name"] == name:
                for c in p.get("containers", [{"name": "main"}]):
                    if container not in ("", c["name"]):
                        continue
                    if p.get("unscheduled"):
                        return 400, f'container "{c["name"]}" in pod "{name}" is waiting to start: PodInitializing'
                    waiting = c.get("state", {}).get("waiting")
                    if waiting and "log" not in c:
                        return 400, (f'container "{c["name"]}" in pod "{name}" is waiting to start: '
                                     f'{waiting.get("reason", "ContainerCreating")}')
                    return 200, c.get("log", "")
        return 404, None

    def events(self, namespace):
        now = datetime.datetime.now(datetime.timezone.utc)
        out = []
        for i, e in enumerate(self.scenario.get("events", [])):
            if e["namespace"] != namespace:
                continue
            at = now - datetime.timedelta(seconds=e.get("age", 10))
            event = {
                "apiVersion": "v1", "kind": "Event",
                "metadata": self.meta(f"{e['object']}.{i:04x}", namespace),
                "involvedObject": {"kind": e.get("kind", "Pod"), "namespace": namespace, "name": e["object"],
                                   "apiVersion": "v1"},
                "reason": e["reason"], "message": e["message"], "type": e.get("type", "Warning"),
            }
            if e.get("series"):
                # The newer event API (the scheduler's, for one) leaves the
                # old timestamps empty and sets eventTime instead.
                event.update(firstTimestamp=None, lastTimestamp=None, eventTime=at.strftime("%Y-%m-%dT%H:%M:%S.%fZ"),
                             reportingComponent="default-scheduler", reportingInstance="default-scheduler",
                             action="Scheduling", source={})
            else:
                event.update(firstTimestamp=rfc3339(at), lastTimestamp=rfc3339(at), count=1,
                             source={"component": "kubelet"})
            out.append(event)
        return out


# ------------------------------------------------------------ selectors ----

def field_value(obj, dotted):
    for part in dotted.split("."):
        if not isinstance(obj, dict):
            return None
        obj = obj.get(part)
    return obj


def parse_selector(text):
    """"a=b,c!=d" as [(key, op, value)]; a bare key means "exists"."""
    terms = []
    for term in filter(None, (t.strip() for t in (text or "").split(","))):
        match = re.fullmatch(r"([^=!]+?)\s*(==|=|!=)\s*(.*)", term)
        terms.append((match.group(1), match.group(2), match.group(3)) if match else (term, "exists", ""))
    return terms


def matches(terms, lookup):
    for key, op, value in terms:
        actual = lookup(key)
        if op == "exists" and actual is None:
            return False
        if op in ("=", "==") and actual != value:
            return False
        if op == "!=" and actual == value:
            return False
    return True


def select(items, query):
    labels = parse_selector(query.get("labelSelector", [""])[0])
    fields = parse_selector(query.get("fieldSelector", [""])[0])
    out = []
    for item in items:
        item_labels = item["metadata"].get("labels", {})
        if not matches(labels, item_labels.get):
            continue
        if not matches(fields, lambda key, it=item: field_value(it, key)):
            continue
        out.append(item)
    return out


# --------------------------------------------------------------- server ----

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    cluster = None  # set by main
    log_path = None
    log_lock = threading.Lock()

    def log_message(self, *_args):  # keep the test output clean
        pass

    def record(self, parsed):
        if not self.log_path:
            return
        line = json.dumps({"method": self.command, "path": parsed.path, "query": parsed.query,
                           "time": round(self.cluster.elapsed(), 3)})
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    def send_json(self, code, body):
        data = json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_text(self, text):
        data = text.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def failure(self, code, reason, message, details=None):
        self.send_json(code, {"kind": "Status", "apiVersion": "v1", "metadata": {}, "status": "Failure",
                              "message": message, "reason": reason, "details": details or {}, "code": code})

    def not_found(self, kind, name, group=""):
        plural = f"{kind}.{group}" if group else kind
        self.failure(404, "NotFound", f'{plural} "{name}" not found', {"name": name, "group": group, "kind": kind})

    def listing(self, kind, api_version, items, query):
        self.send_json(200, {"kind": kind + "List", "apiVersion": api_version, "metadata": {"resourceVersion": "1"},
                             "items": select(items, query)})

    def one(self, kind, name, items, group=""):
        for item in items:
            if item["metadata"]["name"] == name:
                self.send_json(200, item)
                return
        self.not_found(kind, name, group)

    def do_GET(self):  # noqa: N802 (the base class names it)
        parsed = urllib.parse.urlsplit(self.path)
        self.record(parsed)
        query = urllib.parse.parse_qs(parsed.query)
        parts = [p for p in parsed.path.split("/") if p]
        remote_pause(self.cluster.scenario)
        try:
            if not self.from_store(parts, query):
                self.route(parts, query)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up (an interrupted kubectl)

    def do_POST(self):  # noqa: N802
        # exec, port-forward and every change: this server only answers reads.
        parsed = urllib.parse.urlsplit(self.path)
        self.record(parsed)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        remote_pause(self.cluster.scenario)
        if self.command == "POST" and parsed.path == "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews":
            protobuf = "protobuf" in self.headers.get("Content-Type", "")
            review = review_from_protobuf(body) if protobuf else json.loads(body or b"{}")
            self.send_json(201, access_review(self.cluster.scenario, review))
            return
        if self.cluster.scenario.get("writable") and self.into_store(parsed, body):
            return
        self.failure(405, "MethodNotAllowed", "the test API server is read-only")

    do_PUT = do_PATCH = do_DELETE = do_POST

    def route(self, parts, query):
        if parts == ["version"]:
            self.send_json(200, remote_version(self.cluster.scenario))
        elif self.remote_route(parts, query):
            pass
        elif parts == ["api"]:
            # The plain form also answers a request for aggregated discovery:
            # the client then falls back to one request per group version.
            self.send_json(200, {"kind": "APIVersions", "versions": ["v1"], "serverAddressByClientCIDRs": [
                {"clientCIDR": "0.0.0.0/0", "serverAddress": self.headers.get("Host", "127.0.0.1")}]})
        elif parts == ["apis"]:
            version = {"groupVersion": f"{ARGO_GROUP}/{ARGO_VERSION}", "version": ARGO_VERSION}
            self.send_json(200, {"kind": "APIGroupList", "apiVersion": "v1", "groups": [
                {"name": ARGO_GROUP, "versions": [version], "preferredVersion": version}] + self.remote_groups()})
        elif parts == ["api", "v1"]:
            self.send_json(200, {"kind": "APIResourceList", "groupVersion": "v1",
                                 "resources": CORE_RESOURCES + REMOTE_CORE_RESOURCES})
        elif parts == ["apis", ARGO_GROUP, ARGO_VERSION]:
            self.send_json(200, {"kind": "APIResourceList", "apiVersion": "v1",
                                 "groupVersion": f"{ARGO_GROUP}/{ARGO_VERSION}", "resources": ARGO_RESOURCES})
        elif parts[:2] == ["api", "v1"]:
            self.core(parts[2:], query)
        elif parts[:3] == ["apis", ARGO_GROUP, ARGO_VERSION]:
            self.argo(parts[3:], query)
        else:
            self.failure(404, "NotFound", "the server could not find the requested resource")

    def from_store(self, parts, query):
        """A read the store answers: True when it did."""
        where = Store.address(parts)
        if where is None or not self.cluster.scenario.get("writable"):
            return False
        found = self.cluster.store.get(where)
        if found is None and where[3] is None and where[1] and where[1] not in self.cluster.namespaces():
            # A namespace only the store knows holds nothing else.
            kinds = {r["name"]: r["kind"] for r in CORE_RESOURCES + REMOTE_CORE_RESOURCES}
            self.listing(kinds.get(where[2], ""), where[0], [], query)
            return True
        if found is None:
            return False
        if where[3] is not None:
            self.send_json(200, found)
        else:
            kind = found[0].get("kind", "")
            self.listing(kind, found[0].get("apiVersion", where[0]), found, query)
        return True

    def into_store(self, parsed, body):
        """A change the store makes: True when the path names an object or collection."""
        where = Store.address([p for p in parsed.path.split("/") if p])
        if where is None:
            return False
        code, answer = self.cluster.store.write(self.command, where, body, self.headers.get("Content-Type", ""))
        if isinstance(answer, tuple):
            self.failure(code, *answer)
        else:
            self.send_json(code, answer)
        return True

    def openapi(self, rest):
        """OpenAPI v3 for every group version served: one schema per kind
        that takes any object, so that a client's validation (Helm's) passes
        whatever it sends."""
        versions = {"api/v1": ("", "v1", CORE_RESOURCES + REMOTE_CORE_RESOURCES),
                    f"apis/{ARGO_GROUP}/{ARGO_VERSION}": (ARGO_GROUP, ARGO_VERSION, ARGO_RESOURCES)}
        for group, (version, resources) in REMOTE_GROUPS.items():
            versions[f"apis/{group}/{version}"] = (group, version, resources)
        if not rest:
            self.send_json(200, {"paths": {path: {"serverRelativeURL": f"/openapi/v3/{path}?hash=1"}
                                           for path in versions}})
            return
        path = "/".join(rest)
        if path not in versions:
            self.failure(404, "NotFound", "the server could not find the requested resource")
            return
        group, version, resources = versions[path]
        schemas = {}
        for r in resources:
            if "/" in r["name"]:
                continue
            schemas[f"{group or 'core'}.{version}.{r['kind']}"] = {
                "type": "object", "x-kubernetes-preserve-unknown-fields": True,
                "x-kubernetes-group-version-kind": [{"group": group, "version": version, "kind": r["kind"]}]}
        self.send_json(200, {"openapi": "3.0.0", "info": {"title": "Kubernetes", "version": "v1"}, "paths": {},
                             "components": {"schemas": schemas}})

    def remote_groups(self):
        groups = []
        for name, (version, _) in REMOTE_GROUPS.items():
            entry = {"groupVersion": f"{name}/{version}", "version": version}
            groups.append({"name": name, "versions": [entry], "preferredVersion": entry})
        return groups

    def remote_route(self, parts, query):
        """The remote cluster's reads; False for a path that is not one."""
        c = self.cluster
        if parts[:2] == ["openapi", "v3"]:
            self.openapi(parts[2:])
            return True
        if parts == ["openapi", "v2"]:
            # Clients validate against the schema of each kind (Helm does);
            # a document with none validates nothing. Asked for in protobuf
            # only: swagger "2.0" (field 1) and info (field 2: title, version).
            info = proto_text(1, "Kubernetes") + proto_text(2, "v1")
            data = proto_text(1, "2.0") + bytes([2 << 3 | 2, len(info)]) + info
            self.send_response(200)
            self.send_header("Content-Type", "application/com.github.proto-openapi.spec.v2.v1.0+protobuf")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return True
        if parts == ["apis", "apiextensions.k8s.io", "v1", "customresourcedefinitions"]:
            self.listing("CustomResourceDefinition", "apiextensions.k8s.io/v1", [], query)
            return True
        if parts == ["api", "v1", "nodes"]:
            self.listing("Node", "v1", remote_nodes(c), query)
            return True
        group = REMOTE_GROUPS.get(parts[1]) if len(parts) == 3 and parts[0] == "apis" else None
        if group and parts[2] == group[0]:
            self.send_json(200, {"kind": "APIResourceList", "apiVersion": "v1",
                                 "groupVersion": f"{parts[1]}/{parts[2]}", "resources": group[1]})
            return True
        if parts == ["apis", "networking.k8s.io", "v1", "ingressclasses"]:
            self.listing("IngressClass", "networking.k8s.io/v1", remote_classes(c, "IngressClass", "ingressClasses"),
                         query)
            return True
        if parts == ["apis", "storage.k8s.io", "v1", "storageclasses"]:
            self.listing("StorageClass", "storage.k8s.io/v1", remote_classes(c, "StorageClass", "storageClasses"),
                         query)
            return True
        return False

    def core(self, rest, query):
        c = self.cluster
        if rest == ["namespaces"]:
            self.listing("Namespace", "v1", [c.namespace(n) for n in c.namespaces()], query)
            return
        # --all-namespaces listings (`helm list -A` reads every namespace's secrets).
        if rest == ["pods"]:
            self.listing("Pod", "v1", [p for n in c.namespaces() for p in c.pods(n)], query)
            return
        if rest == ["events"]:
            self.listing("Event", "v1", [e for n in c.namespaces() for e in c.events(n)], query)
            return
        if rest == ["secrets"]:
            self.listing("Secret", "v1", c.helm_release_secrets(), query)
            return
        if len(rest) < 2 or rest[0] != "namespaces":
            self.failure(404, "NotFound", "the server could not find the requested resource")
            return
        ns = rest[1]
        if ns not in c.namespaces():
            self.not_found("namespaces", ns)
            return
        rest = rest[2:]
        if not rest:
            self.send_json(200, c.namespace(ns))
        elif rest == ["pods"]:
            self.listing("Pod", "v1", c.pods(ns), query)
        elif rest[0] == "pods" and len(rest) == 2:
            self.one("pods", rest[1], c.pods(ns))
        elif rest[0] == "pods" and len(rest) == 3 and rest[2] == "log":
            code, text = c.pod_log(ns, rest[1], query.get("container", [""])[0])
            if code == 404:
                self.not_found("pods", rest[1])
                return
            if code != 200:
                self.failure(code, "BadRequest", text)
                return
            tail = query.get("tailLines", [None])[0]
            if tail is not None:
                lines = text.splitlines(keepends=True)
                text = "".join(lines[-int(tail):]) if int(tail) > 0 else ""
            self.send_text(text)
        elif rest == ["events"]:
            self.listing("Event", "v1", c.events(ns), query)
        elif rest == ["secrets"]:
            # Helm keeps its releases in secrets labelled owner=helm.
            self.listing("Secret", "v1", c.helm_release_secrets(ns), query)
        else:
            self.failure(404, "NotFound", "the server could not find the requested resource")

    def argo(self, rest, query):
        c = self.cluster
        if len(rest) < 3 or rest[0] != "namespaces":
            if rest in (["applications"], ["applicationsets"]):  # --all-namespaces
                rest = ["namespaces", "argocd"] + rest
            else:
                self.failure(404, "NotFound", "the server could not find the requested resource")
                return
        ns, kind, name = rest[1], rest[2], rest[3] if len(rest) > 3 else None
        if kind == "applications":
            hold = c.scenario.get("hold", {}).get("applications", 0)
            if name is None:
                c.listed()
            if hold and name is None:
                time.sleep(hold)
            items = c.applications(ns)
            if name is None:
                self.listing("Application", f"{ARGO_GROUP}/{ARGO_VERSION}", items, query)
            else:
                self.one("applications", name, items, ARGO_GROUP)
        elif kind == "applicationsets":
            if name is None:
                self.listing("ApplicationSet", f"{ARGO_GROUP}/{ARGO_VERSION}", [], query)
            else:
                self.not_found("applicationsets", name, ARGO_GROUP)
        else:
            self.failure(404, "NotFound", "the server could not find the requested resource")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()
    with open(args.scenario, encoding="utf-8") as f:
        scenario = json.load(f)

    Handler.cluster = Cluster(scenario, time.monotonic())
    Handler.log_path = args.log
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    # Written last and renamed into place: a reader never sees half a number.
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
