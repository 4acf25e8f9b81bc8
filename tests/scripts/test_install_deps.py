# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/install-deps.sh and the services of the packages it installs, on a stand-in machine:
dpkg-query, dpkg, apt-get, systemctl, deb-systemd-helper, invoke-rc.d, update-rc.d and sudo are
fakes that keep the state of pretend services in files, and the policy hook and systemd's
runtime directory lie in a temporary directory. The fake apt-get does what a service package's
maintainer scripts do: it enables the service for systemd and for SysV init, then starts it
unless the policy hook (called as invoke-rc.d and deb-systemd-invoke call it) answers 101.
Nothing on the real machine is touched."""

import shutil
import stat
import subprocess
import tempfile
import unittest
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "install-deps.sh"

# The real tools the script and the fakes use; nothing else is on their PATH.
TOOLS = ["sh", "grep", "sed", "id", "tee", "chmod", "rm", "touch", "cat"]

# The services of the packages, as their file lists name them.
SERVICES = {"boinc-client": "boinc-client", "prometheus": "prometheus",
            "prometheus-node-exporter": "prometheus-node-exporter"}

FAKES = {
    # dpkg-query -W -f='${Status}' PACKAGE
    "dpkg-query": """
grep -qx "$3" "$FAKE/missing" && exit 1
printf 'install ok installed'
""",
    # dpkg -L PACKAGE
    "dpkg": """
case $2 in
    boinc-client|prometheus|prometheus-node-exporter)
        printf '/etc/init.d\\n/etc/init.d/%s\\n/lib/systemd/system\\n' "$2"
        printf '/lib/systemd/system/%s.service\\n/usr/share/doc/%s\\n' "$2" "$2" ;;
esac
""",
    "apt-get": """
echo "apt-get $*" >>"$FAKE/log"
[ "$1" = update ] && exit 0
[ -e "$FAKE/apt-get-fails" ] && exit 100
shift 4  # install -y -qq --no-install-recommends
for package; do
    case $package in boinc-client|prometheus|prometheus-node-exporter) ;; *) continue ;; esac
    touch "$FAKE/$package-enabled-systemd" "$FAKE/$package-enabled-sysv"
    answer=0
    if [ -x "$TOVRIK_POLICY_RC_D" ]; then
        "$TOVRIK_POLICY_RC_D" "$package.service" start; answer=$?
    fi
    echo "policy: $package $answer" >>"$FAKE/log"
    [ "$answer" = 101 ] || touch "$FAKE/$package-running"
done
""",
    # systemctl stop UNIT, which needs a running systemd
    "systemctl": """
echo "systemctl $*" >>"$FAKE/log"
[ -d "$TOVRIK_SYSTEMD_RUNTIME" ] || exit 1
[ "$1" = stop ] && rm -f "$FAKE/${2%.service}-running"
exit 0
""",
    # deb-systemd-helper disable UNIT
    "deb-systemd-helper": """
echo "deb-systemd-helper $*" >>"$FAKE/log"
[ "$1" = disable ] && rm -f "$FAKE/${2%.service}-enabled-systemd"
exit 0
""",
    # invoke-rc.d SCRIPT stop, as the policy allows
    "invoke-rc.d": """
echo "invoke-rc.d $*" >>"$FAKE/log"
if [ -x "$TOVRIK_POLICY_RC_D" ]; then "$TOVRIK_POLICY_RC_D" "$1" "$2" || exit 0; fi
[ "$2" = stop ] && rm -f "$FAKE/$1-running"
exit 0
""",
    # update-rc.d SCRIPT disable
    "update-rc.d": """
echo "update-rc.d $*" >>"$FAKE/log"
[ "$2" = disable ] && rm -f "$FAKE/$1-enabled-sysv"
exit 0
""",
    "sudo": 'exec "$@"\n',
}

ALLOW_ALL = "#!/bin/sh\n# the machine's own\nexit 0\n"
REFUSE_ALL = "#!/bin/sh\n# the machine's own, as in a container image\nexit 101\n"
RUNNING_AND_ENABLED = ["running", "enabled-systemd", "enabled-sysv"]


@dataclass
class Case:
    name: str
    missing: List[str]  # packages the machine lacks
    systemd: bool = True  # systemd runs
    metrics: bool = False  # TOVRIK_METRICS=1: the prometheus packages too
    machine_policy: Optional[str] = None  # a policy hook the machine has already
    before: List[str] = field(default_factory=list)  # boinc-client's service before the run
    apt_fails: bool = False
    status: int = 0
    after: List[str] = field(default_factory=list)  # boinc-client's service after the run
    calls: List[str] = field(default_factory=list)  # lines the log holds
    no_calls: List[str] = field(default_factory=list)  # beginnings of lines it never holds


CASES = [
    Case("installed with systemd running", ["boinc-client", "jq"],
         calls=["policy: boinc-client 101", "deb-systemd-helper disable boinc-client.service",
                "update-rc.d boinc-client disable"]),
    Case("installed without a running systemd", ["boinc-client"], systemd=False,
         calls=["policy: boinc-client 101", "deb-systemd-helper disable boinc-client.service",
                "update-rc.d boinc-client disable"]),
    # A hook of the machine's own stays in charge; what it lets start is stopped afterwards.
    Case("installed under a policy that allows, with systemd", ["boinc-client"],
         machine_policy=ALLOW_ALL,
         calls=["policy: boinc-client 0", "systemctl stop boinc-client.service"]),
    Case("installed under a policy that allows, without systemd", ["boinc-client"],
         systemd=False, machine_policy=ALLOW_ALL,
         calls=["policy: boinc-client 0", "invoke-rc.d boinc-client stop"]),
    Case("installed under a policy that refuses all", ["boinc-client"], systemd=False,
         machine_policy=REFUSE_ALL, calls=["policy: boinc-client 101"]),
    Case("installed with the metrics packages", ["boinc-client", "prometheus-node-exporter"],
         metrics=True, calls=["policy: prometheus-node-exporter 101",
                              "update-rc.d prometheus-node-exporter disable"]),
    # The package was there: its service stays as it was, and no hook is put in place.
    Case("already installed and running", ["jq", "mandoc"], before=RUNNING_AND_ENABLED,
         after=RUNNING_AND_ENABLED, calls=["apt-get install -y -qq --no-install-recommends"],
         no_calls=["policy:", "systemctl", "deb-systemd-helper", "invoke-rc.d", "update-rc.d"]),
    Case("already installed, stopped and disabled", ["jq"], systemd=False,
         no_calls=["policy:", "systemctl", "deb-systemd-helper", "invoke-rc.d", "update-rc.d"]),
    Case("nothing missing", [], before=RUNNING_AND_ENABLED, after=RUNNING_AND_ENABLED,
         no_calls=["apt-get"]),
    # The hook goes also when the install fails.
    Case("install fails", ["boinc-client"], apt_fails=True, status=100, no_calls=["policy:"]),
]


class InstallDeps(unittest.TestCase):
    def run_case(self, case, root):
        bin_dir, fake = root / "bin", root / "state"
        bin_dir.mkdir()
        fake.mkdir()
        for tool in TOOLS:
            (bin_dir / tool).symlink_to(shutil.which(tool))
        for name, body in FAKES.items():
            path = bin_dir / name
            path.write_text("#!/bin/sh\n" + body)
            path.chmod(0o755)
        (fake / "missing").write_text("".join(f"{p}\n" for p in case.missing))
        (fake / "log").write_text("")
        for mark in case.before:
            (fake / f"boinc-client-{mark}").touch()
        if case.apt_fails:
            (fake / "apt-get-fails").touch()
        policy = root / "policy-rc.d"
        if case.machine_policy:
            policy.write_text(case.machine_policy)
            policy.chmod(0o750)
        runtime = root / "run-systemd-system"
        if case.systemd:
            runtime.mkdir()
        env = {"PATH": str(bin_dir), "FAKE": str(fake), "TOVRIK_POLICY_RC_D": str(policy),
               "TOVRIK_SYSTEMD_RUNTIME": str(runtime), "TOVRIK_REAL_CLIENT": "1",
               "TOVRIK_FUZZ": "1", "TOVRIK_METRICS": "1" if case.metrics else "0",
               "HOME": str(root)}
        done = subprocess.run([shutil.which("bash"), str(SCRIPT)], env=env, capture_output=True,
                              text=True, timeout=60)
        log = (fake / "log").read_text().splitlines()
        context = f"{case.name}\nstdout: {done.stdout}\nstderr: {done.stderr}\nlog: {log}"
        self.assertEqual(done.returncode, case.status, context)
        marks = sorted(p.name for p in fake.iterdir() if p.name.startswith(tuple(SERVICES)))
        self.assertEqual(marks, sorted(f"boinc-client-{mark}" for mark in case.after), context)
        if case.machine_policy:
            self.assertEqual(policy.read_text(), case.machine_policy, context)
            self.assertEqual(stat.S_IMODE(policy.stat().st_mode), 0o750, context)
        else:
            self.assertFalse(policy.exists(), context)
        for call in case.calls:
            self.assertTrue(any(line.startswith(call) for line in log), f"{call!r}: {context}")
        for call in case.no_calls:
            self.assertFalse(any(line.startswith(call) for line in log), f"{call!r}: {context}")
        installed = [word for line in log if line.startswith("apt-get install")
                     for word in line.split()[5:]]
        self.assertEqual(sorted(installed), sorted(case.missing), context)

    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name), tempfile.TemporaryDirectory(
                    prefix="tovrik-install-deps-") as tmp:
                self.run_case(case, Path(tmp))


if __name__ == "__main__":
    unittest.main()
