"""A local bare git repository holding the app-of-apps chart, and a git
configuration in the test's HOME that sends the platform's chart addresses
there, so the installation clones for real without a network."""

import subprocess

OSS_TENANT_CHARTS = "https://github.com/nimbrel-platform/nimbrel-oss-tenant-charts.git"


def _git(*args, cwd, env):
    subprocess.run(["git", *args], cwd=str(cwd), env=env, check=True, capture_output=True)


def serve_charts(env, address=OSS_TENANT_CHARTS, branch="main"):
    """Makes `address` clone from a bare repository in the test's directory."""
    git_env = dict(env.vars)
    git_env.update(GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.invalid")
    source = env.root / "charts-src"
    chart = source / "manifests" / "app-of-apps"
    chart.mkdir(parents=True)
    (chart / "Chart.yaml").write_text("apiVersion: v2\nname: app-of-apps\nversion: 0.1.0\n")
    (chart / "values.yaml").write_text("{}\n")
    bare = env.root / "charts.git"
    _git("init", "-q", "-b", branch, str(source), cwd=env.root, env=git_env)
    _git("add", ".", cwd=source, env=git_env)
    _git("commit", "-q", "-m", "chart", cwd=source, env=git_env)
    _git("clone", "-q", "--bare", str(source), str(bare), cwd=env.root, env=git_env)
    with open(env.home / ".gitconfig", "a", encoding="utf-8") as f:
        f.write(f'[url "file://{bare}"]\n\tinsteadOf = {address}\n')
    return bare
