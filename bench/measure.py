#!/usr/bin/env python3
"""Runs every benchmark of the project against the best floor measured here and prints the figures.

Every case is a whole process, started fresh, and the cases of one comparison run interleaved:
each round runs every case once, in a new random order. A figure is the median over the rounds
with its interquartile range; a ratio is taken within each round (case over floor, both measured
moments apart) and summarised the same way, because the machine is shared and noisy. Process CPU
time and peak memory come from wait4 on the measured process itself. Each row names the build
(release or debug) its figure is for.

The result is the performance table of bench/README.md in Markdown, headed by the machine's load and the
build; with --readme it replaces the table in that file and lists the figures that moved since
the table it replaces, and with --history it adds a line to the history in bench/README.md.
"""
import argparse
import json
import os
import platform
import random
import re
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
            "rss": usage.ru_maxrss * 1024, "faults": usage.ru_minflt,
            "status": os.waitstatus_to_exitcode(status), "out": out}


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
    """The performance table: what, figure, floor, ratio, target (and whether the median holds it)."""

    def __init__(self):
        self.rows = []

    def add(self, what, figure, floor="", ratio="", target="", holds=None):
        if holds is not None:
            target = f"{target} ({'met' if holds else 'NOT met'})"
        self.rows.append((what, figure, floor, ratio, target))

    def markdown(self):
        lines = ["| What | Figure | Floor | Ratio | Target |", "|---|---|---|---|---|"]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def us(spread):
    return spread.text(1e6, " µs", 1)


def ms(spread):
    return spread.text(1000, " ms")


def ratio_text(spread):
    return spread.text(1, "", 2)


def paired(cases, floors, key="wall"):
    return Spread(ratios(cases, floors, key))


def runner_cost(build, table, runs, rss_runs):
    bench = os.path.join(build, "bench", "runner_cost_bench")
    tests = 10_000
    cases = {f"{mode}/{threads}": [bench, "run", str(tests), mode, str(threads)]
             for mode, threads in (("bare1", 1), ("null", 1), ("pretty", 1),
                                   ("bare2", 2), ("null", 2), ("pretty", 2))}
    s = interleaved(cases, runs)
    per_test = 1 / tests  # seconds per run -> seconds per test
    for threads, shape in ((1, "serial"), (2, "two workers")):
        floor = s[f"bare{threads}/{threads}"]
        floor_text = ("bare loop starting, naming and joining one thread per test"
                      + (", two in flight" if threads == 2 else "") + ": "
                      + Spread(key_of(floor, "wall")).text(1e6 * per_test, " µs", 1))
        for mode, label in (("null", "no-op report"), ("pretty", "pretty report to /dev/null")):
            case = s[f"{mode}/{threads}"]
            ratio = paired(case, floor)
            cpu = paired(case, floor, "cpu")
            table.add(f"runner cost per test, 10,000 trivial tests, {shape}, {label}",
                      Spread(key_of(case, "wall")).text(1e6 * per_test, " µs", 1), floor_text,
                      f"{ratio_text(ratio)}; CPU {cpu.median:.2f}", "≤ 1.15", ratio.median <= 1.15)
    # Peak memory against the number of tests, one fresh process per case.
    counts = (1_000, 100_000)
    growth = {}
    for mode in ("bare1", "null"):
        rss = {n: statistics.median(spawn([bench, "run", str(n), mode, "1"])["rss"]
                                    for _ in range(rss_runs)) for n in counts}
        growth[mode] = (rss[counts[-1]] - rss[counts[0]]) / (counts[-1] - counts[0])
    table.add("runner memory, growth from 1,000 to 100,000 selected tests",
              f"{growth['null']:.0f} bytes per test", f"bare loop: {growth['bare1']:.0f} B/test",
              target="grows only with the tally")


def runner_width(build, table, runs):
    """The driver's cost per result at any number of tests in flight: 10,000 trivial tests at
    --test-threads 2 and 64, and as many threads as tests, with time and peak memory."""
    bench = os.path.join(build, "bench", "runner_cost_bench")
    tests = 10_000
    widths = (2, 64, tests)
    cases = {str(w): [bench, "run", str(tests), "null", str(w)] for w in widths}
    s = interleaved(cases, runs)
    narrow = s["2"]
    for width in widths:
        case = s[str(width)]
        ratio = paired(case, narrow)
        rss = Spread(key_of(case, "rss")).text(1 / MIB, " MiB", 1)
        table.add(f"runner width, 10,000 trivial tests at --test-threads {width:,}, no-op report",
                  Spread(key_of(case, "wall")).text(1, " s", 2) + f"; peak {rss}",
                  "the same at --test-threads 2", ratio_text(ratio),
                  "linear: no growth with the width" if width != 2 else "")


def make_home(tool):
    home = tempfile.mkdtemp(prefix=".tmp")
    os.makedirs(os.path.join(home, ".claude"))
    with open(os.path.join(home, ".claude", "settings.json"), "w") as f:
        f.write('{"env":{"QUORL":"%s","LIVE":"%s live"},"hooks":{}}' % (tool, tool))
    return home


def main_job(build, debug_build, table, runs, tool_runs):
    tool = os.path.join(build, "tool", "quorl")
    before = os.path.join(build, "bench", "quorl_dynamic")
    spawner = os.path.join(build, "bench", "bare_spawner")
    golden = [os.path.join(build, "tests", "golden_live"), "--test-threads", "2"]
    cases = {
        "golden_live": (golden, dict(os.environ, QUORL_BINARY=tool)),
        "golden_live, tool linked as before": (golden, dict(os.environ, QUORL_BINARY=before)),
        "thread per test": [spawner, "--thread-per-test", tool],
        "reader threads": [spawner, "--reader-threads", tool],
        "two workers": [spawner, "--workers", tool],
    }
    if debug_build:
        # scripts/run's build: the debug build with its own tool, with as many workers
        # as the release build here (by default it takes one per processor).
        cases["golden_live debug"] = (
            [os.path.join(debug_build, "tests", "golden_live"), "--test-threads", "2"],
            dict(os.environ, QUORL_BINARY=os.path.join(debug_build, "tool", "quorl")))
    s = interleaved(cases, runs)
    value = s["golden_live"]
    value_text = ms(Spread(key_of(value, "wall")))
    floors = (
        ("thread per test",
         "the same fourteen tool runs and fixtures, shaped as golden_live: a new thread per test, "
         "two alive, each draining both pipes in one poll loop", "≤ 1.05"),
        ("reader threads", "the same with a reader thread per pipe besides each test's thread", ""),
        ("two workers", "the same runs on two long-lived workers draining with poll", ""),
    )
    for label, text, target in floors:
        floor = s[label]
        ratio = paired(value, floor)
        cpu = paired(value, floor, "cpu")
        what = ("main job: the fourteen tests, two workers" if label == "thread per test"
                else "the same main job")
        table.add(what, value_text, f"{text}: {ms(Spread(key_of(floor, 'wall')))}",
                  f"{ratio_text(ratio)}; CPU {cpu.median:.2f}", target,
                  ratio.median <= 1.05 if target else None)
    linked = s["golden_live, tool linked as before"]
    ratio = paired(value, linked)
    table.add("main job with the tool fully static, against the tool linked as before "
              "(C library shared)", value_text, ms(Spread(key_of(linked, "wall"))),
              f"{ratio_text(ratio)}; CPU {paired(value, linked, 'cpu').median:.2f}", "≤ 0.85",
              ratio.median <= 0.85)
    if debug_build:
        debug = s["golden_live debug"]
        ratio = paired(debug, value)
        table.add("main job of the debug build (`scripts/run`), two workers",
                  ms(Spread(key_of(debug, "wall"))),
                  f"the release build: {value_text}", ratio_text(ratio), "≤ 1.1",
                  ratio.median <= 1.1)
    # The tool's own start: one `live list` in an empty sandbox home.
    home = make_home(tool)
    try:
        tool_env = dict(os.environ, HOME=home, USERPROFILE=home,
                        KESH_HOME=os.path.join(home, ".kesh"))
        t = interleaved({"static": ([tool, "live", "list"], tool_env),
                         "before": ([before, "live", "list"], tool_env)}, tool_runs)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    table.add("tool start-up: `quorl live list`, fully static vs linked as before",
              ms(Spread(key_of(t["static"], "wall"))), ms(Spread(key_of(t["before"], "wall"))),
              ratio_text(paired(t["static"], t["before"])))


def transparent_huge_pages():
    """The kernel's setting for transparent huge pages, e.g. "madvise", or "unknown"."""
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            chosen = re.search(r"\[(\w+)\]", f.read())
            return chosen.group(1) if chosen else "unknown"
    except OSError:
        return "unknown"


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
    for label, text, target in (
            ("realloc", "reads straight into a buffer grown with `realloc`", 0.9),
            ("hugepage", "huge pages, reads through a 64 KiB scratch buffer", None)):
        floor = s[label]
        ratio = Spread(ratios(value, floor, "rate"))
        what = (f"capture of {size // MIB} MiB on standard output" if target
                else f"the same against huge pages (this machine: `{transparent_huge_pages()}`)")
        table.add(what, rate,
                  f"{text}: {Spread(key_of(floor, 'rate')).text(1 / MIB, ' MiB/s', 0)}",
                  ratio_text(ratio), f"≥ {target}" if target else "",
                  ratio.median >= target if target else None)
    # An output size that is not a power of two shows what the growth policy costs in general.
    odd = size * 3 // 4
    o = interleaved({"platform": [bench, "platform", str(odd)]}, 1, capture=True)
    peak = Spread([r / size for r in key_of(value, "rss")]).median
    odd_peak = o["platform"][0]["rss"] / odd
    table.add(f"capture peak memory, {size // MIB} / {odd // MIB} MiB",
              f"{peak:.3f}× / {odd_peak:.3f}× the output", target="≤ 1.05",
              holds=max(peak, odd_peak) <= 1.05)
    # Both pipes flooded at once: must finish, with every byte of both streams.
    both = size // 4
    start = time.perf_counter()
    try:
        out = subprocess.run([bench, "platform", str(both), "both"], capture_output=True,
                             timeout=120, check=True).stdout.split()
        ok = int(out[1]) == both and int(out[2]) == both
    except subprocess.TimeoutExpired:
        ok = False
    table.add(f"both pipes flooded at once, {both // MIB} MiB each",
              f"finishes in {(time.perf_counter() - start) * 1000:.0f} ms, "
              + ("every byte kept" if ok else "bytes LOST"), target="no blocking", holds=ok)


def idle(build, table, runs):
    bench = os.path.join(build, "bench", "idle_bench")
    s = interleaved({"serial": [bench, "--test-threads", "1"],
                     "parallel": [bench, "--test-threads", "2"],
                     "floor": [bench, "floor"]}, runs)
    floor = s["floor"]
    extra = {label: Spread([c["cpu"] - f["cpu"] for c, f in zip(s[label], floor)])
             for label in ("serial", "parallel")}
    # The floor pays the same process start; what the runner adds must stay a few ms.
    table.add("idle: CPU of a run whose one test sleeps 2 s, over a process that only sleeps 2 s",
              f"+{extra['serial'].median * 1000:.1f} ms serial / "
              f"+{extra['parallel'].median * 1000:.1f} ms parallel",
              ms(Spread(key_of(floor, "cpu"))), target="no polling",
              holds=max(e.median for e in extra.values()) < 0.01)


def startup(build, table, runs):
    golden = os.path.join(build, "tests", "golden_live")
    s = interleaved({"list": [golden, "--list"], "help": [golden, "--help"],
                     "empty": [os.path.join(build, "bench", "empty_program")],
                     "empty static": [os.path.join(build, "bench", "empty_static")]}, runs)
    faults = {label: statistics.median(key_of(samples, "faults")) for label, samples in s.items()}
    lr, hr = paired(s["list"], s["empty"]), paired(s["help"], s["empty"])
    table.add("start-up: `--list` / `--help`",
              f"{ms(Spread(key_of(s['list'], 'wall')))} / {ms(Spread(key_of(s['help'], 'wall')))}"
              f"; {faults['list']:.0f} / {faults['help']:.0f} page faults",
              f"an empty program linked the same way: {ms(Spread(key_of(s['empty'], 'wall')))}"
              f"; {faults['empty']:.0f} page faults",
              f"{ratio_text(lr)} / {ratio_text(hr)}; CPU "
              f"{paired(s['list'], s['empty'], 'cpu').median:.2f} / "
              f"{paired(s['help'], s['empty'], 'cpu').median:.2f}",
              "`--list` ≤ 1.3", lr.median <= 1.3)
    ld = Spread([v["wall"] - e["wall"] for v, e in zip(s["list"], s["empty static"])])
    hd = Spread([v["wall"] - e["wall"] for v, e in zip(s["help"], s["empty static"])])
    table.add("the same over an empty program linked fully static",
              f"+{ld.median * 1000:.2f} / +{hd.median * 1000:.2f} ms",
              f"{ms(Spread(key_of(s['empty static'], 'wall')))}; "
              f"{faults['empty static']:.0f} page faults",
              f"{paired(s['list'], s['empty static']).median:.2f} / "
              f"{paired(s['help'], s['empty static']).median:.2f}", "(stated)")


# A scenario file that runs what golden_list_empty runs and checks what it checks.
BENCH_SCENARIO = """args = ["list"]

[[expect]]
exit_code = "golden"
golden = "list_empty"

[[expect]]
stdout = "golden"
golden = "list_empty"

[[expect]]
stderr_contains = "No online live agents. Pass --all to include offline."
"""


def scenarios(build, table, startup_runs, run_runs, count=1000):
    golden = os.path.join(build, "tests", "golden_live")
    tool = os.path.join(build, "tool", "quorl")
    spawner = os.path.join(build, "bench", "bare_spawner")
    directory = tempfile.mkdtemp(prefix="golden-scenarios-")
    try:
        for i in range(count):
            with open(os.path.join(directory, f"bench_scenario_{i:04d}.toml"), "w") as f:
                f.write(BENCH_SCENARIO)
        without = {k: v for k, v in os.environ.items() if k != "GOLDEN_SCENARIOS"}
        with_files = dict(without, GOLDEN_SCENARIOS=directory, QUORL_BINARY=tool)
        s = interleaved({"with": ([golden, "--list"], with_files),
                         "without": ([golden, "--list"], without)}, startup_runs)
        added = Spread([(w["wall"] - o["wall"]) * 100 / count
                        for w, o in zip(s["with"], s["without"])])
        table.add(f"start-up: `--list` with {count:,} scenario files",
                  ms(Spread(key_of(s["with"], "wall"))),
                  f"no scenario files: {ms(Spread(key_of(s['without'], 'wall')))}",
                  f"+{added.text(1000, ' ms')} per 100 files", "≤ 1 ms per 100 files",
                  added.median <= 0.001)
        r = interleaved({
            "golden_live": ([golden, "--test-threads", "2", "bench_scenario_"], with_files),
            "spawner": [spawner, "--thread-per-test", tool, "--repeat", "golden_list_empty",
                        str(count)]}, run_runs)
        ratio = paired(r["golden_live"], r["spawner"])
        table.add(f"a run of {count:,} scenario files (`live list`, its golden files and hint), "
                  "two workers", ms(Spread(key_of(r["golden_live"], "wall"))),
                  f"{count:,} runs of the same command with the same home, shaped as golden_live: "
                  f"{ms(Spread(key_of(r['spawner'], 'wall')))}",
                  f"{ratio_text(ratio)}; CPU {paired(r['golden_live'], r['spawner'], 'cpu').median:.2f}",
                  "≤ 1.10", ratio.median <= 1.10)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def build_description(build):
    """Compiler, build type and commit of a CMake build directory."""
    cache = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"(CMAKE_CXX_COMPILER|CMAKE_BUILD_TYPE|CMAKE_HOME_DIRECTORY):\w+=(.*)", line)
            if m:
                cache[m.group(1)] = m.group(2).strip()
    compiler = subprocess.run([cache.get("CMAKE_CXX_COMPILER", "c++"), "--version"],
                              capture_output=True, text=True).stdout.splitlines()[0]
    source = cache.get("CMAKE_HOME_DIRECTORY", ".")
    commit = subprocess.run(["git", "-C", source, "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    return f"{cache.get('CMAKE_BUILD_TYPE', '?')} build, {compiler}, commit {commit}"


def table_rows(text):
    """{what: ratio cell} of the performance table in a text (the one under "## Performance")."""
    rows = {}
    section = text.find("## Performance")
    for line in text[max(section, 0):].splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 5 and cells[0] not in ("What", "---"):
            rows.setdefault(cells[0], cells)
    return rows


def first_number(cell):
    m = re.search(r"[-+]?\d[\d,]*\.?\d*", cell)
    return float(m.group(0).replace(",", "")) if m else None


def moved_figures(old_rows, table):
    """The rows whose ratio (or, without one, figure) median lies outside the new spread."""
    moved = []
    for what, figure, _, ratio, _ in table.rows:
        old = old_rows.get(what)
        if not old:
            continue
        new_cell, old_cell = (ratio, old[3]) if ratio else (figure, old[1])
        new_value, old_value = first_number(new_cell), first_number(old_cell)
        spread = re.search(r"\(([-\d.,]+)[–-]([-\d.,]+)\)", new_cell)
        if new_value is None or old_value is None:
            continue
        if spread:
            low, high = (float(x.replace(",", "")) for x in spread.groups())
        else:
            low, high = new_value * 0.9, new_value * 1.1
        if not low <= old_value <= high:
            moved.append(f"{what}: {old_value:g} → {new_value:g}")
    return moved


def write_readme(path, heading, table, moved):
    """Replaces the measurement line, the table and the moved line under "## Performance"."""
    with open(path) as f:
        text = f.read()
    section = text.index("## Performance")
    table_start = text.index("\n| What |", section) + 1
    end = table_start
    while text.startswith("|", end):
        end = text.index("\n", end) + 1
    start = text.rfind("\n\nMeasured ", section, table_start)
    start = start + 2 if start != -1 else table_start
    for line in ("\nMoved at this measurement", "\nNo figure moved"):
        if text.startswith(line, end):
            end = text.index("\n", end + 1) + 1
    moved_text = ("Moved at this measurement (the old median outside the new interquartile "
                  "range): " + "; ".join(moved) + "." if moved
                  else "No figure moved at this measurement.")
    block = heading + "\n\n" + table.markdown() + "\n\n" + moved_text + "\n"
    with open(path, "w") as f:
        f.write(text[:start] + block + text[end:])


def append_history(path, line):
    with open(path) as f:
        text = f.read()
    if not text.endswith("\n"):
        text += "\n"
    with open(path, "w") as f:
        f.write(text + line + "\n")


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
    table.add("byte list: memcpy of 64 MiB into a buffer already written",
              ms(Spread(key_of(samples["BM_copy_warm/real_time"], "wall"))))
    copy_floor = "the same 64 MiB copied into a new string"
    for arg, label in (("0", "listing text"), ("1", "random bytes"), ("2", "every byte 255")):
        case = samples[f"BM_render/{arg}/real_time"]
        wall = Spread(key_of(case, "wall"))
        table.add(f"byte list of a 64 MiB mismatch, {label} ({case[0]['text']:.0f} MiB of text)",
                  ms(wall), f"{copy_floor}: {ms(Spread(key_of(copy, 'wall')))}",
                  ratio_text(paired(case, copy)), "< 1 s", wall.median < 1.0)
        table.add(f"the same, CPU ({label})", ms(Spread(key_of(case, "cpu"))),
                  f"{copy_floor}: {ms(Spread(key_of(copy, 'cpu')))}",
                  ratio_text(paired(case, copy, "cpu")))
    case = samples["BM_render/0/real_time"]
    table.add("the same listing text's byte list against a string of its length",
              ms(Spread(key_of(case, "wall"))),
              f"a new zero-filled string of the text's length: {ms(Spread(key_of(fill, 'wall')))}",
              ratio_text(paired(case, fill)))


def counted_run(argv, env):
    """Like spawn, with the report's size counted as it is read rather than kept: a report of
    hundreds of MiB held here would be counted in the peak memory of the next process this
    one starts (a forked child's pages before it runs its program)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdout=subprocess.PIPE)
    size = 0
    while chunk := proc.stdout.read(1 << 20):
        size += len(chunk)
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    return {"wall": time.perf_counter() - start, "rss": usage.ru_maxrss * 1024,
            "status": os.waitstatus_to_exitcode(status), "report": size}


def mismatch(build, table, runs, size):
    """golden_live against a tool whose `live list` prints `size` bytes: one failing golden test,
    its time and peak memory against the output's size, with the default bound on the reports,
    with the details on, and with no bound (what the reports cost before there was one)."""
    golden = os.path.join(build, "tests", "golden_live")
    quorl = os.path.join(build, "tool", "quorl")
    work = tempfile.mkdtemp(prefix="golden_mismatch_")
    try:
        flood = os.path.join(work, "flood_quorl")
        with open(flood, "w") as f:
            f.write("#!/bin/sh\n"
                    'if [ "$1" = live ] && [ "$2" = list ]; then\n'
                    f"    head -c {size} /dev/zero | tr '\\0' x\n"
                    "    echo 'No online live agents. Pass --all to include offline.' >&2\n"
                    "    exit 0\n"
                    "fi\n"
                    f'exec "{quorl}" "$@"\n')
        os.chmod(flood, 0o755)
        base = {k: v for k, v in os.environ.items() if not k.startswith("GOLDEN_")}
        base.update({"QUORL_BINARY": flood, "TMPDIR": work})
        cases = {"bounded": {}, "details": {"GOLDEN_DETAILS": "1"},
                 "unbounded": {"GOLDEN_OUTPUT_LIMIT": "0"}}
        samples = {label: [] for label in cases}
        labels = list(cases)
        for _ in range(runs):
            random.shuffle(labels)
            for label in labels:
                result = counted_run([golden, "--exact", "golden_list_empty"],
                                     dict(base, **cases[label]))
                if result["status"] != 101:
                    sys.exit(f"mismatch {label}: exit status {result['status']}")
                samples[label].append(result)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for label, what in (("bounded", "default bound"), ("details", "`GOLDEN_DETAILS=1`"),
                        ("unbounded", "`GOLDEN_OUTPUT_LIMIT=0`")):
        s = samples[label]
        peak = Spread([r / size for r in key_of(s, "rss")])
        report = statistics.median(key_of(s, "report")) / MIB
        table.add(f"a {size // MIB} MiB mismatch, {what}: time; report size",
                  f"{ms(Spread(key_of(s, 'wall')))}; {report:.2f} MiB of report")
        table.add(f"the same, peak memory over the tool's output ({what})",
                  f"{peak.median:.2f}× ({Spread(key_of(s, 'rss')).median / MIB:.0f} MiB)",
                  target="≤ 2" if label != "unbounded" else "(no bound: stated)",
                  holds=peak.median <= 2 if label != "unbounded" else None)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="a release build directory")
    parser.add_argument("--debug-build", help="a debug build directory, for the debug figure")
    parser.add_argument("--quick", action="store_true", help="fewer runs, smaller capture")
    parser.add_argument("--only",
                        help="comma-separated: runner,width,main,capture,idle,startup,"
                             "scenarios,render,mismatch")
    parser.add_argument("--readme", help="a Markdown file whose performance table (under '## Performance') to replace")
    parser.add_argument("--history", help="a Markdown file whose history table gets a line")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    debug_build = os.path.abspath(args.debug_build) if args.debug_build else None
    quick = args.quick
    only = set(args.only.split(",")) if args.only else None
    table = Table()
    steps = [
        ("runner", lambda: runner_cost(build, table, 5 if quick else 15, 1)),
        ("width", lambda: runner_width(build, table, 3 if quick else 9)),
        ("main", lambda: main_job(build, debug_build, table, 10 if quick else 31,
                                  50 if quick else 201)),
        ("capture", lambda: capture(build, table, 3 if quick else 7,
                                    (GIB // 8) if quick else GIB)),
        ("idle", lambda: idle(build, table, 2 if quick else 3)),
        ("startup", lambda: startup(build, table, 50 if quick else 201)),
        ("scenarios", lambda: scenarios(build, table, 20 if quick else 101, 3 if quick else 9)),
        ("render", lambda: render(build, table, 3 if quick else 9)),
        ("mismatch", lambda: mismatch(build, table, 3 if quick else 7, 64 * MIB)),
    ]
    load_before = os.getloadavg()
    started = time.perf_counter()
    for name, step in steps:
        if only is None or name in only:
            print(f"measuring {name} ...", file=sys.stderr, flush=True)
            step()
    load_after = os.getloadavg()
    seconds = time.perf_counter() - started
    quiet = max(load_before[0], load_after[0]) <= 1.2
    heading = (f"Measured {time.strftime('%Y-%m-%d')} on {os.cpu_count()} processors "
               f"({platform.machine()}, Linux {platform.release()}), load average (1 min) "
               f"{load_before[0]:.1f} at the start and {load_after[0]:.1f} at the end of "
               f"{seconds:.0f} s of measuring"
               + ("" if quiet else " (PROVISIONAL: load above 1.2)")
               + f"; {build_description(build)}:")
    print(heading + "\n")
    print(table.markdown())
    if args.readme:
        with open(args.readme) as f:
            moved = moved_figures(table_rows(f.read()), table)
        write_readme(args.readme, heading, table, moved)
        print(f"\nwrote the table into {args.readme}; moved: {'; '.join(moved) or 'none'}")
    if args.history:
        figures = "; ".join(f"{row[0]}: {(row[3] or row[1]).split(';')[0]}" for row in table.rows)
        append_history(args.history, f"- {time.strftime('%Y-%m-%d')}, load "
                       f"{load_before[0]:.1f}–{load_after[0]:.1f}, {build_description(build)}: "
                       f"{figures}")
        print(f"added a line to the history in {args.history}")

if __name__ == "__main__":
    main()
