#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and testing tovrik needs, from Debian's packages. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libxml2-dev libncurses-dev libsystemd-dev systemd-journal-remote
  googletest libgtest-dev
  python3 tmux valgrind strace zsh
  libxml2-utils time
  nlohmann-json3-dev jq mandoc dpkg-dev file lintian
)
# Packages that run a service. The tests start their own instances on 127.0.0.1 and stop them;
# a service the package would start and enable on its own is not wanted on a build machine.
service_packages=()
if [[ "${TOVRIK_REAL_CLIENT:-1}" == 1 ]]; then
  packages+=(libboinc-app-dev)
  service_packages+=(boinc-client)
fi
if [[ "${TOVRIK_FUZZ:-1}" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [[ "${TOVRIK_METRICS:-1}" == 1 ]]; then
  service_packages+=(prometheus prometheus-node-exporter)  # promtool comes with prometheus
fi

# Debian's hook that invoke-rc.d and deb-systemd-invoke ask before they start a service, and
# the directory that exists while systemd runs; tests/scripts/test_install_deps.py points them
# elsewhere.
policy=${TOVRIK_POLICY_RC_D:-/usr/sbin/policy-rc.d}
systemd_runtime=${TOVRIK_SYSTEMD_RUNTIME:-/run/systemd/system}

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

missing_of() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

updated=0
apt_install() {
  if ((updated == 0)); then
    $sudo apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

added_policy=0
remove_policy() {
  if ((added_policy)); then
    $sudo rm -f "$policy"
    added_policy=0
  fi
}
trap remove_policy EXIT

# Installs service packages with their services neither started (a policy-rc.d that refuses,
# when the machine has none) nor enabled afterwards. Only packages installed here are touched:
# a service the machine already had stays as its owner set it.
install_service_packages() {
  local package unit status=0
  if [[ ! -e $policy ]]; then
    added_policy=1
    printf '#!/bin/sh\n# tovrik install-deps.sh: start no service while it installs\nexit 101\n' |
      $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
  fi
  apt_install "$@" || status=$?
  remove_policy
  ((status == 0)) || return "$status"
  # A hook of the machine's own may have let a service start: it is stopped, with systemd
  # when systemd runs, else through its init script. deb-systemd-helper removes a unit's links
  # with or without a running systemd, and keeps them removed when the package is upgraded.
  for package in "$@"; do
    while read -r unit; do
      if [[ -d $systemd_runtime ]]; then $sudo systemctl stop "$unit" >/dev/null 2>&1 || true; fi
      $sudo deb-systemd-helper disable "$unit" >/dev/null 2>&1 || true
    done < <(dpkg -L "$package" |
      sed -nE 's#^(/usr)?/lib/systemd/system/([^/]+\.(service|timer|socket))$#\2#p')
    while read -r unit; do
      if [[ ! -d $systemd_runtime ]]; then
        $sudo invoke-rc.d "$unit" stop >/dev/null 2>&1 || true
      fi
      $sudo update-rc.d "$unit" disable >/dev/null 2>&1 || true
    done < <(dpkg -L "$package" | sed -nE 's#^/etc/init\.d/([^/]+)$#\1#p')
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
if ((${#missing[@]})); then apt_install "${missing[@]}"; fi
mapfile -t missing < <(missing_of "${service_packages[@]}")
if ((${#missing[@]})); then install_service_packages "${missing[@]}"; fi
