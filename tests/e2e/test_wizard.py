"""The configuration wizard through the real terminal prompts: arrow keys,
masked input, defaults and the allow-list loop, one full run per deployment
mode, and Ctrl+C in a text input."""

import io
import os
import re
import stat

import pexpect
import yaml

from conftest import finish

DOWN = "\x1b[B"
ENTER = "\r"
CTRL_C = "\x03"

BASE_VALUES = """\
# kept by the user
deployment:
  oss:
    repository:
      branch: develop
registry:
  ghcr:
    username: ghuser
    email: gh@example.org
custom:
  flag: yes
  items: [1, "two"]
"""


def start(env, *args):
    child = env.spawn(*args, binary=env.tool("wizard_driver"))
    child.logfile_read = io.StringIO()
    return child


def answer(child, prompt, keys):
    """Waits for a prompt, then types."""
    child.expect(re.escape(prompt))
    child.send(keys)


def written(env):
    path = env.work / "helm-values-tmp.yaml"
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)


def assert_hidden(child, *secrets):
    shown = child.logfile_read.getvalue()
    for secret in secrets:
        assert secret not in shown


def test_oss_interactive_run(env):
    (env.work / "helm-values.yaml").write_text(BASE_VALUES)
    child = start(env)
    answer(child, "Deployment Mode", ENTER)
    answer(child, "Configuration Mode", DOWN + ENTER)
    answer(child, "OSS repository branch", DOWN + ENTER)
    answer(child, "Enter OSS Git branch name", "feature/e2e" + ENTER)  # first key replaces "develop"
    answer(child, "Docker credentials", DOWN + ENTER)
    answer(child, "Docker Registry Username", ENTER)  # default "default"
    answer(child, "Docker Registry Password/Token", "dock-secret" + ENTER)
    answer(child, "Docker Registry Email", "me@example.org" + ENTER)
    answer(child, "Ingress type", DOWN + ENTER)
    answer(child, "Create a New Domain at", "demo.ngrok.app" + ENTER)
    answer(child, "Generate a New API key at", "ngrok-api-key" + ENTER)
    answer(child, "Add Tunnel Authtoken at", "ngrok-auth-token" + ENTER)
    answer(child, "Configure IP allowlist", DOWN + ENTER)
    answer(child, "IP in CIDR #1", "10.0.0.0/8" + ENTER)
    answer(child, "IP in CIDR #2", "192.168.0.0/16" + ENTER)
    answer(child, "IP in CIDR #3", ENTER)
    child.expect("WIZARD DONE helm-values-tmp.yaml mode=oss sections=deployment,branch,docker,ingress")
    status, _ = finish(child)
    assert status == 0

    values = written(env)
    assert values["deployment"]["oss"]["enabled"] is True
    assert values["deployment"]["saas"]["enabled"] is False
    assert values["deployment"]["oss"]["repository"]["branch"] == "feature/e2e"
    assert values["registry"]["docker"] == {"username": "default", "password": "dock-secret",
                                            "email": "me@example.org"}
    ngrok = values["deployment"]["oss"]["ingress"]["ngrok"]
    assert ngrok == {"enabled": True, "url": "demo.ngrok.app",
                     "credentials": {"apiKey": "ngrok-api-key", "authtoken": "ngrok-auth-token"},
                     "allowedIPs": ["10.0.0.0/8", "192.168.0.0/16"]}
    assert values["deployment"]["oss"]["ingress"]["localhost"] == {"enabled": False}
    assert values["custom"] == {"flag": True, "items": [1, "two"]}
    assert (env.work / "helm-values.yaml").read_text() == BASE_VALUES
    assert_hidden(child, "dock-secret", "ngrok-api-key", "ngrok-auth-token")


def test_saas_tenant_interactive_run(env):
    child = start(env)
    answer(child, "Deployment Mode", DOWN + ENTER)
    answer(child, "Configuration Mode", DOWN + ENTER)
    answer(child, "Read Contents token for SaaS repository", "repo-token" + ENTER)
    answer(child, "Read Contents token for SaaS Config repository", "config-token" + ENTER)
    answer(child, "GHCR credentials", ENTER)  # only "Configure GHCR credentials" without a file
    answer(child, "GHCR Registry Username", "octo" + ENTER)
    answer(child, "GHCR Registry Password/Token", "ghp-token" + ENTER)
    answer(child, "GHCR Registry Email", ENTER)
    answer(child, "SaaS tenant repository branch", DOWN + ENTER)
    answer(child, "Enter SaaS tenant repository branch name", "saas-next" + ENTER)
    answer(child, "OSS tenant repository branch", ENTER)  # keep 'main'
    answer(child, "Docker credentials", ENTER)  # none
    answer(child, "Ingress type", DOWN + ENTER)  # gcp
    answer(child, "Enter domain prefix for GCP deployment", ENTER)
    child.expect("WIZARD DONE helm-values-tmp.yaml mode=saas sections=deployment,saas,docker,ingress")
    status, _ = finish(child)
    assert status == 0

    values = written(env)
    saas = values["deployment"]["saas"]
    assert saas["enabled"] is True
    assert saas["repository"] == {"password": "repo-token", "branch": "saas-next"}
    assert saas["config"] == {"password": "config-token"}
    assert saas["ingress"] == {"gcp": {"enabled": True, "tenantID": "nimbrel-tenant"},
                               "localhost": {"enabled": False}}
    assert values["deployment"]["oss"] == {"enabled": False, "repository": {"branch": "main"}}
    assert values["registry"] == {"ghcr": {"username": "octo", "password": "ghp-token",
                                           "email": "someone@example.com"}}
    assert_hidden(child, "repo-token", "config-token", "ghp-token")


def test_saas_shared_default_run_keeps_ghcr_credentials(env):
    (env.work / "helm-values.yaml").write_text(BASE_VALUES)
    child = start(env)
    answer(child, "Deployment Mode", DOWN + DOWN + ENTER)
    answer(child, "Configuration Mode", ENTER)
    answer(child, "Read Contents token for SaaS repository", "repo-token" + ENTER)
    answer(child, "Read Contents token for SaaS Config repository", ENTER)
    answer(child, "Keep existing GHCR credentials (ghuser)", ENTER)
    answer(child, "GHCR Registry Password/Token (required)", "ghp-again" + ENTER)
    child.expect("WIZARD DONE helm-values-tmp.yaml mode=saas-shared sections=deployment,saas,docker")
    status, _ = finish(child)
    assert status == 0

    values = written(env)
    assert values["deployment"]["saas"]["repository"] == {"password": "repo-token", "branch": "main"}
    assert values["deployment"]["saas"]["config"] == {"password": ""}
    assert values["deployment"]["oss"]["repository"]["branch"] == "develop"
    assert values["registry"]["ghcr"] == {"username": "ghuser", "password": "ghp-again",
                                          "email": "gh@example.org"}
    assert_hidden(child, "repo-token", "ghp-again")


def test_mode_from_the_caller_skips_the_first_list(env):
    child = start(env, "oss")
    answer(child, "Configuration Mode", ENTER)
    child.expect("WIZARD DONE helm-values-tmp.yaml mode=oss sections=deployment")
    status, output = finish(child)
    assert status == 0
    assert "Deployment Mode" not in child.logfile_read.getvalue()
    assert written(env) == {"deployment": {"oss": {"enabled": True}, "saas": {"enabled": False}}}


def test_ctrl_c_in_a_text_input_ends_the_process_without_a_file(env):
    (env.work / "helm-values.yaml").write_text(BASE_VALUES)
    child = start(env)
    answer(child, "Deployment Mode", ENTER)
    answer(child, "Configuration Mode", DOWN + ENTER)
    answer(child, "OSS repository branch", DOWN + ENTER)
    answer(child, "Enter OSS Git branch name", "half" + CTRL_C)
    status, _ = finish(child)
    assert status == 1
    assert "WIZARD DONE" not in child.logfile_read.getvalue()
    assert sorted(os.listdir(env.work)) == ["helm-values.yaml"]
    assert (env.work / "helm-values.yaml").read_text() == BASE_VALUES


def test_ctrl_c_in_a_list_is_returned_as_its_error(env):
    child = start(env)
    answer(child, "Deployment Mode", ENTER)
    answer(child, "Configuration Mode", CTRL_C)
    status, _ = finish(child)
    assert status == 1
    assert os.listdir(env.work) == []
