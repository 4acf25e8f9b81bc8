#!/usr/bin/env bash
# Installs what building and testing tovrik needs, from Debian's packages. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libxml2-dev libncurses-dev
  googletest libgtest-dev
  python3 tmux valgrind
  libxml2-utils time
  nlohmann-json3-dev jq mandoc dpkg-dev file
)
if [[ "${TOVRIK_REAL_CLIENT:-1}" == 1 ]]; then
  packages+=(boinc-client libboinc-app-dev)
fi
if [[ "${TOVRIK_FUZZ:-1}" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
