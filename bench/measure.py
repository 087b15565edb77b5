#!/usr/bin/env python3
"""Runs every benchmark of the project against its floor and prints figures and ratios.

Each figure is a median over repeated runs, and each ratio compares a case with a floor measured
in the same session, cases interleaved in random order, because the machine is shared and noisy.
Process CPU time and peak memory come from wait4 on the measured process itself.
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
    proc.returncode = os.waitstatus_to_exitcode(status)
    if capture:
        proc.stdout.close()
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime,
            "rss": usage.ru_maxrss * 1024, "status": proc.returncode, "out": out}


def interleaved(cases, runs, env=None, capture=False):
    """Runs each case `runs` times, in a fresh random order every round."""
    samples = {label: [] for label in cases}
    labels = list(cases)
    for _ in range(runs):
        random.shuffle(labels)
        for label in labels:
            result = spawn(cases[label], env=env, capture=capture)
            if result["status"] != 0:
                sys.exit(f"{label}: exit status {result['status']}: {' '.join(cases[label])}")
            samples[label].append(result)
    return samples


def med(samples, key):
    return statistics.median(s[key] for s in samples)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, area, figure, value, floor=None, ratio=None, target=None, holds=None):
        self.rows.append((area, figure, value, floor or "", ratio, target or "", holds))

    def print(self):
        head = ("area", "figure", "value", "floor", "ratio", "target", "holds")
        cells = [head] + [(a, f, v, fl, "" if r is None else f"{r:.2f}", t,
                           "" if h is None else ("yes" if h else "NO"))
                          for a, f, v, fl, r, t, h in self.rows]
        widths = [max(len(str(row[i])) for row in cells) for i in range(len(head))]
        for row in cells:
            print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())


def ms(seconds):
    return f"{seconds * 1000:.2f} ms"


def mib(n):
    return f"{n / MIB:.1f} MiB"


def runner_cost(build, table, reps, rss_runs):
    bench = os.path.join(build, "bench", "runner_cost_bench")
    result = subprocess.run(
        [bench, f"--benchmark_repetitions={reps}", "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True)
    medians = {}
    for b in json.loads(result.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/process_time")[0]
            # milliseconds per 10,000 tests: wall, and CPU of the whole process
            medians[name] = (b["real_time"], b["cpu_time"])
    handoff, handoff_cpu = medians["BM_bare_threads_handoff/10000/1"]
    table.add("1 runner", "bare loop + post-then-join hand-off, serial, per test (wall/CPU)",
              f"{handoff / 10:.1f} / {handoff_cpu / 10:.1f} us",
              f"{medians['BM_bare_threads/10000/1'][0] / 10:.1f} us",
              handoff / medians["BM_bare_threads/10000/1"][0])
    for threads in (1, 2):
        floor, floor_cpu = medians[f"BM_bare_threads/10000/{threads}"]
        table.add("1 runner", f"bare thread loop, {threads} in flight, per test (wall/CPU)",
                  f"{floor / 10:.1f} / {floor_cpu / 10:.1f} us")
        for name, label in (("BM_runner_null_formatter", "no-op formatter"),
                            ("BM_runner_pretty_dev_null", "pretty to /dev/null")):
            value, cpu = medians[f"{name}/10000/{threads}"]
            ratio = value / floor
            table.add("1 runner", f"run_tests, {label}, threads={threads}, per test, wall",
                      f"{value / 10:.1f} us", f"{floor / 10:.1f} us", ratio, "<= 1.3",
                      ratio <= 1.3)
            table.add("1 runner", f"run_tests, {label}, threads={threads}, per test, CPU",
                      f"{cpu / 10:.1f} us", f"{floor_cpu / 10:.1f} us", cpu / floor_cpu)
    # Peak memory against the number of tests, one fresh process per case.
    counts = (1_000, 10_000, 100_000)
    for mode, threads in (("bare1", 1), ("null", 1), ("null", 2), ("pretty", 1)):
        rss = {}
        for n in counts:
            runs = [spawn([bench, "rss", str(n), mode, str(threads)])["rss"] for _ in range(rss_runs)]
            rss[n] = statistics.median(runs)
        per_test = (rss[counts[-1]] - rss[counts[0]]) / (counts[-1] - counts[0])
        table.add("1 runner", f"max RSS {mode} threads={threads} at 1k/10k/100k tests",
                  " / ".join(mib(rss[n]) for n in counts) + f" ({per_test:.0f} B/test)")


def make_home(tool):
    home = tempfile.mkdtemp(prefix=".tmp")
    os.makedirs(os.path.join(home, ".claude"))
    with open(os.path.join(home, ".claude", "settings.json"), "w") as f:
        f.write('{"env":{"QUORL":"%s","LIVE":"%s live"},"hooks":{}}' % (tool, tool))
    return home


def main_job(build, table, runs, tool_runs):
    tool = os.path.join(build, "tool", "quorl")
    env = dict(os.environ, QUORL_BINARY=tool)
    s = interleaved({
        "golden_live": [os.path.join(build, "tests", "golden_live"), "--test-threads", "2"],
        "bare": [os.path.join(build, "bench", "bare_spawner"), tool],
    }, runs, env=env)
    floor = med(s["bare"], "wall")
    value = med(s["golden_live"], "wall")
    table.add("2 main job", "golden_live, 14 tests, 2 threads (wall)", ms(value), ms(floor),
              value / floor, "<= 1.3", value / floor <= 1.3)
    table.add("2 main job", "golden_live CPU vs bare spawner CPU", ms(med(s["golden_live"], "cpu")),
              ms(med(s["bare"], "cpu")),
              med(s["golden_live"], "cpu") / med(s["bare"], "cpu"))
    # The tool's own start-up: one `live list` in an empty sandbox home.
    home = make_home(tool)
    try:
        tool_env = dict(os.environ, HOME=home, USERPROFILE=home,
                        KESH_HOME=os.path.join(home, ".kesh"))
        t = interleaved({
            "static": [tool, "live", "list"],
            "dynamic": [os.path.join(build, "bench", "quorl_dynamic"), "live", "list"],
        }, tool_runs, env=tool_env)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    table.add("2 main job", "quorl live list, static C++ runtime", ms(med(t["static"], "wall")),
              ms(med(t["dynamic"], "wall")),
              med(t["static"], "wall") / med(t["dynamic"], "wall"))
    table.add("2 main job", "quorl live list, peak RSS static / dynamic",
              mib(med(t["static"], "rss")), mib(med(t["dynamic"], "rss")))


def capture(build, table, runs, size):
    bench = os.path.join(build, "bench", "capture_bench")
    cases = {role: [bench, role, str(size)] for role in ("platform", "bare", "chunked")}
    s = interleaved(cases, runs, capture=True)
    rates = {}
    for role, samples in s.items():
        for sample in samples:
            seconds, out, _ = sample["out"].split()
            if int(out) != size:
                sys.exit(f"capture {role}: got {out} bytes of {size}")
            sample["rate"] = size / float(seconds)
        rates[role] = med(samples, "rate")
    ratio = rates["platform"] / rates["bare"]
    table.add("3 capture", f"run_and_capture rate, {size // MIB} MiB",
              f"{rates['platform'] / MIB:.0f} MiB/s", f"{rates['bare'] / MIB:.0f} MiB/s", ratio,
              ">= 0.85", ratio >= 0.85)
    for role in ("platform", "bare", "chunked"):
        peak = med(s[role], "rss")
        holds = peak / size <= 1.1
        table.add("3 capture", f"peak RSS, {role} reader", mib(peak), mib(size), peak / size,
                  "<= 1.1", holds if role == "platform" else None)
    # An output size that is not a power of two shows what the growth policies cost in general.
    odd = size * 3 // 4
    o = interleaved({role: [bench, role, str(odd)] for role in ("platform", "bare", "chunked")},
                    1, capture=True)
    for role in ("platform", "bare", "chunked"):
        peak = med(o[role], "rss")
        table.add("3 capture", f"peak RSS, {role} reader, {odd // MIB} MiB", mib(peak), mib(odd),
                  peak / odd, "<= 1.1", holds=(peak / odd <= 1.1) if role == "platform" else None)
    if rates.get("chunked"):
        table.add("3 capture", "chunked reader rate", f"{rates['chunked'] / MIB:.0f} MiB/s",
                  f"{rates['bare'] / MIB:.0f} MiB/s", rates["chunked"] / rates["bare"])
    # Both pipes flooded at once: must finish, with every byte of both streams.
    both = size // 4
    start = time.perf_counter()
    try:
        out = subprocess.run([bench, "platform", str(both), "both"], capture_output=True,
                             timeout=120, check=True).stdout.split()
        ok = int(out[1]) == both and int(out[2]) == both
    except subprocess.TimeoutExpired:
        ok = False
    table.add("3 capture", f"both pipes flooded, {both // MIB} MiB each",
              ms(time.perf_counter() - start), target="no blocking", holds=ok)


def idle(build, table, runs):
    bench = os.path.join(build, "bench", "idle_bench")
    s = interleaved({
        "serial": [bench, "--test-threads", "1"],
        "parallel": [bench, "--test-threads", "2"],
        "floor": [bench, "floor"],
    }, runs)
    floor = med(s["floor"], "cpu")
    for label in ("serial", "parallel"):
        cpu = med(s[label], "cpu")
        # The floor pays the same process start; what the runner adds must stay a few ms.
        table.add("4 idle", f"CPU of a run with one 2 s test, {label} (over floor)",
                  f"{ms(cpu)} (+{ms(cpu - floor)})", ms(floor), target="+ a few ms",
                  holds=cpu - floor < 0.01)


def startup(build, table, runs):
    golden = os.path.join(build, "tests", "golden_live")
    s = interleaved({
        "list": [golden, "--list"],
        "help": [golden, "--help"],
        "empty": [os.path.join(build, "bench", "empty_program")],
    }, runs)
    floor = med(s["empty"], "wall")
    for label in ("list", "help"):
        value = med(s[label], "wall")
        table.add("5 start-up", f"golden_live --{label}", ms(value), ms(floor), value / floor,
                  "<= 1.5", value / floor <= 1.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="a release build directory")
    parser.add_argument("--quick", action="store_true", help="fewer runs, smaller capture")
    parser.add_argument("--only", help="comma-separated: runner,main,capture,idle,startup")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    quick = args.quick
    only = set(args.only.split(",")) if args.only else None
    table = Table()
    steps = [
        ("runner", lambda: runner_cost(build, table, 3 if quick else 7, 1 if quick else 2)),
        ("main", lambda: main_job(build, table, 10 if quick else 31, 50 if quick else 201)),
        ("capture", lambda: capture(build, table, 2 if quick else 3, (GIB // 8) if quick else GIB)),
        ("idle", lambda: idle(build, table, 2 if quick else 3)),
        ("startup", lambda: startup(build, table, 50 if quick else 201)),
    ]
    for name, step in steps:
        if only is None or name in only:
            print(f"measuring {name} ...", file=sys.stderr, flush=True)
            step()
    table.print()


if __name__ == "__main__":
    main()
