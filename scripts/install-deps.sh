#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and testing tovrik needs, from Debian's packages. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libxml2-dev libncurses-dev
  googletest libgtest-dev
  python3 tmux valgrind strace
  libxml2-utils time
  nlohmann-json3-dev jq mandoc dpkg-dev file lintian
)
if [[ "${TOVRIK_REAL_CLIENT:-1}" == 1 ]]; then
  packages+=(boinc-client libboinc-app-dev)
fi
if [[ "${TOVRIK_FUZZ:-1}" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
# Packages that run a service. The tests start their own instances on 127.0.0.1 and stop them;
# a service the package would start and enable on its own is not wanted on a build machine.
service_packages=()
if [[ "${TOVRIK_METRICS:-1}" == 1 ]]; then
  service_packages+=(prometheus prometheus-node-exporter)  # promtool comes with prometheus
fi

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

# Installs service packages with their services neither started (a policy-rc.d that refuses,
# when the machine has none) nor enabled afterwards. Only packages installed here are touched:
# a service the machine already had stays as its owner set it.
install_service_packages() {
  local policy=/usr/sbin/policy-rc.d added_policy=0 package unit status=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\n# tovrik install-deps.sh: start no service while it installs\nexit 101\n' |
      $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    added_policy=1
  fi
  apt_install "$@" || status=$?
  if ((added_policy)); then $sudo rm -f "$policy"; fi
  ((status == 0)) || return "$status"
  for package in "$@"; do
    while read -r unit; do
      $sudo deb-systemd-helper disable "$unit" >/dev/null 2>&1 || true
    done < <(dpkg -L "$package" | sed -n 's|^/lib/systemd/system/\([^/]*\.\(service\|timer\|socket\)\)$|\1|p')
    while read -r unit; do
      $sudo update-rc.d "$unit" disable >/dev/null 2>&1 || true
    done < <(dpkg -L "$package" | sed -n 's|^/etc/init\.d/\([^/]*\)$|\1|p')
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
if ((${#missing[@]})); then apt_install "${missing[@]}"; fi
mapfile -t missing < <(missing_of "${service_packages[@]}")
if ((${#missing[@]})); then install_service_packages "${missing[@]}"; fi
