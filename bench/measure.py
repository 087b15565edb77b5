#!/usr/bin/env python3
"""Runs every benchmark of the project against the best floor measured here and prints the figures.

Every case is a whole process, started fresh, and the cases of one comparison run interleaved:
each round runs every case once, in a new random order. A figure is the median over the rounds
with its interquartile range; a ratio is taken within each round (case over floor, both measured
moments apart) and summarised the same way, because the machine is shared and noisy. Process CPU
time and peak memory come from wait4 on the measured process itself. Each row names the build
(release or debug) its figure is for.
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GIB = 1 << 30
MIB = 1 << 20


def spawn(argv, env=None, capture=False):
    """Runs argv once; returns wall seconds, CPU seconds, peak RSS in bytes, status, stdout."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdout=subprocess.PIPE if capture else subprocess.DEVNULL)
    out = proc.stdout.read() if capture else b""
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if capture:
        proc.stdout.close()
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime,
            "rss": usage.ru_maxrss * 1024, "status": os.waitstatus_to_exitcode(status),
            "out": out}


def interleaved(cases, runs, capture=False):
    """Runs each case `runs` times, in a fresh random order every round.

    A case is an argv list, or (argv, env). Returns {label: [sample per round]}.
    """
    samples = {label: [] for label in cases}
    labels = list(cases)
    for _ in range(runs):
        random.shuffle(labels)
        for label in labels:
            argv, env = cases[label] if isinstance(cases[label], tuple) else (cases[label], None)
            result = spawn(argv, env=env, capture=capture)
            if result["status"] != 0:
                sys.exit(f"{label}: exit status {result['status']}: {' '.join(argv)}")
            samples[label].append(result)
    return samples


class Spread:
    """Median and interquartile range of a list of numbers."""

    def __init__(self, values):
        values = sorted(values)
        self.median = statistics.median(values)
        if len(values) >= 2:
            self.q1, _, self.q3 = statistics.quantiles(values, n=4, method="inclusive")
        else:
            self.q1 = self.q3 = self.median

    def text(self, scale=1.0, unit="", digits=2):
        f = f"{{:.{digits}f}}"
        return (f"{f.format(self.median * scale)}{unit} "
                f"({f.format(self.q1 * scale)}-{f.format(self.q3 * scale)})")


def key_of(samples, key):
    return [s[key] for s in samples]


def ratios(cases, floors, key):
    """Per-round ratios of one case's samples to a floor's samples of the same rounds."""
    return [c[key] / f[key] for c, f in zip(cases, floors)]


class Table:
    def __init__(self):
        self.rows = []

    def add(self, area, figure, build, value, floor="", ratio=None, target="", holds=None):
        self.rows.append((area, figure, build, value, floor,
                          "" if ratio is None else ratio.text(), target,
                          "" if holds is None else ("yes" if holds else "NO")))

    def print(self):
        head = ("area", "figure", "build", "value: median (IQR)", "floor: median (IQR)",
                "ratio: median (IQR)", "target", "holds")
        cells = [head] + self.rows
        widths = [max(len(str(row[i])) for row in cells) for i in range(len(head))]
        for row in cells:
            print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())


def ms(spread):
    return spread.text(1000, " ms")


def runner_cost(build, table, runs, rss_runs):
    bench = os.path.join(build, "bench", "runner_cost_bench")
    tests = 10_000
    cases = {f"{mode}/{threads}": [bench, "run", str(tests), mode, str(threads)]
             for mode, threads in (("bare1", 1), ("null", 1), ("pretty", 1),
                                   ("bare2", 2), ("null", 2), ("pretty", 2))}
    s = interleaved(cases, runs)
    per_test = 1e6 / tests  # seconds per run -> microseconds per test
    for threads in (1, 2):
        floor = s[f"bare{threads}/{threads}"]
        table.add("1 runner", f"bare named-thread loop, {threads} in flight, per test (wall)",
                  "release", Spread(key_of(floor, "wall")).text(per_test, " us", 1))
        for mode, label in (("null", "no-op report"), ("pretty", "pretty report to /dev/null")):
            case = s[f"{mode}/{threads}"]
            ratio = Spread(ratios(case, floor, "wall"))
            table.add("1 runner", f"10,000 trivial tests, threads={threads}, {label}, per test",
                      "release", Spread(key_of(case, "wall")).text(per_test, " us", 1),
                      Spread(key_of(floor, "wall")).text(per_test, " us", 1), ratio, "<= 1.15",
                      ratio.median <= 1.15)
            table.add("1 runner", "the same, CPU of the whole process", "release",
                      Spread(key_of(case, "cpu")).text(1000, " ms", 1),
                      Spread(key_of(floor, "cpu")).text(1000, " ms", 1),
                      Spread(ratios(case, floor, "cpu")))
    # Peak memory against the number of tests, one fresh process per case.
    counts = (1_000, 10_000, 100_000)
    for mode, threads in (("bare1", 1), ("null", 1), ("null", 2), ("pretty", 1)):
        rss = {}
        for n in counts:
            rss[n] = statistics.median(
                spawn([bench, "run", str(n), mode, str(threads)])["rss"] for _ in range(rss_runs))
        growth = (rss[counts[-1]] - rss[counts[0]]) / (counts[-1] - counts[0])
        table.add("1 runner", f"peak RSS, {mode} threads={threads}, 1k / 10k / 100k tests",
                  "release", " / ".join(f"{rss[n] / MIB:.1f} MiB" for n in counts) +
                  f" ({growth:.0f} B/test)")


def make_home(tool):
    home = tempfile.mkdtemp(prefix=".tmp")
    os.makedirs(os.path.join(home, ".claude"))
    with open(os.path.join(home, ".claude", "settings.json"), "w") as f:
        f.write('{"env":{"QUORL":"%s","LIVE":"%s live"},"hooks":{}}' % (tool, tool))
    return home


def main_job(build, debug_build, table, runs, tool_runs):
    tool = os.path.join(build, "tool", "quorl")
    today = os.path.join(build, "bench", "quorl_dynamic")
    spawner = os.path.join(build, "bench", "bare_spawner")
    golden = [os.path.join(build, "tests", "golden_live"), "--test-threads", "2"]
    env = dict(os.environ, QUORL_BINARY=tool)
    cases = {
        "golden_live": (golden, env),
        "golden_live, tool linked as before": (golden, dict(os.environ, QUORL_BINARY=today)),
        "threaded spawner": [spawner, "--threads", tool],
        "poll spawner": [spawner, tool],
    }
    if debug_build:
        # The README's first command: the debug build with its own tool.
        cases["golden_live debug"] = (
            [os.path.join(debug_build, "tests", "golden_live")],
            dict(os.environ, QUORL_BINARY=os.path.join(debug_build, "tool", "quorl")))
    s = interleaved(cases, runs)
    value = s["golden_live"]
    for floor_label, target in (("threaded spawner", 1.05), ("poll spawner", None)):
        floor = s[floor_label]
        ratio = Spread(ratios(value, floor, "wall"))
        table.add("2 main job", f"14 tests, 2 threads, vs {floor_label} (new thread per test, "
                  "a reader thread per pipe)" if floor_label == "threaded spawner" else
                  f"14 tests, 2 threads, vs {floor_label} (two workers, poll)",
                  "release", ms(Spread(key_of(value, "wall"))),
                  ms(Spread(key_of(floor, "wall"))), ratio,
                  f"<= {target}" if target else "", ratio.median <= target if target else None)
    before = s["golden_live, tool linked as before"]
    ratio = Spread(ratios(value, before, "wall"))
    table.add("2 main job", "tool fully static vs linked as before (C library shared)", "release",
              ms(Spread(key_of(value, "wall"))), ms(Spread(key_of(before, "wall"))), ratio,
              "<= 0.85", ratio.median <= 0.85)
    table.add("2 main job", "CPU (tools included), tool fully static vs linked as before",
              "release", ms(Spread(key_of(value, "cpu"))), ms(Spread(key_of(before, "cpu"))),
              Spread(ratios(value, before, "cpu")))
    table.add("2 main job", "CPU (tools included) vs threaded spawner", "release",
              ms(Spread(key_of(value, "cpu"))), ms(Spread(key_of(s["threaded spawner"], "cpu"))),
              Spread(ratios(value, s["threaded spawner"], "cpu")))
    if debug_build:
        debug = s["golden_live debug"]
        ratio = Spread(ratios(debug, value, "wall"))
        table.add("2 main job", "debug build (scripts/run) vs release build", "debug",
                  ms(Spread(key_of(debug, "wall"))), ms(Spread(key_of(value, "wall"))), ratio,
                  "<= 1.1", ratio.median <= 1.1)
    # The tool's own start: one `live list` in an empty sandbox home.
    home = make_home(tool)
    try:
        tool_env = dict(os.environ, HOME=home, USERPROFILE=home,
                        KESH_HOME=os.path.join(home, ".kesh"))
        t = interleaved({"static": ([tool, "live", "list"], tool_env),
                         "before": ([today, "live", "list"], tool_env)}, tool_runs)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    table.add("2 main job", "quorl live list, fully static vs linked as before", "release",
              ms(Spread(key_of(t["static"], "wall"))), ms(Spread(key_of(t["before"], "wall"))),
              Spread(ratios(t["static"], t["before"], "wall")))


def capture(build, table, runs, size):
    bench = os.path.join(build, "bench", "capture_bench")
    roles = ("platform", "realloc", "hugepage", "bare")
    s = interleaved({role: [bench, role, str(size)] for role in roles}, runs, capture=True)
    for role, samples in s.items():
        for sample in samples:
            seconds, out, _ = sample["out"].split()
            if int(out) != size:
                sys.exit(f"capture {role}: got {out} bytes of {size}")
            sample["rate"] = size / float(seconds)
    value = s["platform"]
    rate = Spread(key_of(value, "rate")).text(1 / MIB, " MiB/s", 0)
    for floor_label, target in (("realloc", 0.9), ("hugepage", None), ("bare", None)):
        floor = s[floor_label]
        ratio = Spread(ratios(value, floor, "rate"))
        name = {"realloc": "reads into a buffer grown with realloc",
                "hugepage": "huge pages, reads through scratch",
                "bare": "one thread appending to a string"}[floor_label]
        table.add("3 capture", f"run_and_capture rate, {size // MIB} MiB, vs {name}", "release",
                  rate, Spread(key_of(floor, "rate")).text(1 / MIB, " MiB/s", 0), ratio,
                  f">= {target}" if target else "", ratio.median >= target if target else None)
    for role in roles:
        peak = Spread([r / size for r in key_of(s[role], "rss")])
        table.add("3 capture", f"peak RSS / output, {role} reader, {size // MIB} MiB", "release",
                  peak.text(1, "x", 3), target="<= 1.05" if role == "platform" else "",
                  holds=peak.median <= 1.05 if role == "platform" else None)
    # An output size that is not a power of two shows what the growth policy costs in general.
    odd = size * 3 // 4
    o = interleaved({"platform": [bench, "platform", str(odd)]}, 1, capture=True)
    peak = o["platform"][0]["rss"] / odd
    table.add("3 capture", f"peak RSS / output, platform reader, {odd // MIB} MiB", "release",
              f"{peak:.3f}x", target="<= 1.05", holds=peak <= 1.05)
    # Both pipes flooded at once: must finish, with every byte of both streams.
    both = size // 4
    start = time.perf_counter()
    try:
        out = subprocess.run([bench, "platform", str(both), "both"], capture_output=True,
                             timeout=120, check=True).stdout.split()
        ok = int(out[1]) == both and int(out[2]) == both
    except subprocess.TimeoutExpired:
        ok = False
    table.add("3 capture", f"both pipes flooded, {both // MIB} MiB each", "release",
              f"{(time.perf_counter() - start) * 1000:.0f} ms", target="no blocking", holds=ok)


def idle(build, table, runs):
    bench = os.path.join(build, "bench", "idle_bench")
    s = interleaved({"serial": [bench, "--test-threads", "1"],
                     "parallel": [bench, "--test-threads", "2"],
                     "floor": [bench, "floor"]}, runs)
    floor = s["floor"]
    for label in ("serial", "parallel"):
        extra = Spread([c["cpu"] - f["cpu"] for c, f in zip(s[label], floor)])
        # The floor pays the same process start; what the runner adds must stay a few ms.
        table.add("4 idle", f"CPU of a run with one 2 s test, {label}, over the floor", "release",
                  ms(extra), ms(Spread(key_of(floor, "cpu"))), target="+ a few ms",
                  holds=extra.median < 0.01)


def startup(build, table, runs):
    golden = os.path.join(build, "tests", "golden_live")
    s = interleaved({"list": [golden, "--list"], "help": [golden, "--help"],
                     "empty": [os.path.join(build, "bench", "empty_program")],
                     "empty static": [os.path.join(build, "bench", "empty_static")]}, runs)
    for label in ("list", "help"):
        value = s[label]
        ratio = Spread(ratios(value, s["empty"], "wall"))
        table.add("5 start-up", f"golden_live --{label} vs an empty program linked the same way",
                  "release", ms(Spread(key_of(value, "wall"))),
                  ms(Spread(key_of(s["empty"], "wall"))), ratio, "<= 1.3", ratio.median <= 1.3)
        extra = Spread([v["wall"] - e["wall"] for v, e in zip(value, s["empty static"])])
        table.add("5 start-up", f"golden_live --{label} over a truly empty static program",
                  "release", f"+{ms(extra)}", ms(Spread(key_of(s["empty static"], "wall"))),
                  Spread(ratios(value, s["empty static"], "wall")))


def render(build, table, runs):
    """The byte-list rendering of a 64 MiB mismatch, in one process (Google Benchmark), the cases
    interleaved in random order over `runs` repetitions."""
    bench = os.path.join(build, "bench", "byte_list_bench")
    done = subprocess.run([bench, "--benchmark_format=json", f"--benchmark_repetitions={runs}",
                           "--benchmark_enable_random_interleaving=true",
                           "--benchmark_filter=BM_copy|BM_fill|BM_render/"],
                          capture_output=True, check=True)
    samples = {}
    for entry in json.loads(done.stdout)["benchmarks"]:
        if entry.get("run_type") == "iteration":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
            samples.setdefault(entry["run_name"], []).append(
                {"wall": entry["real_time"] * scale, "cpu": entry["cpu_time"] * scale,
                 "text": entry.get("text_MiB", 0.0)})
    copy = samples["BM_copy_new/real_time"]
    fill = samples["BM_fill_text_size/0/real_time"]
    table.add("6 byte list", "memcpy of 64 MiB into a buffer already written", "release",
              ms(Spread(key_of(samples["BM_copy_warm/real_time"], "wall"))))
    for arg, label in (("0", "listing text"), ("1", "random bytes"), ("2", "every byte 255")):
        case = samples[f"BM_render/{arg}/real_time"]
        wall = Spread(key_of(case, "wall"))
        table.add("6 byte list", f"64 MiB rendered, {label} ({case[0]['text']:.0f} MiB of text), "
                  "vs a copy of the bytes into a new string", "release", ms(wall),
                  ms(Spread(key_of(copy, "wall"))), Spread(ratios(case, copy, "wall")), "< 1 s",
                  wall.median < 1.0)
        table.add("6 byte list", "the same, CPU", "release", ms(Spread(key_of(case, "cpu"))),
                  ms(Spread(key_of(copy, "cpu"))), Spread(ratios(case, copy, "cpu")))
    case = samples["BM_render/0/real_time"]
    table.add("6 byte list", "listing text rendered vs a new zero-filled string of its length",
              "release", ms(Spread(key_of(case, "wall"))), ms(Spread(key_of(fill, "wall"))),
              Spread(ratios(case, fill, "wall")))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="a release build directory")
    parser.add_argument("--debug-build", help="a debug build directory, for the debug figure")
    parser.add_argument("--quick", action="store_true", help="fewer runs, smaller capture")
    parser.add_argument("--only",
                        help="comma-separated: runner,main,capture,idle,startup,render")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    debug_build = os.path.abspath(args.debug_build) if args.debug_build else None
    quick = args.quick
    only = set(args.only.split(",")) if args.only else None
    table = Table()
    steps = [
        ("runner", lambda: runner_cost(build, table, 5 if quick else 15, 1)),
        ("main", lambda: main_job(build, debug_build, table, 10 if quick else 31,
                                  50 if quick else 201)),
        ("capture", lambda: capture(build, table, 3 if quick else 7,
                                    (GIB // 8) if quick else GIB)),
        ("idle", lambda: idle(build, table, 2 if quick else 3)),
        ("startup", lambda: startup(build, table, 50 if quick else 201)),
        ("render", lambda: render(build, table, 3 if quick else 9)),
    ]
    load_before = os.getloadavg()
    started = time.perf_counter()
    for name, step in steps:
        if only is None or name in only:
            print(f"measuring {name} ...", file=sys.stderr, flush=True)
            step()
    load_after = os.getloadavg()
    table.print()
    print(f"\n{os.cpu_count()} processors; load average (1 min) {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after; {time.perf_counter() - started:.0f} s of measuring")


if __name__ == "__main__":
    main()
