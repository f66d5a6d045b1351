"""The benchmarks that run under Wine: start-up, idle footprint, memory over
many checks and summary handling, each next to its reference in the same session,
and a soak that counts the announcements of every new item under faults. Called by
scripts/bench.sh with DISPLAY and WINEPREFIX set (a prefix with the virtual
desktop named "shell"); writes one JSON document of raw figures (--only: of some steps)."""
import argparse
import datetime
import getpass
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "webaccess-sim"))
from simclient import SimError, Simulator  # noqa: E402
from webaccess_sim import WireCipher  # noqa: E402

USER = "bench@veltaro.example"
PASSWORD = "bench-password-1"
TITLE = "Veltaro7 Notifier"
PROGRAM = "DeVoviza.exe"
MINIMAL = "bench_tray_min.exe"
DLLS = "bench_dlls_min.exe"
REQUEST = "bench_request_min.exe"
ID_CHECK_NOW, ID_PAUSE_1_HOUR, ID_OPTIONS = 32781, 32790, 32775
HZ = os.sysconf("SC_CLK_TCK")


def wine(*args, timeout=600):
    # Output through files, not pipes: a process Wine starts meanwhile (a new
    # wineserver, say) inherits them and would hold a pipe open long after.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        r = subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")
    if r.returncode != 0:
        raise RuntimeError(f"wine {' '.join(args)} failed ({r.returncode}): {stderr.strip()[-400:]}")
    return stdout


def winpath(path):
    return wine("winepath", "-w", path).strip()


def store_settings(build, sim_url, users=(USER,), interval=1, version_check=True, more_reg=""):
    """The bench accounts against the simulator, checking every interval minutes, the sheet in the tray;
    more_reg: further sections of the .reg file."""
    s = json.load(open(os.path.join(build, "build_settings.json")))
    cipher = WireCipher(s["cipher_key"], s["cipher_iv"])
    key = rf"HKEY_CURRENT_USER\Software\Zentro\{TITLE}"
    reg = ("Windows Registry Editor Version 5.00\n\n"
           f"[{key}\\Config]\n\"Login Count\"=dword:{len(users):08x}\n\"InTray\"=dword:00000001\n"
           f"\"Check Interval\"=dword:{interval:08x}\n\"Check Flag\"=dword:0000001f\n\"Pause Until\"=dword:00000000\n"
           f"\"Check New Version\"=dword:{int(version_check):08x}\n")
    for i, user in enumerate(users):
        reg += (f"\n[{key}\\user{i:02d}]\n\"URL\"=\"{sim_url}\"\n\"User\"=\"{user}\"\n"
                f"\"Password\"=\"{cipher.encrypt_hex(PASSWORD)}\"\n\"Use\"=dword:00000001\n\"Language\"=\"en\"\n")
    reg += more_reg
    path = os.path.join(os.environ["WINEPREFIX"], "bench-settings.reg")
    with open(path, "w", encoding="utf-16") as f:
        f.write(reg)
    wine("regedit", "/S", path)


def linux_pid(exe_name, timeout=60):
    """The Linux process of the Windows process started from exe_name in our prefix."""
    deadline = time.monotonic() + timeout
    prefix = os.environ["WINEPREFIX"].encode()
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                cmdline = open(f"/proc/{entry}/cmdline", "rb").read()
                if exe_name.encode().lower() not in cmdline.lower() or b"bench_ctl" in cmdline:
                    continue
                environ = open(f"/proc/{entry}/environ", "rb").read().split(b"\0")
            except OSError:
                continue
            if b"WINEPREFIX=" + prefix in environ:
                return int(entry)
        time.sleep(0.2)
    raise RuntimeError(f"no Linux process for {exe_name}")


def cpu_and_wakeups(pid):
    """CPU seconds (user + system, all threads) and context switches of all threads."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / HZ
    switches = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            for line in open(f"/proc/{pid}/task/{tid}/status"):
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return cpu, switches


def thread_switches(pid):
    """Context switches per thread, by thread id."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            n = 0
            for line in open(f"/proc/{pid}/task/{tid}/status"):
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    n += int(line.split()[1])
            out[tid] = n
        except OSError:
            pass
    return out


def private_mappings(pid):
    """(start address, file name or "", private KiB) of each mapping."""
    mappings = []
    for line in open(f"/proc/{pid}/smaps"):
        fields = line.split()
        if "-" in fields[0] and len(fields) >= 5:
            mappings.append([int(fields[0].split("-")[0], 16), fields[5] if len(fields) > 5 else "", 0])
        elif fields[0] in ("Private_Clean:", "Private_Dirty:"):
            mappings[-1][2] += int(fields[1])
    return mappings


def top_private_mappings(pid, count=8):
    """The mappings with the most private memory, in KiB."""
    sizes = {}
    for _, name, kib in private_mappings(pid):
        name = name or "[anonymous]"
        sizes[name] = sizes.get(name, 0) + kib
    return sorted(sizes.items(), key=lambda kv: -kv[1])[:count]


# Where a MinGW program's image is loaded; Wine reads it into anonymous memory
# when its sections are not page-aligned in the file.
IMAGE_BASE, IMAGE_END = 0x140000000, 0x150000000


def private_by_part(pid):
    """Private KiB by part: the program's image, Windows libraries, Unix
    libraries, the Unix heap and the other anonymous memory (Windows heaps and
    the threads' stacks, about a megabyte resident per thread under Wine)."""
    parts = {}
    for start, name, kib in private_mappings(pid):
        if IMAGE_BASE <= start < IMAGE_END:
            part = "image"
        elif name == "[heap]":
            part = "unix_heap"
        elif name.lower().endswith((".dll", ".drv", ".exe")):
            part = "windows_libraries"
        elif ".so" in name:
            part = "unix_libraries"
        else:
            part = "anonymous"
        parts[part] = parts.get(part, 0) + kib
    parts["threads"] = len(os.listdir(f"/proc/{pid}/task"))
    return parts


def linux_private_kib(pid):
    total = 0
    for line in open(f"/proc/{pid}/smaps_rollup"):
        if line.startswith(("Private_Clean", "Private_Dirty")):
            total += int(line.split()[1])
    return total


def cpu_per_check(samples):
    """The program's CPU per check from (time, cpu, summary requests) samples:
    the CPU from 1.5 s before each request to 3 s after it, less what the
    program spends in the same time when no check runs."""
    checks = [i for i in range(1, len(samples)) if samples[i][2] > samples[i - 1][2]]
    near = lambda t: any(samples[c][0] - 2.0 <= t <= samples[c][0] + 4.0 for c in checks)
    quiet_cpu = quiet_time = 0.0
    for a, b in zip(samples, samples[1:]):
        if not near(a[0]) and not near(b[0]):
            quiet_cpu += b[1] - a[1]
            quiet_time += b[0] - a[0]
    rate = quiet_cpu / quiet_time if quiet_time else 0.0
    per_check = []
    for c in checks:
        first = 0
        for i in range(c + 1):
            if samples[i][0] <= samples[c][0] - 1.5:
                first = i
        last = min((i for i in range(c, len(samples)) if samples[i][0] >= samples[c][0] + 3.0), default=len(samples) - 1)
        dt = samples[last][0] - samples[first][0]
        per_check.append(max(samples[last][1] - samples[first][1] - rate * dt, 0.0) * 1000)
    return {"per_check_ms": per_check, "quiet_cpu_per_s_ms": rate * 1000}


def quiet_wakeups(samples):
    """Wake-ups per second and CPU time of the program and of the minimal tray
    over the same stretches between checks (from 2 s before a check's request
    to 4 s after it is left out)."""
    checks = [samples[i][0] for i in range(1, len(samples)) if samples[i][2] > samples[i - 1][2]]
    near = lambda t: any(c - 2.0 <= t <= c + 4.0 for c in checks)
    program = minimal = seconds = program_cpu = minimal_cpu = 0.0
    for a, b in zip(samples, samples[1:]):
        if not near(a[0]) and not near(b[0]):
            program += b[3] - a[3]
            minimal += b[4] - a[4]
            seconds += b[0] - a[0]
            program_cpu += b[1] - a[1]
            minimal_cpu += b[5] - a[5]
    return {"seconds": seconds, "program_per_s": program / seconds if seconds else 0.0,
            "minimal_per_s": minimal / seconds if seconds else 0.0,
            "program_cpu_ms": program_cpu * 1000, "minimal_cpu_ms": minimal_cpu * 1000}


def idle(bench_bin, build, seconds, warmup, sim):
    program = subprocess.Popen(["wine", os.path.join(build, "bin", PROGRAM)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    minimal = subprocess.Popen(["wine", os.path.join(bench_bin, MINIMAL)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    dlls = subprocess.Popen(["wine", os.path.join(bench_bin, DLLS)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pids = {"program": linux_pid(PROGRAM), "minimal": linux_pid(MINIMAL), "dlls": linux_pid(DLLS)}
        time.sleep(warmup)  # start-up and the first check are not idle
        requests_before = len(sim.log(route="summary"))
        before = {k: cpu_and_wakeups(p) for k, p in pids.items()}
        threads_before = {k: thread_switches(p) for k, p in pids.items()}
        # Sampled twice a second: the CPU around each check.
        samples, end = [], time.monotonic() + seconds
        while time.monotonic() < end:
            program_now, minimal_now = cpu_and_wakeups(pids["program"]), cpu_and_wakeups(pids["minimal"])
            samples.append((time.monotonic(), program_now[0], len(sim.log(route="summary")),
                            program_now[1], minimal_now[1], minimal_now[0]))
            time.sleep(0.5)
        after = {k: cpu_and_wakeups(p) for k, p in pids.items()}
        threads_after = {k: thread_switches(p) for k, p in pids.items()}
        checks = len(sim.log(route="summary")) - requests_before
        result = {"seconds": seconds, "checks_in_window": checks, "checks": cpu_per_check(samples),
                  "between_checks": quiet_wakeups(samples), "samples": samples}
        for kind, exe in (("program", PROGRAM), ("minimal", MINIMAL), ("dlls", DLLS)):
            res = json.loads(wine(os.path.join(bench_bin, "bench_ctl.exe"), "resources", exe))
            res["cpu_s"] = after[kind][0] - before[kind][0]
            res["wakeups"] = after[kind][1] - before[kind][1]
            res["linux_private_kib"] = linux_private_kib(pids[kind])
            res["top_private_kib"] = top_private_mappings(pids[kind])
            res["private_by_part"] = private_by_part(pids[kind])
            res["switches_per_thread"] = sorted(
                ((threads_after[kind][t] - threads_before[kind].get(t, 0), t, thread_name(pids[kind], t))
                 for t in threads_after[kind]), reverse=True)
            result[kind] = res
        return result
    finally:
        subprocess.run(["wine", os.path.join(bench_bin, "bench_ctl.exe"), "stop", PROGRAM, MINIMAL],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        # The second name is ended like the minimal program, by closing its window.
        subprocess.run(["wine", os.path.join(bench_bin, "bench_ctl.exe"), "stop", "none.exe", DLLS],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        for p in (program, minimal, dlls):
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class SummaryRequests:
    """Counts the summary requests of some accounts since a point of the
    simulator's log; each call reads only the log's new end."""

    def __init__(self, sim, users, since=0):
        self.sim, self.mine, self.seq, self.count = sim, tuple(u + "|" for u in users), since, 0

    def __call__(self):
        for r in self.sim.log(since=self.seq):
            self.seq = max(self.seq, r["seq"])
            if r["route"] == "summary" and (r.get("auth_plain") or "").startswith(self.mine):
                self.count += 1
        return self.count


def growth(bench_bin, build, sim, checks, accounts=50):
    """Private memory of the program after start and after `checks` checks
    that each bring new items: `accounts` accounts checked in rounds, each
    round asked with the tray menu's "Check new notification" as soon as the
    previous one has asked the last account, with one new item of every kind
    per account and round (the old ones gone, so each answer keeps its size).
    Notifications are paused, so that what a check brings is counted for the
    catch-up and not queued at the popups' pace of one per 5 s."""
    users = [f"growth{i:02d}@veltaro.example" for i in range(accounts)]
    for user in users:
        sim.add_account(user, PASSWORD)
    store_settings(build, sim.url, users, interval=60)
    ctl = os.path.join(bench_bin, "bench_ctl.exe")
    program = subprocess.Popen(["wine", os.path.join(build, "bin", PROGRAM)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    generation = [0]
    asked = SummaryRequests(sim, users)

    def wait_asked(count, timeout=300):
        deadline = time.monotonic() + timeout
        while asked() < count:
            if time.monotonic() > deadline:
                raise RuntimeError(f"{asked()} of {count} summary requests")
            time.sleep(0.2)

    def new_items():
        generation[0] += 1
        g = generation[0]
        for user in users:
            sim.remove_items(user)
            sim.add_item(user, "mail", id=f"m{g}", subject=f"Report {g}")
            sim.add_item(user, "calendar", id=f"c{g}", subject=f"Meeting {g}")
            sim.add_item(user, "board", bid=f"{g}", btid="1", bname="Notices")
            sim.add_item(user, "approval", apdid=f"{g}", appid="1", subject=f"Request {g}")

    try:
        pid = linux_pid(PROGRAM)
        wine(ctl, "shell")
        before = asked()
        wait_asked(before + accounts)  # the check at start
        wine(ctl, "command", PROGRAM, str(ID_PAUSE_1_HOUR))
        poll_end = 4.0  # a check ends 3 s after its last request
        time.sleep(poll_end)
        start_kib, start_top = linux_private_kib(pid), top_private_mappings(pid)
        done = asked() - before
        t0 = time.monotonic()
        while done < checks:
            new_items()
            target = asked() + accounts
            wine(ctl, "command", PROGRAM, str(ID_CHECK_NOW))
            wait_asked(target)
            done += accounts
        time.sleep(poll_end)
        return {"checks": done, "accounts": accounts, "seconds": time.monotonic() - t0,
                "start_kib": start_kib, "after_kib": linux_private_kib(pid),
                "start_top_kib": start_top, "after_top_kib": top_private_mappings(pid)}
    finally:
        subprocess.run(["wine", ctl, "stop", PROGRAM, MINIMAL], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


# -- the soak -------------------------------------------------------------------

SOAK_USERS = tuple(f"soak{i}@veltaro.example" for i in range(3))
# The simulator's kinds and the names the program's log gives them.
SOAK_KINDS = {"mail": "mail", "calendar": "appointment", "board": "article", "approval": "approval"}
# Faults of the summary route (one request each) and of the program's world.
SERVER_FAULTS = ("status", "short", "refuse", "stall", "html")
SOAK_FAULTS = SERVER_FAULTS + ("resume", "offline", "restart")
WM_POWERBROADCAST, PBT_APMSUSPEND, PBT_APMRESUMESUSPEND, PBT_APMRESUMEAUTOMATIC = 0x218, 4, 7, 18
# The scenarios' program: its request deadline and pause at a check's end.
TEST_DEADLINE_S, TEST_CHECK_END_PAUSE_S = 8.0, 1.5
POPUP_PACE_S = 5.0
SHOWN = re.compile(r"Notification shown for (\S+): ([a-z-]+), (\d+)$")
SUMMARY_DONE = "Request /External/GetSummary.ashx:"


class ProgramLog:
    """The program's diagnostic log, read as it grows: its events (without
    time stamps), also across its move to DeVoviza.log.1."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "DeVoviza.log")
        self.offset, self.partial, self.lines = 0, b"", []

    def read(self):
        try:
            size = os.path.getsize(self.path)
        except OSError:
            size = 0
        data = []
        if size < self.offset:  # moved aside: first the rest of the old copy
            with open(self.path + ".1", "rb") as f:
                f.seek(self.offset)
                data.append(f.read())
            self.offset = 0
        if size > self.offset:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                chunk = f.read()
            self.offset += len(chunk)
            data.append(chunk)
        *whole, self.partial = (self.partial + b"".join(data)).split(b"\r\n")
        self.lines += [line.decode("utf-8", "replace") for line in whole]
        return self.lines

    def events(self):
        return [line[24:] for line in self.read()]

    def requests_done(self):
        return sum(e.startswith(SUMMARY_DONE) for e in self.events())


def fault_schedule(rng, checks, kinds, rate):
    """{step: fault kind} for the steps of a soak of `checks` checks (a step
    asks for one check, a wake brings a second): about rate of them, each
    kind at least once when there is room, never the first."""
    room = max(checks - 1, 0)
    count = min(room, max(len(kinds), round(checks * rate)))
    drawn = list(kinds)[:count] + [rng.choice(kinds) for _ in range(count - len(kinds))]
    rng.shuffle(drawn)
    return dict(zip(sorted(rng.sample(range(1, checks), count)), drawn))


def soak(bench_bin, build, sim, checks, kinds=SOAK_FAULTS, rate=0.1, interval=3.0, most_items=3, seed=None):
    """Whether every item is announced exactly once while the server and the
    world misbehave: the scenarios' program (8 s request deadline, 1.5 s
    pause at a check's end, its network from a file beside it) with three
    accounts, asked for a check `interval` seconds after each check's end,
    0 to most_items new items for random accounts and kinds before each
    (more than the popups' pace of one per 5 s lets out, so a queue builds
    up), and about `rate` of the checks under a fault drawn from `kinds`.
    At the end the popups the program's log tells are summed per account
    and kind against the items added. Before a restart the popups already
    due are let out: the queue of popups is the running program's alone
    (their items are in the history files already), so ending it with
    popups waiting drops them."""
    rng = random.Random(seed)
    run = f"{int(time.time()):x}"  # item ids of this run only: the prefix keeps its history files
    ctl = os.path.join(bench_bin, "bench_ctl.exe")
    users = SOAK_USERS
    for user in users:
        sim.add_account(user, PASSWORD)
    # A copy of its own, whose network the file "offline" beside it takes away.
    folder = os.path.join(os.path.dirname(bench_bin), "soak-program")
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, PROGRAM)
    shutil.copy2(os.path.join(build, "bin", "test-program", PROGRAM), exe)
    offline = os.path.join(folder, "offline")
    if os.path.exists(offline):
        os.remove(offline)
    # A crash ends the process instead of leaving it behind Wine's dialog.
    store_settings(build, sim.url, users, interval=60, version_check=False,
                   more_reg="\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n\"ShowCrashDialog\"=dword:00000000\n")
    data = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", getpass.getuser(), "AppData", "Local", "ORVEX",
                        TITLE)
    for name in ("DeVoviza.log", "DeVoviza.log.1", *(f"{u}_{k}.txt" for u in users for k in SOAK_KINDS.values())):
        if os.path.exists(os.path.join(data, name)):
            os.remove(os.path.join(data, name))
    log = ProgramLog(data)
    schedule = fault_schedule(rng, checks, tuple(kinds), rate)
    added = {(u, k): 0 for u in users for k in SOAK_KINDS.values()}
    items, faults, fault_log, notes, stretches, crashes = [], {k: 0 for k in kinds}, [], [], [], []
    try:
        last_seq = int(sim.last(field="seq"))
    except SimError:
        last_seq = 0
    seen = {"lag": 0}
    asked = SummaryRequests(sim, users, since=last_seq)
    t0 = time.monotonic()

    def note(text):
        notes.append(f"{time.monotonic() - t0:.0f} s: {text}")

    def wait(predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {what} within {timeout:.0f} s")
            time.sleep(0.2)

    def settle():
        """Until every request asked has ended in the program's log, then the
        check's pause and the interval."""
        try:
            wait(lambda: log.requests_done() + seen["lag"] >= asked(), TEST_DEADLINE_S + 30, "end of the requests")
        except RuntimeError as e:
            # A request the program did not log as its own (a retry inside
            # the system's library, say): counted from here on.
            seen["lag"] = asked() - log.requests_done()
            note(str(e))
        time.sleep(TEST_CHECK_END_PAUSE_S + interval)

    def command_check(expected=1):
        """Asks for a check and waits for `expected` requests of it; asks
        once more when none came."""
        target = asked() + expected
        for attempt in (1, 2):
            wine(ctl, "command", PROGRAM, str(ID_CHECK_NOW))
            try:
                return wait(lambda: asked() >= target, 30 if attempt == 1 else 90, "summary request of the check")
            except RuntimeError:
                if attempt == 2 or proc.poll() is not None:
                    raise

    def add_items(count):
        for _ in range(count):
            user, kind = rng.choice(users), rng.choice(list(SOAK_KINDS))
            n = len(items) + 1
            ident = {"mail": {"id": f"m{run}-{n}"}, "calendar": {"id": f"c{run}-{n}"},
                     "board": {"bid": "7", "btid": f"{run}{n}"}, "approval": {"apdid": "9", "appid": f"{run}{n}"}}[kind]
            sim.add_item(user, kind, **ident)
            added[(user, SOAK_KINDS[kind])] += 1
            items.append({"at_s": round(time.monotonic() - t0, 1), "user": user, "kind": kind, **ident})

    def shown():
        counts, other = {}, []
        for event in log.events():
            m = SHOWN.match(event)
            if m and m.group(1) in users:
                key = (m.group(1), m.group(2))
                if key in added:
                    counts[key] = counts.get(key, 0) + int(m.group(3))
                else:
                    other.append(event)
        return counts, other

    def let_popups_out():
        counts, _ = shown()
        due = sum(max(n - counts.get(k, 0), 0) for k, n in added.items())

        def out():
            now, _ = shown()
            return all(now.get(k, 0) >= n for k, n in added.items())

        try:
            wait(out, POPUP_PACE_S * due + 60, f"popups of the {due} items due")
        except RuntimeError as e:
            note(str(e))

    def resources():
        return json.loads(wine(ctl, "resources", PROGRAM))

    def start():
        target = asked() + len(users)
        started = subprocess.Popen(["wine", exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid = linux_pid(PROGRAM)
        wait(lambda: asked() >= target, 120, "check at start")  # 3 s after the start
        settle()
        kib = linux_private_kib(pid)
        stretches.append({"checks_at_start": asked() // len(users), "start_kib": kib, "start": resources(),
                          "samples": [[asked() // len(users), kib]]})
        return started, pid

    def sample(pid):
        """Private memory after each step: one reading depends on whether a
        popup shows just then, a run of them does not."""
        stretches[-1]["samples"].append([asked() // len(users), linux_private_kib(pid)])

    def end_stretch(pid, alive=True):
        if alive:
            sample(pid)
        stretches[-1].update(checks_at_end=asked() // len(users), end_kib=linux_private_kib(pid) if alive else None,
                             end=resources() if alive else None)

    def stop(program):
        subprocess.run(["wine", ctl, "stop", PROGRAM, MINIMAL], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)
        try:
            return program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            program.kill()
            return program.wait()

    def suspend_and_resume():
        """A sleep in the middle of a check; the wake brings a check of its own."""
        before = asked()
        command_check()
        wine(ctl, "post", PROGRAM, str(WM_POWERBROADCAST), str(PBT_APMSUSPEND), "0")
        time.sleep(1)
        # Windows tells both when the user wakes the machine.
        wine(ctl, "post", PROGRAM, str(WM_POWERBROADCAST), str(PBT_APMRESUMEAUTOMATIC), "0")
        wine(ctl, "post", PROGRAM, str(WM_POWERBROADCAST), str(PBT_APMRESUMESUSPEND), "0")
        wait(lambda: asked() >= before + 2 * len(users), 120, "check after the wake")

    def network_away_and_back():
        before = asked()
        open(offline, "w").close()
        try:
            wine(ctl, "command", PROGRAM, str(ID_CHECK_NOW))
            time.sleep(3)
            add_items(rng.randint(1, max(most_items, 1)))  # arrived while away
            if asked() != before:
                note(f"{asked() - before} requests while offline")
        finally:
            os.remove(offline)
        # The network's return brings a check within about 5 s.
        wait(lambda: asked() >= before + len(users), 60, "check at the network's return")

    proc, pid = start()
    step = 0
    try:
        while asked() // len(users) < checks:
            if proc.poll() is not None:
                crashes.append({"at_s": round(time.monotonic() - t0), "pid": pid, "exit_code": proc.returncode})
                end_stretch(pid, alive=False)
                proc, pid = start()
            fault = schedule.get(step)
            step += 1
            new = rng.randint(0, most_items)
            if fault:
                faults[fault] += 1
                fault_log.append({"at_s": round(time.monotonic() - t0, 1), "kind": fault})
            try:
                if fault == "restart":
                    let_popups_out()
                    end_stretch(pid)
                    code = stop(proc)
                    if code != 0:
                        note(f"exit code {code} at the restart")
                    add_items(new)  # arrived while it was not running
                    proc, pid = start()  # its check at start is this step's
                    continue
                add_items(new)
                if fault in SERVER_FAULTS:
                    options = {"status": {"status": 500}, "stall": {"seconds": TEST_DEADLINE_S + 4}}.get(fault, {})
                    sim.set_fault("summary", fault, count=1, **options)
                    command_check(len(users))
                elif fault == "resume":
                    suspend_and_resume()
                elif fault == "offline":
                    network_away_and_back()
                else:
                    command_check(len(users))
                settle()
                sample(pid)
            except RuntimeError as e:
                if proc.poll() is None:
                    raise
                note(f"step {step} ({fault or 'plain'}): {e}")
        let_popups_out()
        time.sleep(POPUP_PACE_S + 2)  # anything announced twice would follow now
        end_stretch(pid)
    finally:
        if os.path.exists(offline):
            os.remove(offline)
        sim.clear_fault("summary")
        if proc.poll() is None:
            code = stop(proc)
            if code != 0:
                note(f"exit code {code} at the end")
        elif not any(c["pid"] == pid for c in crashes):
            crashes.append({"at_s": round(time.monotonic() - t0), "pid": pid, "exit_code": proc.returncode})
    counts, other = shown()
    # The popups' pace: one every 5 s at most.
    stamps = [(datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f"), line) for line in log.read()
              if SHOWN.match(line[24:])]
    gaps = [((b - a).total_seconds(), line) for (a, _), (b, line) in zip(stamps, stamps[1:])]
    early = [f"{gap:.1f} s after the one before: {line}" for gap, line in gaps if gap < POPUP_PACE_S - 0.1]
    per = [{"user": u, "kind": k, "added": n, "shown": counts.get((u, k), 0)} for (u, k), n in sorted(added.items())]
    wrong = [p for p in per if p["added"] != p["shown"]]
    # For a wrong sum: the popups' lines of that account and kind, as the log has them.
    wrong_lines = [line for line in log.read() if any(f"for {p['user']}: {p['kind']}," in line for p in wrong)]
    return {"checks": asked() // len(users), "summary_requests": asked(), "seconds": time.monotonic() - t0,
            "interval_s": interval, "items": len(items), "added": per, "shown_other": other,
            "lost": sum(max(p["added"] - p["shown"], 0) for p in per),
            "twice": sum(max(p["shown"] - p["added"], 0) for p in per),
            "exactly_once": not wrong and not other and not crashes, "wrong_lines": wrong_lines,
            "popups": len(stamps), "popups_early": early, "least_gap_s": min((g for g, _ in gaps), default=None),
            "faults": faults, "fault_log": fault_log, "crashes": crashes, "notes": notes, "stretches": stretches,
            "item_log": items}


def thread_name(pid, tid):
    try:
        return open(f"/proc/{pid}/task/{tid}/comm").read().strip()
    except OSError:
        return "?"


def thread_reference(bench_bin, threads=4):
    """Private KiB of a program with no extra thread, with `threads` idle ones
    and with `threads` that ran one after another and ended."""
    figures = {}
    for count in (0, threads, (threads, "ended")):
        args = [str(count)] if isinstance(count, int) else [str(count[0]), count[1]]
        proc = subprocess.Popen(["wine", os.path.join(bench_bin, "bench_threads_min.exe"), *args],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = proc.stdout.readline().strip()
            if line != "ready":
                raise RuntimeError(f"bench_threads_min did not start: it wrote {line!r}, exit code {proc.poll()}")
            time.sleep(1)
            figures[count] = linux_private_kib(linux_pid("bench_threads_min.exe"))
        finally:
            proc.stdin.close()
            proc.wait(timeout=60)
    ended = figures[(threads, "ended")]
    return {"threads": threads, "base_kib": figures[0], "with_threads_kib": figures[threads],
            "per_thread_kib": (figures[threads] - figures[0]) / threads, "after_ended_kib": ended,
            "ended_threads_kib": ended - figures[0]}


def request_reference(bench_bin, sim, runs=3):
    """The program's last summary request made again by the minimal WinINet program."""
    last = sim.log(route="summary")[-1]
    url = sim.url + last["path"] + ("?" + last["raw_query"] if last.get("raw_query") else "")
    figures = [json.loads(wine(os.path.join(bench_bin, REQUEST), url, "20")) for _ in range(runs)]
    return {"cpu_ms": [f["cpu_ms"] for f in figures], "bytes": figures[-1]["bytes"]}


def read_marks(path):
    """{step: performance counter in ms} of a marks file the program wrote."""
    marks = {}
    try:
        with open(path) as f:
            for line in f:
                name, _, at = line.partition(" ")
                marks[name] = float(at)
    except OSError:
        pass
    return marks


def first_show(bench_bin, build, sim, runs=3):
    """Milliseconds the program takes to make and show its popup and its sheet
    the first time, as it notes them: the popup for the first check's new
    item (made at that moment), the sheet opened from the tray menu."""
    if not json.load(open(os.path.join(build, "build_settings.json"))).get("startup_marks"):
        return {"skipped": "a build without start-up marks notes no showing"}
    marks_file = os.path.join(os.environ["WINEPREFIX"], "first-show-marks.txt")
    spans = {"popup_create": [], "popup_first_show": [], "sheet_first_show": []}
    for run in range(runs):
        store_settings(build, sim.url)  # in the tray again: the last run ended with the sheet open
        sim.add_item(USER, "mail", id=f"first-show-{run}-{time.time_ns()}", from_="Bench", subject="First showing")
        if os.path.exists(marks_file):
            os.remove(marks_file)
        env = dict(os.environ, DEVOVIZA_STARTUP_MARKS=winpath(marks_file))
        program = subprocess.Popen(["wine", os.path.join(build, "bin", PROGRAM)], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while "popup_first_show_end" not in read_marks(marks_file) and time.monotonic() < deadline:
                time.sleep(0.2)
            wine(os.path.join(bench_bin, "bench_ctl.exe"), "command", PROGRAM, str(ID_OPTIONS))
            while "sheet_first_show_end" not in read_marks(marks_file) and time.monotonic() < deadline:
                time.sleep(0.2)
            marks = read_marks(marks_file)
            for what, values in spans.items():
                if what + "_end" in marks:
                    began = marks[what + "_begin"]
                    # The popup may be made a moment earlier, while the text is fitted to it.
                    if what == "popup_first_show":
                        began = min(began, marks.get("popup_create_begin", began))
                    values.append(marks[what + "_end"] - began)
        finally:
            subprocess.run(["wine", os.path.join(bench_bin, "bench_ctl.exe"), "stop", PROGRAM, "none.exe"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
    store_settings(build, sim.url)
    return spans


STEPS = ("startup", "first_show", "idle", "threads", "request", "icon_turn", "growth", "soak", "summary")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="Windows build of the program")
    ap.add_argument("--bench-bin", required=True, help="folder of the Windows bench programs")
    ap.add_argument("--idle-seconds", type=int, default=300)
    ap.add_argument("--startup-runs", type=int, default=7)
    ap.add_argument("--summary-runs", type=int, default=3)
    ap.add_argument("--growth-checks", type=int, default=1000)
    ap.add_argument("--growth-accounts", type=int, default=50)
    ap.add_argument("--repetitions", type=int, help="of the request and the icon references (default 3 and 5)")
    ap.add_argument("--warmup-seconds", type=float, default=30, help="before the idle measurement")
    ap.add_argument("--soak-checks", type=int, default=300, help="checks of the soak (three accounts each)")
    ap.add_argument("--soak-faults", default=",".join(SOAK_FAULTS),
                    help=f"kinds of fault the soak draws from, comma-separated (of {','.join(SOAK_FAULTS)})")
    ap.add_argument("--soak-fault-rate", type=float, default=0.1, help="share of the soak's checks under a fault")
    ap.add_argument("--soak-interval", type=float, default=3.0, help="seconds from a check's end to the next")
    ap.add_argument("--soak-items", type=int, default=3, help="most new items before one of the soak's checks")
    ap.add_argument("--soak-seed", type=int, help="of the soak's random draws (default: from the clock)")
    ap.add_argument("--only", help=f"run only these steps, comma-separated (of {','.join(STEPS)})")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    steps = set(a.only.split(",")) if a.only else set(STEPS)
    faults = tuple(a.soak_faults.split(","))
    if steps - set(STEPS) or set(faults) - set(SOAK_FAULTS):
        ap.error(f"unknown step or fault in {a.only or ''} {a.soak_faults}")
    seed = a.soak_seed if a.soak_seed is not None else int(time.time())
    build, bench_bin = os.path.abspath(a.build), os.path.abspath(a.bench_bin)
    settings = json.load(open(os.path.join(build, "build_settings.json")))
    update_port = urllib.parse.urlsplit(settings["update_host"]).port

    explorer = subprocess.Popen(["wine", "explorer", "/desktop=shell,1280x800"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    results = {}
    try:
        wine(os.path.join(bench_bin, "bench_ctl.exe"), "shell")
        with Simulator(settings=os.path.join(build, "build_settings.json"), update_port=update_port) as sim:
            sim.add_account(USER, PASSWORD)
            store_settings(build, sim.url)
            if "startup" in steps:
                print("start-up ...", file=sys.stderr, flush=True)
                results["startup"] = json.loads(wine(os.path.join(bench_bin, "bench_ctl.exe"), "startup",
                                                     str(a.startup_runs), winpath(os.path.join(build, "bin", PROGRAM)),
                                                     winpath(os.path.join(bench_bin, MINIMAL)),
                                                     winpath(os.path.join(bench_bin, DLLS))))
            if "first_show" in steps:
                print("first showing of the popup and the sheet ...", file=sys.stderr, flush=True)
                results["first_show"] = first_show(bench_bin, build, sim, 1 if a.startup_runs < 3 else 3)
            if "idle" in steps:
                print(f"idle footprint ({a.idle_seconds} s) ...", file=sys.stderr, flush=True)
                results["idle"] = idle(bench_bin, build, a.idle_seconds, a.warmup_seconds, sim)
            if "threads" in steps:
                print("what a thread keeps ...", file=sys.stderr, flush=True)
                results["threads"] = thread_reference(bench_bin)
            if "request" in steps:  # repeats the idle run's last summary request
                print("one request with WinINet ...", file=sys.stderr, flush=True)
                results["request"] = request_reference(bench_bin, sim, a.repetitions or 3)
            if "icon_turn" in steps:
                print("the turning icon of a check ...", file=sys.stderr, flush=True)
                results["icon_turn"] = json.loads(wine(os.path.join(bench_bin, "bench_icon_turn.exe"),
                                                          str(a.repetitions or 5)))
            if "growth" in steps:
                print(f"memory over {a.growth_checks} checks ...", file=sys.stderr, flush=True)
                results["growth"] = growth(bench_bin, build, sim, a.growth_checks, a.growth_accounts)
            if "soak" in steps:
                print(f"soak: {a.soak_checks} checks under faults (seed {seed}) ...", file=sys.stderr, flush=True)
                results["soak"] = soak(bench_bin, build, sim, a.soak_checks, faults, a.soak_fault_rate,
                                       a.soak_interval, a.soak_items, seed)
                results["soak"]["seed"] = seed
        if "summary" in steps:
            print("summary handling ...", file=sys.stderr, flush=True)
            results["summary"] = json.loads(wine(os.path.join(bench_bin, "bench_summary.exe"), str(a.summary_runs)))
    finally:
        explorer.terminate()
        explorer.wait(timeout=30)
    with open(a.out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
