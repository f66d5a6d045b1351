"""Prints the one table of scripts/bench.sh from the run's raw figures:
the Wine benchmarks' JSON and Google Benchmark's JSON of the native ones."""
import json
import statistics
import sys


def bench_rows(path):
    """Each benchmark's median over its repetitions (or its one run), by name."""
    data = json.load(open(path))["benchmarks"]
    medians = {b["run_name"]: b for b in data if b.get("aggregate_name") == "median"}
    return medians or {b["name"]: b for b in data if b.get("run_type", "iteration") == "iteration"}


# The figures of the first table, before this round of work; the parser's
# "today" is measured again in every run from the previous parser.
TODAY = {
    "ui": "729-812 ms",
    "wakeups": "~31/s (minimal 4/s)",
    "cpu_check": "185 ms",
    "memory": "10.3 MiB (minimal tray 3.9)",
    "startup": "347 vs 242 ms (1.43)",
    "fuzz": "20 s in CI",
}


def step_medians(steps):
    """[(step, median ms after CreateProcess)] in the order the program noted them."""
    return [(name, statistics.median(times)) for name, times in (steps or {}).items() if times]


def step_deltas(steps, largest=6):
    """The largest steps after wWinMain as "name +ms", in start order."""
    deltas = [(name, at - before) for (name, at), (_, before) in zip(steps[1:], steps[:-1])]
    keep = {name for name, d in sorted(deltas, key=lambda x: -x[1])[:largest]}
    return [f"{name} {d:.0f}" for name, d in deltas if name in keep]


def soak_rows(add, s):
    """The soak's rows: exactly once, what went in, the faults, memory and handles."""
    per = s["added"]
    kinds = {}
    for p in per:
        kinds[p["kind"]] = kinds.get(p["kind"], 0) + p["added"]
    crashes = len(s["crashes"])
    wrong = [f"{s['lost']} lost", f"{s['twice']} twice"] + ([f"{crashes} crashes"] if crashes else []) + \
        ([f"{len(s['shown_other'])} other popups"] if s["shown_other"] else [])
    add(f"soak: every new item announced exactly once ({s['checks']} checks of 3 accounts, faults at random)", "-",
        "yes" if s["exactly_once"] else "NO: " + ", ".join(wrong), "-", None, "yes", s["exactly_once"])
    add("soak: items added, announced", "-",
        f"{s['items']} ({', '.join(f'{k} {n}' for k, n in sorted(kinds.items()))}), "
        f"{sum(p['shown'] for p in per)} announced", "-", None, "-", None)
    add("soak: checks", "-", f"{s['checks']} ({s['summary_requests']} summary requests) in {s['seconds'] / 60:.1f} min",
        f"next check {s['interval_s']:g} s after each end, seed {s.get('seed', '-')}", None, "-", None)
    add("soak: faults by kind", "-", ", ".join(f"{k} {n}" for k, n in s["faults"].items()), "-", None, "-", None)
    add("soak: program ended unasked (crash)", "-", str(crashes), "-", None, "0", crashes == 0)
    if "popups_early" in s:
        early = s["popups_early"]
        least = "-" if s["least_gap_s"] is None else f"{s['least_gap_s']:.1f} s"
        add("soak: popups less than 5 s after the one before", "-",
            f"{len(early)} of {s['popups']} (least gap {least})", "-", None, "0", not early)
    whole = [x for x in s["stretches"] if x.get("end_kib") is not None and x.get("end")]
    if not whole:
        add("soak: private memory and handles", "-", "not measured", "-", None, "-", None)
        return
    # The longest run of one process: a restart starts the figures anew.
    longest = max(whole, key=lambda x: x["checks_at_end"] - x["checks_at_start"])
    first, last = s["stretches"][0], whole[-1]
    span = f"checks {longest['checks_at_start']}-{longest['checks_at_end']}"
    # One reading depends on whether a popup shows just then: the medians of
    # the first and the last tenth of the readings after each check.
    kib = [k for _, k in longest.get("samples", ())] or [longest["start_kib"], longest["end_kib"]]
    tenth = max(1, len(kib) // 10)
    begin, end = statistics.median(kib[:tenth]) / 1024, statistics.median(kib[-tenth:]) / 1024
    add("soak: private memory start -> end (Linux smaps)", "-",
        f"{first['start_kib'] / 1024:.1f} -> {last['end_kib'] / 1024:.1f} MiB",
        f"longest run without restart ({span}), first and last tenth: {begin:.1f} -> {end:.1f} MiB", None,
        "<= 1 MiB growth", end - begin <= 1.0)
    counts = (("handles", "handle count"), ("system_handles", "system handle list"), ("gdi_table", "GDI table"))
    add("soak: handles start -> end (bench_ctl resources)", "-",
        "; ".join(f"{label} {first['start'].get(k, '-')} -> {last['end'].get(k, '-')}" for k, label in counts),
        "longest run: " + "; ".join(f"{longest['start'].get(k, '-')} -> {longest['end'].get(k, '-')}"
                                   for k, _ in counts[1:]),
        None, "<= +5 in the longest run",
        all(longest["end"].get(k, 0) - longest["start"].get(k, 0) <= 5 for k, _ in counts))
    for note in s["notes"]:
        add("soak: note", "-", note, "-", None, "-", None)


def main():
    wine_path = sys.argv[1]
    # Without the native figures (the test run's smoke run) their rows are left out.
    parser_path, cipher_path = (sys.argv[2:4] + [None, None])[:2]
    fuzz_path = sys.argv[4] if len(sys.argv) > 4 else None
    w = json.load(open(wine_path))
    parser = bench_rows(parser_path) if parser_path else None
    cipher = bench_rows(cipher_path) if cipher_path else None
    rows = []  # (measure, today, new, reference, ratio, goal, met)

    def add(measure, today, new, reference, ratio, goal, met):
        rows.append((measure, today, new, reference, "-" if ratio is None else f"{ratio:.2f}", goal,
                     "-" if met is None else ("yes" if met else "NO")))

    # The goals of this round. A run of some steps only (wine_bench.py --only) has rows for those.
    for size, label in ((1000, "1 KB"), (100000, "100 KB"), (10000000, "10 MB")) if parser else ():
        ours, pugi = parser[f"BM_TagParser/{size}"], parser[f"BM_Pugixml/{size}"]
        before = parser[f"BM_TagParserPrevious/{size}"]
        o, r, b = (x["bytes_per_second"] / 1e6 for x in (ours, pugi, before))
        add(f"tag parser {label}, native (allocs/node {ours['allocs_per_node']:.3f})", f"{b / r:.2f} of pugixml",
            f"{o:.0f} MB/s", f"{r:.0f} MB/s pugixml", o / r, ">= 0.5", o / r >= 0.5)
    summary = {s["per_kind"]: s for s in w.get("summary", ())}
    big = summary.get(25000)
    if big:
        add(f"interface thread for one 25,000-per-kind answer ({big['bytes'] / 1e6:.1f} MB)", TODAY["ui"],
            f"{big['first_wall_ms']:.0f} ms (CPU {big['first_cpu_ms']:.0f})",
            f"worker reads it in {big.get('worker_wall_ms', 0):.0f} ms", None, "<= 150 ms", big["first_wall_ms"] <= 150)
    idle = w.get("idle")
    if idle:
        p, m, d = idle["program"], idle["minimal"], idle["dlls"]
        sec = idle["seconds"]
        between = idle.get("between_checks")
        if between and between["seconds"] > 0:
            # Both programs over the same stretches: the minimal tray never checks.
            bp, bm = between["program_per_s"], between["minimal_per_s"]
            add(f"idle wake-ups between checks (context switches/s over {between['seconds']:.0f} s)",
                TODAY["wakeups"], f"{bp:.1f}/s", f"{bm:.1f}/s minimal tray", bp / max(bm, 0.01), "<= 1.0",
                bp <= 1.0 * max(bm, 0.01))
            n = idle["checks_in_window"]
            if n:
                per_check = max(p["wakeups"] - bp * sec, 0) / n
                default = bp + per_check / 600
                add(f"wake-ups of one check (the request and the turning icon; {n} checks in {sec} s)", "-",
                    f"{per_check:.0f}", f"{p['wakeups'] / sec:.1f}/s over the run, checking every minute", None, "-",
                    None)
                add("idle wake-ups at the default 10-minute interval (between checks and one check)", "-",
                    f"{default:.1f}/s", f"{m['wakeups'] / sec:.1f}/s minimal tray", default / max(m["wakeups"] / sec, 0.01),
                    "-", None)
        else:
            add(f"idle wake-ups (context switches/s, {idle['checks_in_window']} checks in {sec} s)", TODAY["wakeups"],
                f"{p['wakeups'] / sec:.1f}/s", f"{m['wakeups'] / sec:.1f}/s minimal tray",
                p["wakeups"] / max(m["wakeups"], 1), "<= 1.0", p["wakeups"] <= 1.0 * max(m["wakeups"], 1))
        checks, request = idle["checks"]["per_check_ms"], w["request"]
        ref_cpu = statistics.median(request["cpu_ms"])
        if checks:
            own = statistics.median(checks)
            add(f"CPU per check (median of {len(checks)} checks; answer {request['bytes']} bytes)", TODAY["cpu_check"],
                f"{own:.1f} ms", f"{ref_cpu:.1f} ms one WinINet request", own / max(ref_cpu, 0.1), "<= 1.3",
                own <= 1.3 * max(ref_cpu, 0.1))
            turn = w.get("icon_turn")
            if turn:
                # The turning icon of a check's 3 s is behaviour, not waste: the least a check can cost.
                least = ref_cpu + turn["cpu_ms"]
                add("CPU per check against the request and the check's turning icon", "-", f"{own:.1f} ms",
                    f"{ref_cpu:.1f} + {turn['cpu_ms']:.1f} ms icon ({turn['frames']} frames)", own / max(least, 0.1),
                    "-", None)
        else:
            add("CPU per check", TODAY["cpu_check"], "no check in the window", f"{ref_cpu:.0f} ms one WinINet request",
                None, "<= 1.3", None)
        pm, dm = p["linux_private_kib"] / 1024, d["linux_private_kib"] / 1024
        add("private memory after start (Linux smaps)", TODAY["memory"], f"{pm:.1f} MiB",
            f"{dm:.1f} MiB same DLLs (tray {m['linux_private_kib'] / 1024:.1f})", pm / dm, "<= 1.3", pm <= 1.3 * dm)
        pp, dp = p.get("private_by_part"), d.get("private_by_part")
        if pp and dp:
            mib = lambda parts: ", ".join(f"{k.replace('_', ' ')} {parts.get(k, 0) / 1024:.1f}" for k in
                                          ("image", "anonymous", "unix_heap", "windows_libraries", "unix_libraries"))
            add("private memory by part, MiB (anonymous: heaps and thread stacks)", "-",
                f"{pp['threads']} threads; {mib(pp)}", f"{dp['threads']} thread(s); {mib(dp)}", None, "-", None)
            t = w.get("threads")
            if t:
                extra = (pp["threads"] - dp["threads"]) * t["per_thread_kib"] / 1024
                add(f"one idle thread under Wine (bench_threads_min, 0 vs {t['threads']} threads)", "-",
                    f"{t['per_thread_kib']:.0f} KiB", "-", None, "-", None)
                add("private memory less the program's extra threads", "-", f"{pm - extra:.1f} MiB",
                    f"{dm:.1f} MiB same DLLs", (pm - extra) / dm, "-", None)
                if "ended_threads_kib" in t:
                    # The checks' threads have ended; the same-libraries program never starts one.
                    kept = t["ended_threads_kib"] / 1024
                    add(f"what Wine keeps of {t['threads']} threads that ran and ended (bench_threads_min)", "-",
                        f"{t['ended_threads_kib']:.0f} KiB", "-", None, "-", None)
                    add("private memory less extra threads and what Wine keeps of ended ones", "-",
                        f"{pm - extra - kept:.1f} MiB", f"{dm:.1f} MiB same DLLs", (pm - extra - kept) / dm, "-", None)
    g = w.get("growth")
    if g:
        grown = (g["after_kib"] - g["start_kib"]) / 1024
        add(f"private memory growth over {g['checks']:,} checks with new items ({g['accounts']} accounts, paused)",
            "not measured", f"{grown:.2f} MiB ({g['start_kib'] / 1024:.1f} -> {g['after_kib'] / 1024:.1f} MiB)",
            f"{dm:.1f} MiB same DLLs, no checks" if idle else "-", None, "<= 1 MiB", grown <= 1.0)
    elif idle:
        add("private memory growth over 1,000 checks", "-", "not measured", "-", None, "<= 1 MiB", None)
    if w.get("soak"):
        soak_rows(add, w["soak"])
    st = w.get("startup")
    if st:
        ps, ms = statistics.median(st["program_ms"]), statistics.median(st["minimal_ms"])
        add(f"start-up to icon and hidden sheet (median of {len(st['program_ms'])})", TODAY["startup"], f"{ps:.0f} ms",
            f"{ms:.0f} ms minimal tray", ps / ms, "<= 1.2", ps <= 1.2 * ms)
        if st.get("dlls_ms"):
            ds = statistics.median(st["dlls_ms"])
            add("start-up against the minimal tray with the program's libraries", "-", f"{ps:.0f} ms",
                f"{ds:.0f} ms same libraries", ps / ds, "<= 1.05", ps <= 1.05 * ds)
        # Built with start-up marks (the full run), each program tells when its steps ended.
        steps = {k: step_medians(st.get(k)) for k in ("program_steps", "dlls_steps", "minimal_steps")}
        if steps["program_steps"] and steps["minimal_steps"]:
            mains = {k: dict(v).get("main", 0) for k, v in steps.items() if v}
            add("start-up to the program's own first line (wWinMain: loader, libraries' set-up)", "-",
                f"{mains['program_steps']:.0f} ms",
                f"{mains.get('dlls_steps', 0):.0f} ms same libraries, {mains['minimal_steps']:.0f} ms minimal tray",
                mains["program_steps"] / mains["dlls_steps"] if mains.get("dlls_steps") else None, "-", None)
            for key, label in (("program_steps", "start-up after wWinMain, the program's steps (ms each)"),
                               ("dlls_steps", "start-up after wWinMain, same libraries (ms each)"),
                               ("minimal_steps", "start-up after wWinMain, minimal tray (ms each)")):
                if steps[key]:
                    after = steps[key][-1][1] - mains[key]
                    add(label, "-", f"{after:.0f} ms: " + ", ".join(step_deltas(steps[key])), "-", None, "-", None)
    fs = w.get("first_show")
    if fs and "skipped" in fs:
        add("first showing of a popup and of the sheet", "not measured", fs["skipped"], "-", None, "< 100 ms", None)
    elif fs:
        # The popup is made for the first item to show; the sheet, made at start, is only shown.
        for key, label in (("popup_first_show", "first showing of a popup (made then: window, skins, font)"),
                           ("sheet_first_show", "first showing of the sheet from the tray")):
            values = fs.get(key) or []
            if values:
                worst = max(values)
                made = fs.get("popup_create") if key == "popup_first_show" else None
                ref = f"of which making it {statistics.median(made):.0f} ms" if made else "-"
                add(f"{label} (worst of {len(values)})", "not measured", f"{worst:.0f} ms", ref, None, "< 100 ms",
                    worst < 100)
            else:
                add(label, "not measured", "not seen", "-", None, "< 100 ms", None)
    if fuzz_path:
        try:
            f = json.load(open(fuzz_path))
            add(f"fuzz campaign ({f['coverage']}, {f['executions_per_second']}/s)", TODAY["fuzz"],
                f"{f['executions']:,} runs, {f['crashes']} crashes, {f['reports']} reports", "-", None,
                ">= 10,000,000, 0 crashes", f["executions"] >= 10_000_000 and f["crashes"] == 0 and f["reports"] == 0)
        except OSError:
            add("fuzz campaign", TODAY["fuzz"], "not run (bench/fuzz_campaign.sh)", "-", None, ">= 10,000,000", None)

    # Other figures of the same run.
    if idle:
        # The whole run holds a check a minute, which the minimal tray never makes.
        add(f"idle CPU time, {sec / 60:.1f} min with a check a minute", "-", f"{p['cpu_s']:.2f} s",
            f"{m['cpu_s']:.2f} s minimal tray", p["cpu_s"] / max(m["cpu_s"], 0.01), "-", None)
        if between and "program_cpu_ms" in between:
            bp, bm = between["program_cpu_ms"], between["minimal_cpu_ms"]
            # /proc counts in 10 ms ticks: a stretch's CPU below one tick reads as 0.
            add(f"idle CPU time between checks (over {between['seconds']:.0f} s)", "-", f"{bp:.0f} ms",
                f"{bm:.0f} ms minimal tray", bp / bm if bm else None, "<= 1.3", bp <= 1.3 * bm if bm else bp <= 10)
        busiest = ", ".join(f"{t[2]} {t[0]}" for t in p["switches_per_thread"][:3])
        add("idle wake-ups by thread (busiest three)", "-", busiest, "-", None, "-", None)
        add("working set (GetProcessMemoryInfo)", "-", f"{p['working_set'] / 2**20:.1f} MiB",
            f"{d['working_set'] / 2**20:.1f} MiB same DLLs", p["working_set"] / max(d["working_set"], 1), "-", None)
    base = summary.get(1000)
    for n, s in sorted(summary.items()):
        linear = base["first_wall_ms"] * n / 1000
        add(f"summary {n} per kind ({s['bytes'] / 1e6:.2f} MB), all new", "-", f"{s['first_wall_ms']:.1f} ms "
            f"(CPU {s['first_cpu_ms']:.0f})", f"{linear:.1f} ms linear from 1,000",
            s["first_wall_ms"] / linear if linear else None, "-", None)
        add(f"summary {n} per kind, nothing new", "-", f"{s['again_wall_ms']:.1f} ms (CPU {s['again_cpu_ms']:.0f})",
            "-", None, "-", None)
    for size, label in ((1000, "1 KB"), (100000, "100 KB"), (10000000, "10 MB")) if parser else ():
        conv, pugi = parser[f"BM_TagParserFromBytes/{size}"], parser[f"BM_Pugixml/{size}"]
        c, r = conv["bytes_per_second"] / 1e6, pugi["bytes_per_second"] / 1e6
        add(f"tag parser {label} incl. UTF-8 to wide", "-", f"{c:.0f} MB/s", f"{r:.0f} MB/s pugixml", c / r, "-", None)
    allocs = big.get("parse_allocs_per_node") if big else None
    if allocs is not None:
        add("parser heap requests per node, Windows build (10 MB)", "-", f"{allocs:.3f}", "-", None, "<= 1", allocs <= 1)
    if cipher:
        ours, ref = cipher["BM_EncryptToHex"], cipher["BM_OpenSslBlowfishCbc"]
        add("EncryptToHex, 40 characters (CPU)", "-", f"{ours['cpu_time']:.1f} {ours['time_unit']}",
            f"{ref['cpu_time']:.1f} {ref['time_unit']} OpenSSL BF-CBC", ours["cpu_time"] / ref["cpu_time"], "<= 1.5",
            ours["cpu_time"] <= 1.5 * ref["cpu_time"])

    header = ("Measure", "Today", "New", "Reference", "Ratio", "Goal", "Met")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(7)]
    line = lambda r: "| " + " | ".join(str(c).ljust(widths[i]) for i, c in enumerate(r)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
