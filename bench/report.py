"""Prints the one table of scripts/bench.sh from the run's raw figures:
the Wine benchmarks' JSON and Google Benchmark's JSON of the native ones."""
import json
import statistics
import sys


def bench_rows(path):
    data = json.load(open(path))
    return {b["name"]: b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"}


def main():
    wine_path, parser_path, cipher_path = sys.argv[1:4]
    w = json.load(open(wine_path))
    parser, cipher = bench_rows(parser_path), bench_rows(cipher_path)
    rows = []  # (measure, product, reference, ratio, goal, met)

    def add(measure, product, reference, ratio, goal, met):
        rows.append((measure, product, reference, "-" if ratio is None else f"{ratio:.2f}", goal,
                     "-" if met is None else ("yes" if met else "NO")))

    idle = w["idle"]
    p, m = idle["program"], idle["minimal"]
    minutes = idle["seconds"] / 60
    add(f"1 idle CPU time, {minutes:.1f} min (checks: {idle['checks_in_window']})", f"{p['cpu_s']:.2f} s",
        f"{m['cpu_s']:.2f} s minimal", p["cpu_s"] / max(m["cpu_s"], 0.01), "<= 1.5", p["cpu_s"] <= 1.5 * max(m["cpu_s"], 0.01))
    add("1 idle wake-ups (context switches)", f"{p['wakeups']}", f"{m['wakeups']} minimal",
        p["wakeups"] / max(m["wakeups"], 1), "-", None)
    if p["private_bytes"]:
        mib = p["private_bytes"] / 2**20
        add("1 private bytes (GetProcessMemoryInfo)", f"{mib:.1f} MiB", f"{m['private_bytes'] / 2**20:.1f} MiB minimal",
            p["private_bytes"] / max(m["private_bytes"], 1), "< 8 MiB", mib < 8)
    else:  # Wine 8 leaves PrivateUsage at 0; Linux sees the process's private pages
        mib = p["linux_private_kib"] / 1024
        own = (p["linux_private_kib"] - m["linux_private_kib"]) / 1024
        add("1 private memory (Linux smaps; Wine reports 0)", f"{mib:.1f} MiB ({own:+.1f} over minimal)",
            f"{m['linux_private_kib'] / 1024:.1f} MiB minimal", p["linux_private_kib"] / max(m["linux_private_kib"], 1),
            "< 8 MiB", mib < 8)
    add("1 working set (GetProcessMemoryInfo)", f"{p['working_set'] / 2**20:.1f} MiB",
        f"{m['working_set'] / 2**20:.1f} MiB minimal", p["working_set"] / max(m["working_set"], 1), "-", None)
    if p["handles"] or p["gdi"]:
        add("1 handles / GDI / USER objects", f"{p['handles']} / {p['gdi']} / {p['user']}",
            f"{m['handles']} / {m['gdi']} / {m['user']} minimal", p["handles"] / max(m["handles"], 1), "-", None)
    else:
        add("1 handles / GDI / USER objects", "n/a (Wine 8 reports 0)", "n/a", None, "-", None)

    st = w["startup"]
    ps, ms = statistics.median(st["program_ms"]), statistics.median(st["minimal_ms"])
    add(f"2 start-up to icon and hidden sheet (median of {len(st['program_ms'])})", f"{ps:.0f} ms",
        f"{ms:.0f} ms minimal", ps / ms, "<= 2", ps <= 2 * ms)

    summary = {s["per_kind"]: s for s in w["summary"]}
    base = summary[1000]
    for n, s in sorted(summary.items()):
        linear = base["first_wall_ms"] * n / 1000
        add(f"3 summary {n} per kind ({s['bytes'] / 1e6:.2f} MB), all new", f"{s['first_wall_ms']:.1f} ms "
            f"(CPU {s['first_cpu_ms']:.0f})", f"{linear:.1f} ms linear from 1,000",
            s["first_wall_ms"] / linear if linear else None, "< 1000 ms" if n == 25000 else "-",
            s["first_wall_ms"] < 1000 if n == 25000 else None)
        add(f"3 summary {n} per kind, nothing new", f"{s['again_wall_ms']:.1f} ms (CPU {s['again_cpu_ms']:.0f})",
            "-", None, "< 1000 ms" if n == 25000 else "-", s["again_wall_ms"] < 1000 if n == 25000 else None)

    for size, label in ((1000, "1 KB"), (100000, "100 KB"), (10000000, "10 MB")):
        ours, pugi = parser[f"BM_TagParser/{size}"], parser[f"BM_Pugixml/{size}"]
        conv = parser[f"BM_TagParserFromBytes/{size}"]
        o, r = ours["bytes_per_second"] / 1e6, pugi["bytes_per_second"] / 1e6
        add(f"4 parser {label} (native allocs/node {ours['allocs_per_node']:.2f})", f"{o:.0f} MB/s", f"{r:.0f} MB/s pugixml",
            o / r, ">= 0.5", o / r >= 0.5)
        c = conv["bytes_per_second"] / 1e6
        add(f"4 parser {label} incl. UTF-8 to wide", f"{c:.0f} MB/s", f"{r:.0f} MB/s pugixml", c / r, "-", None)

    wide16 = summary[25000].get("parse_allocs_per_node")
    if wide16 is not None:
        add("4 parser heap requests per node, Windows build (10 MB)", f"{wide16:.2f}", "-", None, "<= 1", wide16 <= 1)

    ours, ref = cipher["BM_EncryptToHex"], cipher["BM_OpenSslBlowfishCbc"]
    add("5 EncryptToHex, 40 characters (CPU)", f"{ours['cpu_time']:.1f} {ours['time_unit']}",
        f"{ref['cpu_time']:.1f} {ref['time_unit']} OpenSSL BF-CBC", ours["cpu_time"] / ref["cpu_time"], "<= 1.5",
        ours["cpu_time"] <= 1.5 * ref["cpu_time"])

    header = ("Measure", "Product", "Reference", "Ratio", "Goal", "Met")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(6)]
    line = lambda r: "| " + " | ".join(str(c).ljust(widths[i]) for i, c in enumerate(r)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
