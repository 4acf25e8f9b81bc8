#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Write a BOINC data directory of any size, in the shape a 7.20 client writes.

    gen_datadir.py --tasks N --seed S --out DIR

DIR/client_state.xml gets three projects with their apps, files, app versions,
N workunits with one result each (result states 0 to 7 in a realistic mix)
and project files, then an active_task_set of min(N, 16) running tasks; each
running task gets DIR/slots/K/ with state.sah, work_unit.sah and
boinc_task_state.xml.
The same N and seed always give the same bytes. Standard library only.
"""

import argparse
import os
import random
import sys

# The moment the client last wrote the file; every time is derived from it so
# that the output does not depend on when the generator runs.
NOW = 1797400000.0
DAY = 86400.0
MAX_ACTIVE = 16

# Result states and how often each occurs on a busy host with a full cache:
# mostly queued work, a tail of finished work waiting to be reported.
STATE_WEIGHTS = [
    (0, 2),  # new
    (1, 3),  # downloading
    (2, 60),  # downloaded: queued
    (3, 4),  # compute error
    (4, 8),  # uploading
    (5, 15),  # uploaded, ready to report
    (6, 4),  # aborted
    (7, 4),  # upload failed
]

PLATFORM = "x86_64-pc-linux-gnu"


class Project:
    def __init__(self, url, name, dirname, weight, apps, dl, ul, logo,
                 deadline_days, resource_share):
        self.url = url
        self.name = name
        self.dirname = dirname
        self.weight = weight
        self.apps = apps  # (name, user friendly name, version, exe, exe bytes)
        self.dl = dl
        self.ul = ul
        self.logo = logo
        self.deadline_days = deadline_days
        self.resource_share = resource_share


PROJECTS = [
    Project("http://setiathome.berkeley.edu/", "SETI@home",
            "setiathome.berkeley.edu", 45,
            [("setiathome_v8", "SETI@home v8", 800,
              "setiathome_8.00_x86_64-pc-linux-gnu", 5716192)],
            "http://boinc2.ssl.berkeley.edu/sah/download_fanout",
            "http://setiboincdata.ssl.berkeley.edu/sah_cgi/file_upload_handler",
            "sah_40.png", (14, 30), 100),
    Project("https://einsteinathome.org/", "Einstein@Home",
            "einsteinathome.org", 35,
            [("einstein_O3MD1",
              "Gravitational Wave search O3 MultiDirectional", 106,
              "einstein_O3MD1_1.06_x86_64-pc-linux-gnu", 11287424),
             ("einsteinbinary_BRP4", "Binary Radio Pulsar Search (Arecibo)",
              139, "einsteinbinary_BRP4_1.39_x86_64-pc-linux-gnu", 3481784)],
            "https://einstein-dl.aei.uni-hannover.de/EinsteinAtHome/download",
            "https://einstein.phys.uwm.edu/EinsteinAtHome/cgi-bin/"
            "file_upload_handler",
            "EAH_logo_40.png", (14, 14), 100),
    Project("https://milkyway.cs.rpi.edu/milkyway/", "Milkyway@Home",
            "milkyway.cs.rpi.edu_milkyway", 20,
            [("milkyway", "Milkyway@home Separation", 146,
              "milkyway_separation_1.46_x86_64-pc-linux-gnu", 498352)],
            "https://milkyway.cs.rpi.edu/milkyway/download",
            "https://milkyway.cs.rpi.edu/milkyway_cgi/file_upload_handler",
            "mw_logo_40.png", (7, 12), 50),
]
SETI = 0

MONTHS = ["ja", "fe", "mr", "ap", "my", "jn", "jl", "au", "se", "oc", "no",
          "de"]
TARGETS = ["HIP20917", "HIP69483", "HIP7981", "HIP116745", "HIP45343",
           "TIC307210830", "GJ699", "DIAG_PSR_J0835-4510"]


class Task:
    __slots__ = ("index", "app", "state", "wu", "result", "infile", "outfile",
                 "in_bytes", "out_bytes", "in_md5", "out_md5", "fpops",
                 "received", "deadline", "cpu", "elapsed", "completed",
                 "exit_status", "replica", "cmdline", "open_in", "open_out",
                 "peak_ws", "acked")


def hexid(rng):
    return "%032x" % rng.getrandbits(128)


def seti_names(rng, i):
    if rng.random() < 0.6:
        wu = "blc%02d_2bit_guppi_%d_%05d_%s_%04d.%d.%d.%d.%d.%d.vlar" % (
            rng.randint(1, 78), rng.randint(58200, 58900),
            rng.randint(0, 86399), rng.choice(TARGETS), rng.randint(1, 150),
            rng.randint(1000, 32000), rng.randint(0, 999),
            rng.randint(20, 23), rng.randint(40, 46), i)
    else:
        wu = "%02d%s%02d%s.%d.%d.%d.%d.%d" % (
            rng.randint(1, 28), rng.choice(MONTHS), rng.randint(17, 20),
            rng.choice(["aa", "ab", "ac", "ad"]), rng.randint(1000, 32000),
            rng.randint(1000, 20000), rng.randint(3, 16),
            rng.randint(30, 40), i)
    return wu


def einstein_names(rng, i, app):
    if app == 0:
        f = rng.uniform(20.0, 1500.0)
        return ("h1_%07.2f_O3aC01Cl1In0__O3MD1V2_VelaJr1_%.2fHz_%d" %
                (f, f + rng.uniform(0.0, 0.5), i))
    return ("p2030.2023%02d%02d.G%.2f%+06.2f.%s.b%ds0g0.00000_%d" %
            (rng.randint(1, 12), rng.randint(1, 28), rng.uniform(30.0, 78.0),
             rng.uniform(-5.0, 5.0), rng.choice("NCS"), rng.randint(0, 6),
             i))


def milkyway_names(rng, i):
    return "de_modfit_%d_bundle4_4s_south4s_%d_%d_%d" % (
        rng.randint(80, 90), rng.randint(0, 1),
        1796811642 - rng.randint(0, 3) * 604800, 14000000 + i)


def make_task(rng, p, i, state):
    t = Task()
    t.index = i
    t.state = state
    t.app = rng.randrange(len(PROJECTS[p].apps))
    t.replica = rng.choice([0, 0, 0, 1, 1, 2, 3])
    if p == SETI:
        t.wu = seti_names(rng, i)
        t.infile = t.wu
        t.outfile = "%s_%d_r%d_0" % (t.wu, t.replica, rng.randint(1, 2**31))
        t.in_bytes = 727616 if t.wu.endswith("vlar") else 375004
        t.fpops = rng.choice([63651232534218.0, 48011917230411.0,
                              9002234480702.0])
        t.cmdline = None
        t.open_in, t.open_out = "work_unit.sah", "result.sah"
    elif p == 1:
        t.wu = einstein_names(rng, i, t.app)
        t.outfile = "%s_%d_0" % (t.wu, t.replica)
        if t.app == 0:
            t.infile = t.wu.split("__")[0] + "_%d" % i
            t.in_bytes = 13441392
            t.fpops = 144000000000000.0
            t.cmdline = ("--Alpha=%.4f --Delta=%.4f --Freq=%s --FreqBand=0.05"
                         " --f1dot=-2.6e-09 --f1dotBand=2.65e-09"
                         " --outputCands=GCT.out" %
                         (rng.uniform(0, 6.28), rng.uniform(-1.57, 1.57),
                          t.wu.split("_")[-2][:-2]))
            t.open_in, t.open_out = t.infile, "GCT.out"
        else:
            t.infile = t.wu + ".bin4"
            t.in_bytes = 16777216
            t.fpops = 17500000000000.0
            t.cmdline = ("-i %s -t stochastic_full.bank -l data/zaplist"
                         " -o results.cand -A 0.08 -P 3.0 -f 400.0 -W -z" %
                         t.infile)
            t.open_in, t.open_out = t.infile, "results.cand"
    else:
        t.wu = milkyway_names(rng, i)
        t.infile = t.wu + "_params"
        t.outfile = "%s_%d_0" % (t.wu, t.replica)
        t.in_bytes = 1419
        t.fpops = 10138920000000.0
        t.cmdline = "-np 20 -p " + " ".join(
            "%.6f" % rng.uniform(-4.0, 40.0) for _ in range(20))
        t.open_in, t.open_out = "astronomy_parameters.txt", \
            "separation_results.txt"
    t.result = "%s_%d" % (t.wu, t.replica)
    t.in_md5 = hexid(rng)
    t.out_md5 = hexid(rng)
    t.out_bytes = rng.randint(900, 640000) if p != 2 else rng.randint(1000,
                                                                      1100)
    lo, hi = PROJECTS[p].deadline_days
    t.received = round(NOW - rng.uniform(0.0, 10.0) * DAY, 6)
    t.deadline = float(int(t.received + rng.uniform(lo, hi) * DAY))
    run = t.fpops / 5318464126.386914 * rng.uniform(0.8, 1.3)
    t.cpu = t.elapsed = 0.0
    t.completed = 0.0
    t.exit_status = 0
    t.peak_ws = rng.randint(8000000, 1200000000 if p == 1 else 45000000)
    if state in (3, 4, 5, 7) or (state == 6 and rng.random() < 0.3):
        t.cpu = round(run * (rng.uniform(0.05, 1.0) if state in (3, 6)
                             else 1.0), 6)
        t.elapsed = round(t.cpu * rng.uniform(1.003, 1.02), 6)
        t.completed = round(min(NOW - 60.0, t.received + t.elapsed +
                                rng.uniform(0, 3 * DAY)), 6)
    elif state == 6:
        t.completed = round(NOW - rng.uniform(0, 3 * DAY), 6)
    if state == 3:
        t.exit_status = rng.choice([197, 197, 193, 1, -177])
    elif state == 6:
        t.exit_status = rng.choice([203, 203, 202, 200])
    elif state == 7:
        t.exit_status = -187
    t.acked = state == 5 and rng.random() < 0.5
    return t


def write_header(w):
    w("""<client_state>
<host_info>
    <timezone>3600</timezone>
    <domain_name>benchhost</domain_name>
    <ip_addr>192.168.1.40</ip_addr>
    <host_cpid>5e1a09c3b7d24f6688e0a1c2d3b4f5e6</host_cpid>
    <p_ncpus>16</p_ncpus>
    <p_vendor>AuthenticAMD</p_vendor>
    <p_model>AMD Ryzen 7 5800X 8-Core Processor [Family 25 Model 33 Stepping 0]</p_model>
    <p_features>fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush mmx fxsr sse sse2 ht syscall nx mmxext fxsr_opt pdpe1gb rdtscp lm constant_tsc rep_good nopl nonstop_tsc cpuid extd_apicid aperfmperf pni pclmulqdq monitor ssse3 fma cx16 sse4_1 sse4_2 x2apic movbe popcnt aes xsave avx f16c rdrand lahf_lm cmp_legacy svm extapic cr8_legacy abm sse4a misalignsse 3dnowprefetch osvw topoext perfctr_core bmi1 avx2 smep bmi2 erms invpcid rdseed adx smap clflushopt clwb sha_ni xsaveopt xsavec xgetbv1 xsaves clzero arat npt umip pku vaes vpclmulqdq rdpid fsrm</p_features>
    <p_fpops>5318464126.386914</p_fpops>
    <p_iops>21837301944.551880</p_iops>
    <p_membw>1000000000.000000</p_membw>
    <p_calculated>1796841127.517304</p_calculated>
    <p_vm_extensions_disabled>0</p_vm_extensions_disabled>
    <m_nbytes>33597771776.000000</m_nbytes>
    <m_cache>524288.000000</m_cache>
    <m_swap>2147479552.000000</m_swap>
    <d_total>982820896768.000000</d_total>
    <d_free>611472302080.000000</d_free>
    <os_name>Linux Debian</os_name>
    <os_version>Debian GNU/Linux 12 (bookworm) [6.1.0-28-amd64|libc 2.36]</os_version>
    <n_usable_coprocs>0</n_usable_coprocs>
    <wsl_available>0</wsl_available>
    <coprocs>
    </coprocs>
</host_info>
<time_stats>
    <on_frac>0.982113</on_frac>
    <connected_frac>0.997405</connected_frac>
    <cpu_and_network_available_frac>0.999716</cpu_and_network_available_frac>
    <active_frac>0.998830</active_frac>
    <gpu_active_frac>0.998830</gpu_active_frac>
    <client_start_time>1797294210.664102</client_start_time>
    <total_start_time>1790512004.118630</total_start_time>
    <total_duration>6887869.202314</total_duration>
    <total_active_duration>6879811.337502</total_active_duration>
    <total_gpu_active_duration>6879811.337502</total_gpu_active_duration>
    <previous_uptime>431882.904117</previous_uptime>
    <last_update>1797399842.081455</last_update>
</time_stats>
<net_stats>
    <bwup>48391.522108</bwup>
    <avg_up>15804.330192</avg_up>
    <avg_time_up>1797391240.227318</avg_time_up>
    <bwdown>2371904.813620</bwdown>
    <avg_down>402118.640011</avg_down>
    <avg_time_down>1797399633.510942</avg_time_down>
</net_stats>
""")


def write_project(w, rng, p, ntasks):
    pr = PROJECTS[p]
    w("""<project>
    <master_url>%s</master_url>
    <project_name>%s</project_name>
    <symstore></symstore>
    <user_name>benchuser</user_name>
    <team_name></team_name>
    <host_venue></host_venue>
    <email_hash>8f0c2a4d61e95b7730d2c1f46a8be093</email_hash>
    <cross_project_id>b5e3d1f0c7a6924e81d3f5a0c2e7b196</cross_project_id>
    <external_cpid>e0a7c2d95b1f34686c0d9e2a4b7f1c35</external_cpid>
    <cpid_time>1421867345.000000</cpid_time>
    <user_total_credit>%f</user_total_credit>
    <user_expavg_credit>%f</user_expavg_credit>
    <user_create_time>1421867345.000000</user_create_time>
    <rpc_seqno>%d</rpc_seqno>
    <userid>%d</userid>
    <teamid>0</teamid>
    <hostid>%d</hostid>
    <host_total_credit>%f</host_total_credit>
    <host_expavg_credit>%f</host_expavg_credit>
    <host_create_time>1610381122.000000</host_create_time>
    <nrpc_failures>0</nrpc_failures>
    <master_fetch_failures>0</master_fetch_failures>
    <min_rpc_time>1797399670.000000</min_rpc_time>
    <next_rpc_time>1797486010.000000</next_rpc_time>
    <rec>%f</rec>
    <rec_time>1797399842.081455</rec_time>
    <resource_share>%d.000000</resource_share>
    <disk_usage>0.000000</disk_usage>
    <disk_share>0.000000</disk_share>
    <desired_disk_usage>0.000000</desired_disk_usage>
    <duration_correction_factor>1.000000</duration_correction_factor>
    <sched_rpc_pending>0</sched_rpc_pending>
    <send_time_stats_log>0</send_time_stats_log>
    <send_job_log>0</send_job_log>
    <njobs_success>%d</njobs_success>
    <njobs_error>%d</njobs_error>
    <elapsed_time>%f</elapsed_time>
    <last_rpc_time>1797399610.557208</last_rpc_time>
    <rsc_backoff_time>
        <name>CPU</name>
        <value>0.000000</value>
    </rsc_backoff_time>
    <rsc_backoff_interval>
        <name>CPU</name>
        <value>0.000000</value>
    </rsc_backoff_interval>
    <cpu_ec>%f</cpu_ec>
    <cpu_time>%f</cpu_time>
    <gpu_ec>0.000000</gpu_ec>
    <gpu_time>0.000000</gpu_time>
</project>
""" % (pr.url, pr.name, rng.uniform(1e5, 1e7), rng.uniform(100, 6000),
       rng.randint(100, 4000), rng.randint(10000, 9999999),
       rng.randint(100000, 9999999), rng.uniform(1e5, 3e6),
       rng.uniform(100, 5000), rng.uniform(100, 3000), pr.resource_share,
       ntasks * 10 + rng.randint(0, 999), rng.randint(0, 50),
       rng.uniform(1e6, 3e7), rng.uniform(1e5, 3e6), rng.uniform(1e6, 3e7)))
    for name, friendly, _, _, _ in pr.apps:
        w("""<app>
    <name>%s</name>
    <user_friendly_name>%s</user_friendly_name>
    <non_cpu_intensive>0</non_cpu_intensive>
</app>
""" % (name, friendly))
    for _, _, _, exe, size in pr.apps:
        w("""<file>
    <name>%s</name>
    <nbytes>%d.000000</nbytes>
    <max_nbytes>0.000000</max_nbytes>
    <md5_cksum>%s</md5_cksum>
    <status>1</status>
    <executable/>
    <download_url>%s/%s</download_url>
</file>
""" % (exe, size, hexid(rng), pr.dl, exe))
    w("""<file>
    <name>%s</name>
    <nbytes>%d.000000</nbytes>
    <max_nbytes>0.000000</max_nbytes>
    <md5_cksum>%s</md5_cksum>
    <status>1</status>
    <download_url>%s/%s</download_url>
</file>
""" % (pr.logo, rng.randint(1500, 4000), hexid(rng), pr.dl, pr.logo))


def running_xfer(t):
    """The file_xfer a client writes inside a transfer while it runs."""
    return """        <file_xfer>
            <bytes_xferred>%d.000000</bytes_xferred>
            <file_offset>0.000000</file_offset>
            <xfer_speed>184320.000000</xfer_speed>
            <url>http://download.example/%s</url>
        </file_xfer>
""" % (t.in_bytes // 3, t.infile)


def write_files(w, pr, t):
    if t.state == 0:
        in_status = "0"
        in_xfer = ""
    elif t.state == 1:
        in_status = "0"
        in_xfer = """    <persistent_file_xfer>
        <num_retries>0</num_retries>
        <first_request_time>%f</first_request_time>
        <next_request_time>%f</next_request_time>
        <time_so_far>%f</time_so_far>
        <last_bytes_xferred>%d.000000</last_bytes_xferred>
        <is_upload>0</is_upload>
%s    </persistent_file_xfer>
""" % (t.received + 1.0, t.received + 1.0, NOW - t.received,
       t.in_bytes // 3, running_xfer(t) if t.index % 5 == 0 else "")
    else:
        in_status = "1"
        in_xfer = ""
    w("""<file>
    <name>%s</name>
    <nbytes>%d.000000</nbytes>
    <max_nbytes>0.000000</max_nbytes>
    <md5_cksum>%s</md5_cksum>
    <status>%s</status>
    <download_url>%s/%s/%s</download_url>
%s</file>
""" % (t.infile, t.in_bytes, t.in_md5, in_status, pr.dl,
       t.in_md5[:3], t.infile, in_xfer))
    if t.state in (4, 5, 7):
        extra = ""
        if t.state == 4:
            extra = """    <persistent_file_xfer>
        <num_retries>1</num_retries>
        <first_request_time>%f</first_request_time>
        <next_request_time>%f</next_request_time>
        <time_so_far>12.403120</time_so_far>
        <last_bytes_xferred>0.000000</last_bytes_xferred>
        <is_upload>1</is_upload>
    </persistent_file_xfer>
""" % (t.completed, t.completed + 300.0)
        w("""<file>
    <name>%s</name>
    <nbytes>%d.000000</nbytes>
    <max_nbytes>50000000.000000</max_nbytes>
    <md5_cksum>%s</md5_cksum>
    <status>%s</status>
""" % (t.outfile, t.out_bytes, t.out_md5, "-115" if t.state == 7 else "1"))
        if t.state == 5:
            w("    <uploaded/>\n")
        w("    <upload_url>%s</upload_url>\n%s" % (pr.ul, extra))
        if t.state == 7:
            w("    <error_msg>\n<error_code>-115 (giving up on upload)"
              "</error_code>\n</error_msg>\n")
        w("</file>\n")
    else:
        w("""<file>
    <name>%s</name>
    <nbytes>0.000000</nbytes>
    <max_nbytes>50000000.000000</max_nbytes>
    <status>0</status>
    <upload_url>%s</upload_url>
</file>
""" % (t.outfile, pr.ul))


def write_app_versions(w, pr):
    for name, _, version, exe, _ in pr.apps:
        w("""<app_version>
    <app_name>%s</app_name>
    <version_num>%d</version_num>
    <platform>%s</platform>
    <avg_ncpus>1.000000</avg_ncpus>
    <flops>5318464126.386914</flops>
    <api_version>7.17.0</api_version>
    <file_ref>
        <file_name>%s</file_name>
        <main_program/>
    </file_ref>
</app_version>
""" % (name, version, PLATFORM, exe))


def write_workunit(w, pr, t):
    app, _, version, _, _ = pr.apps[t.app]
    cmd = ""
    if t.cmdline:
        cmd = "    <command_line>\n%s\n    </command_line>\n" % t.cmdline
    w("""<workunit>
    <name>%s</name>
    <app_name>%s</app_name>
    <version_num>%d</version_num>
    <rsc_fpops_est>%f</rsc_fpops_est>
    <rsc_fpops_bound>%f</rsc_fpops_bound>
    <rsc_memory_bound>%f</rsc_memory_bound>
    <rsc_disk_bound>100000000.000000</rsc_disk_bound>
%s    <file_ref>
        <file_name>%s</file_name>
        <open_name>%s</open_name>
    </file_ref>
</workunit>
""" % (t.wu, app, version, t.fpops, t.fpops * 20, 1500000000.0 if
       t.fpops > 1e14 else 250000000.0, cmd, t.infile, t.open_in))


STDERR_BODY = [
    # SETI@home
    """setiathome_CUDA: Found 0 CUDA device(s):
setiathome v8 enhanced x41p_V0.98b1, Cuda disabled
Work Unit Info:
...............
WU true angle range is :  %.6f
Sigma %d
Spike count:    %d
Autocorr count: 0
Pulse count:    0
Triplet count:  %d
Gaussian count: 0
""",
    # Einstein@Home
    """putenv 'LAL_DEBUG_LEVEL=3'
[normal]: This Einstein@home App was built at: Oct 14 2025 09:12:55
[normal]: Start of BOINC application.
[debug]: %.1f fp/s, sigma %d
%% CPU usage: 1.000000, GPU usage: 0.000000
Checkpoint committed! (%d candidates, %d cells)
Checkpoint committed!
""",
    # Milkyway@Home
    """<search_application> milkyway_separation 1.46 Linux x86_64 double </search_application>
Using AVX path
Integral 0 time = %f s
Integral 1 time = %d.0 s
Running likelihood with %d stars
<search_likelihood> -%d.944872017733615 </search_likelihood>
""",
]


def write_result(w, p, pr, t, rng):
    _, _, version, _, _ = pr.apps[t.app]
    w("""<result>
    <name>%s</name>
    <final_cpu_time>%f</final_cpu_time>
    <final_elapsed_time>%f</final_elapsed_time>
    <exit_status>%d</exit_status>
    <state>%d</state>
    <platform>%s</platform>
    <version_num>%d</version_num>
""" % (t.result, t.cpu, t.elapsed, t.exit_status, t.state, PLATFORM,
       version))
    if t.cpu:
        w("""    <final_peak_working_set_size>%d</final_peak_working_set_size>
    <final_peak_swap_size>%d</final_peak_swap_size>
    <final_peak_disk_usage>%d</final_peak_disk_usage>
<stderr_out>
<![CDATA[
""" % (t.peak_ws, t.peak_ws + 17000000, rng.randint(20000, 15000000)))
        if t.state == 3:
            w("<message>\nexceeded elapsed time limit %.2f (%.2fG/%.2fG)"
              "</message>\n" % (t.elapsed, t.fpops * 20 / 1e9, 5318.46))
        w("<stderr_txt>\n")
        w(STDERR_BODY[p] % (rng.uniform(0, 1), rng.randint(3, 9),
                            rng.randint(0, 30), rng.randint(0, 3)))
        if t.state in (4, 5, 7):
            w("%02d:%02d:%02d (%d): called boinc_finish(0)\n" %
              (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59),
               rng.randint(1000, 99999)))
        w("\n</stderr_txt>\n")
        if t.state == 7:
            w("""<message>
upload failure: <file_xfer_error>
  <file_name>%s</file_name>
  <error_code>-115 (giving up on upload)</error_code>
</file_xfer_error>
</message>
""" % t.outfile)
        w("]]>\n</stderr_out>\n")
    if t.acked:
        w("    <got_server_ack/>\n")
    if t.state in (3, 5, 6, 7):
        w("    <ready_to_report/>\n")
    if t.completed:
        w("    <completed_time>%f</completed_time>\n" % t.completed)
    w("""    <wu_name>%s</wu_name>
    <report_deadline>%f</report_deadline>
    <received_time>%f</received_time>
    <file_ref>
        <file_name>%s</file_name>
        <open_name>%s</open_name>
    </file_ref>
</result>
""" % (t.wu, t.deadline, t.received, t.outfile, t.open_out))


STATE_SAH = """<ncfft>%d</ncfft>
<cr>%e</cr>
<fl>%d</fl>
<prog>%.8f</prog>
<potfreq>%d</potfreq>
<potactivity>%d</potactivity>
<signal_count>%d</signal_count>
<bs_power>%f</bs_power>
<bs_score>%f</bs_score>
<bs_bin>%d</bs_bin>
<bs_fft_ind>%d</bs_fft_ind>
<bs_chirp_rate>%f</bs_chirp_rate>
<bs_fft_len>%d</bs_fft_len>
<bg_score>%f</bg_score>
<bg_power>%f</bg_power>
<bg_chisq>%f</bg_chisq>
<bp_score>%f</bp_score>
<bp_power>%f</bp_power>
<bt_score>%f</bt_score>
<spike_count>%d</spike_count>
<autocorr_count>0</autocorr_count>
<pulse_count>%d</pulse_count>
<triplet_count>%d</triplet_count>
<gaussian_count>0</gaussian_count>
"""


def write_active(w, out, rng, active):
    w("<active_task_set>\n")
    for slot, t, pr in active:
        _, _, version, _, _ = pr.apps[t.app]
        # The slot files are newer than the state file: the application
        # checkpoints more often than the client rewrites client_state.xml.
        frac = min(rng.uniform(0.0, 1.0), 0.9999999)
        total = t.fpops / 5318464126.386914
        cpu = frac * total
        old = frac * rng.uniform(0.9, 1.0)
        w("""<active_task>
    <project_master_url>%s</project_master_url>
    <result_name>%s</result_name>
    <active_task_state>1</active_task_state>
    <app_version_num>%d</app_version_num>
    <slot>%d</slot>
    <checkpoint_cpu_time>%f</checkpoint_cpu_time>
    <checkpoint_elapsed_time>%f</checkpoint_elapsed_time>
    <checkpoint_fraction_done>%f</checkpoint_fraction_done>
    <checkpoint_fraction_done_elapsed_time>%f</checkpoint_fraction_done_elapsed_time>
    <current_cpu_time>%f</current_cpu_time>
    <once_ran_edf>0</once_ran_edf>
    <swap_size>%f</swap_size>
    <working_set_size>%f</working_set_size>
    <working_set_size_smoothed>%f</working_set_size_smoothed>
    <page_fault_rate>0.000000</page_fault_rate>
    <bytes_sent>0.000000</bytes_sent>
    <bytes_received>0.000000</bytes_received>
</active_task>
""" % (pr.url, t.result, version, slot, old * total, old * total * 1.01,
       old, old * total * 1.01, cpu + rng.uniform(0, 60),
       t.peak_ws + 17000000.0, float(t.peak_ws), t.peak_ws * 0.998))
        d = os.path.join(out, "slots", str(slot))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "state.sah"), "w") as f:
            f.write(STATE_SAH % (
                rng.randint(1, 120000), rng.uniform(-50, 50),
                rng.choice([8, 16, 1024, 32768, 131072]), frac,
                rng.randint(-1, 2000), rng.randint(-1, 20), rng.randint(0, 30),
                rng.uniform(10, 30), rng.uniform(0.4, 1.1),
                rng.randint(0, 131071), rng.randint(0, 60000),
                rng.uniform(-50, 50), rng.choice([8, 1024, 131072]),
                rng.uniform(-12, 1), rng.uniform(0, 5), rng.uniform(0, 3),
                rng.uniform(0, 1), rng.uniform(0, 3), rng.uniform(0, 11),
                rng.randint(0, 5), rng.randint(0, 3), rng.randint(0, 3)))
        with open(os.path.join(d, "work_unit.sah"), "w") as f:
            f.write("<soft_link>../../projects/%s/%s</soft_link>\n" %
                    (pr.dirname, t.infile))
        with open(os.path.join(d, "boinc_task_state.xml"), "w") as f:
            f.write("""<active_task>
    <project_master_url>%s</project_master_url>
    <result_name>%s</result_name>
    <checkpoint_cpu_time>%f</checkpoint_cpu_time>
    <checkpoint_elapsed_time>%f</checkpoint_elapsed_time>
    <fraction_done>%f</fraction_done>
    <peak_working_set_size>%d</peak_working_set_size>
    <peak_swap_size>%d</peak_swap_size>
    <peak_disk_usage>%d</peak_disk_usage>
</active_task>
""" % (pr.url, t.result, cpu, cpu * 1.01, frac, t.peak_ws,
       t.peak_ws + 17000000, rng.randint(20000, 2000000)))
    w("</active_task_set>\n")


def write_tail(w):
    w("""<platform_name>x86_64-pc-linux-gnu</platform_name>
<core_client_major_version>7</core_client_major_version>
<core_client_minor_version>20</core_client_minor_version>
<core_client_release>5</core_client_release>
<user_run_request>2</user_run_request>
<user_run_prev_request>0</user_run_prev_request>
<user_gpu_request>2</user_gpu_request>
<user_gpu_prev_request>0</user_gpu_prev_request>
<user_network_request>2</user_network_request>
<new_version_check_time>1797294211.002817</new_version_check_time>
<all_projects_list_check_time>1797294211.002817</all_projects_list_check_time>
<client_version_check_url>https://boinc.berkeley.edu/download.php?xml=1</client_version_check_url>
<alt_platform>i686-pc-linux-gnu</alt_platform>
</client_state>
""")


def generate(ntasks, seed, out):
    rng = random.Random(seed)
    nactive = min(ntasks, MAX_ACTIVE)
    # The running tasks are the first ones of the SETI-style project: only its
    # application keeps a state.sah with the progress.
    weights = [pr.weight for pr in PROJECTS]
    project_of = [SETI] * nactive + rng.choices(
        range(len(PROJECTS)), weights, k=ntasks - nactive)
    states, sweights = zip(*STATE_WEIGHTS)
    state_of = [2] * nactive + rng.choices(states, sweights,
                                           k=ntasks - nactive)
    # Slot numbers do not follow task order.
    slots = rng.sample(range(nactive), nactive)
    active = []

    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "client_state.xml")
    with open(path, "w", encoding="ascii", buffering=1 << 20) as f:
        w = f.write
        write_header(w)
        for p, pr in enumerate(PROJECTS):
            idx = [i for i in range(ntasks) if project_of[i] == p]
            # One project's tasks are held at a time, never the whole file.
            tasks = [make_task(rng, p, i, state_of[i]) for i in idx]
            write_project(w, rng, p, len(tasks))
            for t in tasks:
                write_files(w, pr, t)
            write_app_versions(w, pr)
            for t in tasks:
                write_workunit(w, pr, t)
            for t in tasks:
                write_result(w, p, pr, t, rng)
            w("""<project_files>
    <file_ref>
        <file_name>%s</file_name>
        <open_name>stat_icon</open_name>
    </file_ref>
</project_files>
""" % pr.logo)
            for t in tasks:
                if t.index < nactive:
                    active.append((slots[t.index], t, pr))
        write_active(w, out, rng, active)
        write_tail(w)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tasks", type=int, required=True,
                    help="number of workunits (one result each)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True, help="data directory to write")
    a = ap.parse_args()
    if a.tasks < 0:
        ap.error("--tasks must be 0 or more")
    generate(a.tasks, a.seed, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
