#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package in a build directory of its own (Release, no tests), checks what
# `cmake --install` and the package hold, installs the package, runs the installed program and
# removes the package again, whatever happens. Needs root (or sudo), dpkg-dev and apt.
# Usage: tests/package.sh [build directory]   (default: build-package in the repository)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-package}
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

fail() {
    echo "package test: FAIL: $*" >&2
    exit 1
}

# Someone's own tovrik package must not be replaced and then removed by a test.
if dpkg-query -W -f='${Status}' tovrik 2>/dev/null | grep -q "install ok installed"; then
    fail "a tovrik package is installed already; remove it first (dpkg -r tovrik)"
fi

stage=$(mktemp -d)
installed=0
cleanup() {
    if ((installed)); then
        $sudo dpkg -r tovrik >/dev/null || echo "package test: dpkg -r tovrik failed" >&2
    fi
    rm -rf "$stage"
}
trap cleanup EXIT

echo "== build in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVRIK_TESTS=OFF \
    -DTOVRIK_SANITIZE=OFF -DTOVRIK_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

echo "== cmake --install under a prefix"
cmake --install "$build" --prefix "$stage/usr" >/dev/null
for file in bin/tovrik share/man/man1/tovrik.1.gz share/bash-completion/completions/tovrik \
    share/zsh/vendor-completions/_tovrik \
    lib/systemd/system/tovrik-metrics.service lib/systemd/system/tovrik-metrics.timer \
    share/doc/tovrik/examples/tovrik-alerts.yml share/doc/tovrik/examples/tovrik-alerts-test.yml \
    share/doc/tovrik/copyright share/doc/tovrik/changelog.Debian.gz; do
    [[ -f $stage/usr/$file ]] || fail "cmake --install did not put $file under the prefix"
done
grep -q "^ExecStart=$stage/usr/bin/tovrik --metrics " \
    "$stage/usr/lib/systemd/system/tovrik-metrics.service" ||
    fail "the installed service does not run the installed program"
[[ $("$stage/usr/bin/tovrik" -v) == "tovrik version 2.02" ]] || fail "the installed program"

echo "== cpack"
rm -f "$build"/tovrik_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tovrik_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "expected one tovrik_*.deb in $build"
deb=$(realpath "${debs[0]}")  # apt-get takes a file only as a path with a slash
echo "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
for package in libxml2 'libncurses6|libncursesw6' libtinfo6 'libstdc\+\+6' libc6; do
    grep -Eq "(^|, )($package)( |,|$)" <<<"$depends" || fail "Depends lacks $package"
done
[[ $(field Package) == tovrik ]] || fail "Package: $(field Package)"
[[ $(field Version) == 2.02-* ]] || fail "Version: $(field Version)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ $(field Maintainer) == *tovrik*'<'*@*'>' ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == *BOINC* ]] || fail "Description: $(field Description)"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tovrik ./usr/share/man/man1/tovrik.1.gz \
    ./usr/share/bash-completion/completions/tovrik ./usr/share/zsh/vendor-completions/_tovrik \
    ./lib/systemd/system/tovrik-metrics.service ./lib/systemd/system/tovrik-metrics.timer \
    ./usr/share/doc/tovrik/examples/tovrik-alerts.yml ./usr/share/doc/tovrik/copyright \
    ./usr/share/doc/tovrik/changelog.Debian.gz ./usr/share/lintian/overrides/tovrik; do
    grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done

echo "== lintian"
# Debian's own checks of a binary package. An error or a warning fails the test: fix it, or add
# an override with its reason to packaging/lintian-overrides and list it in the README's
# packaging notes. Information tags are shown, not counted. (--show-overrides would count the
# overridden tags as failures.)
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh)"
lintian --fail-on error,warning --display-info "$deb" ||
    fail "lintian reports errors or warnings on $deb"

echo "== install"
# apt resolves the dependencies, which dpkg -i alone would only complain about.
installed=1
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$deb" \
    >/dev/null
[[ $(command -v tovrik) == /usr/bin/tovrik ]] || fail "tovrik is not /usr/bin/tovrik"
version=$(tovrik -v)
[[ $version == "tovrik version 2.02" ]] || fail "tovrik -v said: $version"
tovrik --json -d "$repo/examples/boinc-data" | python3 -m json.tool >/dev/null ||
    fail "tovrik --json on the sample data directory"
# A system may keep no manual pages (dpkg path-exclude); the package must still list it.
if page=$(man -w tovrik 2>/dev/null); then
    echo "man page: $page"
    man -l "$page" >/dev/null 2>&1 || fail "man -l $page"
else
    dpkg -L tovrik | grep -q '/man1/tovrik.1.gz$' || fail "no man page listed for the package"
    echo "man page listed but not on disk (dpkg path-exclude)"
fi
[[ -f /usr/share/bash-completion/completions/tovrik ]] || fail "the bash completion"
grep -q "^ExecStart=/usr/bin/tovrik --metrics " /lib/systemd/system/tovrik-metrics.service ||
    fail "the packaged service does not run /usr/bin/tovrik"
# Installed, never enabled: no unit of the package is wanted by a target.
if compgen -G "/etc/systemd/system/*.wants/tovrik-metrics.*" >/dev/null; then
    fail "installing the package enabled a tovrik-metrics unit"
fi
bash -c 'source /usr/share/bash-completion/completions/tovrik && complete -p tovrik' \
    >/dev/null || fail "the bash completion does not load"
# zsh finds the completion in its own function path, as an interactive shell would.
if command -v zsh >/dev/null; then
    [[ $(zsh -fc 'autoload -U compinit && compinit -u -D && echo $_comps[tovrik]') == _tovrik ]] ||
        fail "zsh does not find the tovrik completion"
fi

echo "== remove"
$sudo dpkg -r tovrik >/dev/null
installed=0
[[ ! -e /usr/bin/tovrik ]] || fail "/usr/bin/tovrik is still there after dpkg -r"
echo "package test: OK"
