"""The world a benchmark of `nimbrel chart install` runs in: a private temporary
directory with HOME, TMPDIR and XDG places, the fake programs of tests/fakes
first on PATH (then only a few basic system tools), one fake cluster "dev",
the app-of-apps chart served from a local bare repository, and the values
file the non-interactive installation reads. Shared by the chart benchmarks
in this directory."""

import os
import shutil
import sys
import tempfile
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from chart_repo import serve_charts  # noqa: E402
from fakes import Fakes  # noqa: E402

SYSTEM_TOOLS = ("sh", "bash", "env", "python3", "cat", "sleep", "git", "jq", "mkcert", "rm", "ls", "mkdir", "tr")


def nimbrel_binary(argv):
    """The binary named on the command line, in $NIMBREL_BIN, or the release build's."""
    path = argv[1] if len(argv) > 1 else os.environ.get("NIMBREL_BIN", os.path.join(ROOT, "build/release/nimbrel"))
    if not os.access(path, os.X_OK):
        sys.exit(f"nimbrel binary not found: {path} (build the release preset first)")
    return os.path.abspath(path)


class ChartEnv:
    """Call close() (or use `with`) to remove the directory."""

    def __init__(self):
        self.root_dir = tempfile.mkdtemp(prefix="nimbrel-bench-")
        root = self.root_dir
        self.home = os.path.join(root, "home")
        self.work = os.path.join(root, "work")
        state = os.path.join(root, "fake-state")
        fakes_dir = os.path.join(root, "fakes")
        sysbin = os.path.join(root, "sysbin")
        for d in (self.home, self.work, state, fakes_dir, sysbin, os.path.join(root, "tmp")):
            os.makedirs(d)
        for tool in SYSTEM_TOOLS:
            found = shutil.which(tool, path="/usr/bin:/bin")
            if found:
                os.symlink(found, os.path.join(sysbin, tool))
        source = os.path.join(ROOT, "tests", "fakes")
        for entry in os.listdir(source):
            full = os.path.join(source, entry)
            if os.access(full, os.X_OK) and not os.path.isdir(full):
                os.symlink(full, os.path.join(fakes_dir, entry))
        self.vars = {
            "PATH": os.pathsep.join([fakes_dir, sysbin]),
            "HOME": self.home,
            "TMPDIR": os.path.join(root, "tmp"),
            "TERM": "dumb",
            "LANG": "C.UTF-8",
            "FAKE_STATE_DIR": state,
        }
        for variable, place in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                                ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
            os.makedirs(os.path.join(self.home, place))
            self.vars[variable] = os.path.join(self.home, place)

        self.fakes = Fakes(state)
        self.fakes.docker(running=True)
        self.fakes.add_cluster("dev")
        # serve_charts wants the shape of the end-to-end tests' Env.
        import pathlib
        serve_charts(types.SimpleNamespace(vars=self.vars, root=pathlib.Path(root), home=pathlib.Path(self.home)))
        with open(os.path.join(self.work, "helm-values.yaml"), "w", encoding="utf-8") as f:
            f.write("deployment:\n  oss:\n    enabled: true\n")

    def install_argv(self, binary, mode="oss-tenant"):
        return [binary, "chart", "install", "dev", "--deployment-mode", mode, "--non-interactive"]

    def close(self):
        shutil.rmtree(self.root_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
