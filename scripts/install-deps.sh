#!/usr/bin/env bash
# Installs the Debian packages that building and testing nimbrel need.
# Safe to run again: apt-get skips what is already there. Must run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang clang-14 clang-tidy clang-format libclang-rt-14-dev
  libexpected-dev libfmt-dev libyaml-cpp-dev nlohmann-json3-dev libutf8proc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pytest python3-pexpect python3-yaml
  git jq mkcert bash tmux zsh fish
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
