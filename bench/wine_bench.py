"""The benchmarks that run under Wine: start-up, idle footprint, memory over
many checks and summary handling, each next to its reference in the same session. Called by
scripts/bench.sh with DISPLAY and WINEPREFIX set (a prefix with the virtual
desktop named "shell"); writes one JSON document of raw figures."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "webaccess-sim"))
from simclient import Simulator  # noqa: E402
from webaccess_sim import WireCipher  # noqa: E402

USER = "bench@veltaro.example"
PASSWORD = "bench-password-1"
TITLE = "Veltaro7 Notifier"
PROGRAM = "DeVoviza.exe"
MINIMAL = "bench_tray_min.exe"
DLLS = "bench_dlls_min.exe"
REQUEST = "bench_request_min.exe"
ID_CHECK_NOW, ID_PAUSE_1_HOUR = 32781, 32790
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


def store_settings(build, sim_url, users=(USER,), interval=1):
    """The bench accounts against the simulator, checking every interval minutes, the sheet in the tray."""
    s = json.load(open(os.path.join(build, "build_settings.json")))
    cipher = WireCipher(s["cipher_key"], s["cipher_iv"])
    key = rf"HKEY_CURRENT_USER\Software\Zentro\{TITLE}"
    reg = ("Windows Registry Editor Version 5.00\n\n"
           f"[{key}\\Config]\n\"Login Count\"=dword:{len(users):08x}\n\"InTray\"=dword:00000001\n"
           f"\"Check Interval\"=dword:{interval:08x}\n\"Check Flag\"=dword:0000001f\n\"Pause Until\"=dword:00000000\n")
    for i, user in enumerate(users):
        reg += (f"\n[{key}\\user{i:02d}]\n\"URL\"=\"{sim_url}\"\n\"User\"=\"{user}\"\n"
                f"\"Password\"=\"{cipher.encrypt_hex(PASSWORD)}\"\n\"Use\"=dword:00000001\n\"Language\"=\"en\"\n")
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
            samples.append((time.monotonic(), cpu_and_wakeups(pids["program"])[0], len(sim.log(route="summary"))))
            time.sleep(0.5)
        after = {k: cpu_and_wakeups(p) for k, p in pids.items()}
        threads_after = {k: thread_switches(p) for k, p in pids.items()}
        checks = len(sim.log(route="summary")) - requests_before
        result = {"seconds": seconds, "checks_in_window": checks, "checks": cpu_per_check(samples)}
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
    generation, seen = [0], {"seq": 0, "count": 0}
    mine = tuple(u + "|" for u in users)

    def asked():
        """Summary requests of the bench's accounts so far (read from the log's new end only)."""
        for r in sim.log(since=seen["seq"]):
            seen["seq"] = max(seen["seq"], r["seq"])
            if r["route"] == "summary" and (r.get("auth_plain") or "").startswith(mine):
                seen["count"] += 1
        return seen["count"]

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


def thread_name(pid, tid):
    try:
        return open(f"/proc/{pid}/task/{tid}/comm").read().strip()
    except OSError:
        return "?"


def thread_reference(bench_bin, threads=4):
    """Private KiB of a program with no extra thread and with `threads` idle ones."""
    figures = {}
    for count in (0, threads):
        proc = subprocess.Popen(["wine", os.path.join(bench_bin, "bench_threads_min.exe"), str(count)],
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
    return {"threads": threads, "base_kib": figures[0], "with_threads_kib": figures[threads],
            "per_thread_kib": (figures[threads] - figures[0]) / threads}


def request_reference(bench_bin, sim, runs=3):
    """The program's last summary request made again by the minimal WinINet program."""
    last = sim.log(route="summary")[-1]
    url = sim.url + last["path"] + ("?" + last["raw_query"] if last.get("raw_query") else "")
    figures = [json.loads(wine(os.path.join(bench_bin, REQUEST), url, "20")) for _ in range(runs)]
    return {"cpu_ms": [f["cpu_ms"] for f in figures], "bytes": figures[-1]["bytes"]}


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
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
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
            print("start-up ...", file=sys.stderr, flush=True)
            results["startup"] = json.loads(wine(os.path.join(bench_bin, "bench_ctl.exe"), "startup",
                                                 str(a.startup_runs), winpath(os.path.join(build, "bin", PROGRAM)),
                                                 winpath(os.path.join(bench_bin, MINIMAL)),
                                                 winpath(os.path.join(bench_bin, DLLS))))
            print(f"idle footprint ({a.idle_seconds} s) ...", file=sys.stderr, flush=True)
            results["idle"] = idle(bench_bin, build, a.idle_seconds, a.warmup_seconds, sim)
            print("what a thread keeps ...", file=sys.stderr, flush=True)
            results["threads"] = thread_reference(bench_bin)
            print("one request with WinINet ...", file=sys.stderr, flush=True)
            results["request"] = request_reference(bench_bin, sim, a.repetitions or 3)
            print("the turning icon of a check ...", file=sys.stderr, flush=True)
            results["icon_turn"] = json.loads(wine(os.path.join(bench_bin, "bench_icon_turn.exe"),
                                                      str(a.repetitions or 5)))
            print(f"memory over {a.growth_checks} checks ...", file=sys.stderr, flush=True)
            results["growth"] = growth(bench_bin, build, sim, a.growth_checks, a.growth_accounts)
        print("summary handling ...", file=sys.stderr, flush=True)
        results["summary"] = json.loads(wine(os.path.join(bench_bin, "bench_summary.exe"), str(a.summary_runs)))
    finally:
        explorer.terminate()
        explorer.wait(timeout=30)
    with open(a.out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
