#!/usr/bin/env python3
"""Soak: a bounded number of randomised runs of the built golden_live, each judged on what it left.

Each run is one scenario of a class (a faulty tool, stop signals at random moments, a pipe closed
early, /dev/full or a closed standard output, tool time-outs, shards, XML_OUTPUT_FILE, odd
temporary directories, --fail-fast, low descriptor limits, ...), started in a temporary directory
of its own (TMPDIR points into it) and in a session of its own. After the run the soak checks:

  - the exit status is in the documented set: 0, 101, or ended by a stop signal that was sent
    (and not ignored at start); a run whose stop signal was sent ends by it, promptly;
  - nothing is left: no entry in its TMPDIR (sandbox homes), no temporary file beside
    XML_OUTPUT_FILE, no process in its session (a run ended by SIGKILL is counted apart and
    excused from this check);
  - every report that completed parses: the XML_OUTPUT_FILE document and a JUnit report on
    standard output with xmllint, a JSON report on standard output line by line;
  - a run with GOLDEN_TOOL_TIMEOUT ends within the bound that the limit gives.

Scenario K of seed S is the same scenario wherever the build has the same tests and faulty-tool
modes: `scripts/soak --seed S --only K` runs it again (the moments at which signals arrive are as
exact as the machine's load allows).
Prints a table by class and, for each failure, what failed and how to run it again; the exit
status is 1 when any run failed.
"""
import argparse
import concurrent.futures
import os
import random
import shlex
import shutil
import sys
import tempfile
import time

from execution import Facts, run_scenario
from scenarios import CLASSES, make_scenario

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_RUNS = 40
DEFAULT_FLOOD_MIB = 64


def reproducer(args, s):
    words = ["scripts/soak", "--seed", str(args.seed), "--only", str(s.index)]
    if args.classes:
        words += ["--class", args.classes]
    if args.flood_mib != DEFAULT_FLOOD_MIB:
        words += ["--flood-mib", str(args.flood_mib)]
    for option, default in (("golden_live", DEFAULT_GOLDEN), ("tool", DEFAULT_TOOL),
                            ("faulty", DEFAULT_FAULTY)):
        value = getattr(args, option)
        if os.path.abspath(value) != os.path.abspath(default):
            words += ["--" + option.replace("_", "-"), shlex.quote(value)]
    return " ".join(words)


def print_table(outcomes, classes):
    rows = [("class", "runs", "passed", "failed", "killed")]
    totals = [0, 0, 0, 0]
    for cls in classes:
        mine = [o for o in outcomes if o.scenario.cls == cls]
        if not mine:
            continue
        killed = sum(1 for o in mine if o.killed and not o.problems)
        failed = sum(1 for o in mine if o.problems)
        counts = [len(mine), len(mine) - killed - failed, failed, killed]
        totals = [a + b for a, b in zip(totals, counts)]
        rows.append((cls, *map(str, counts)))
    rows.append(("total", *map(str, totals)))
    widths = [max(len(r[i]) for r in rows) for i in range(5)]
    for row in rows:
        print(row[0].ljust(widths[0]) + "".join("  " + c.rjust(w) for c, w in
                                                 zip(row[1:], widths[1:])))


DEFAULT_GOLDEN = os.path.join(ROOT, "build", "debug", "tests", "golden_live")
DEFAULT_TOOL = os.path.join(ROOT, "build", "debug", "tool", "quorl")
DEFAULT_FAULTY = os.path.join(ROOT, "build", "debug", "selftest", "faulty_quorl")


def main():
    parser = argparse.ArgumentParser(prog="scripts/soak", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=DEFAULT_RUNS,
                        help=f"number of runs (default {DEFAULT_RUNS})")
    parser.add_argument("--seed", type=int, help="seed of the scenarios (default: random)")
    parser.add_argument("--jobs", type=int, default=2, help="runs at once (default 2)")
    parser.add_argument("--only", help="comma-separated scenario numbers to run (of this seed)")
    parser.add_argument("--class", dest="classes",
                        help="comma-separated classes to draw from (default: all): "
                        + ", ".join(CLASSES))
    parser.add_argument("--golden-live", default=DEFAULT_GOLDEN,
                        help="the golden_live to soak (default build/debug/tests/golden_live)")
    parser.add_argument("--tool", default=DEFAULT_TOOL,
                        help="the bundled tool (default build/debug/tool/quorl)")
    parser.add_argument("--faulty", default=DEFAULT_FAULTY,
                        help="the faulty tool (default build/debug/selftest/faulty_quorl)")
    parser.add_argument("--flood-mib", type=int, default=DEFAULT_FLOOD_MIB,
                        help="MiB that the flooding tool prints (default "
                        f"{DEFAULT_FLOOD_MIB}; in the debug build a large one takes a minute "
                        "per run)")
    parser.add_argument("--keep", action="store_true",
                        help="keep every run's directory (failed runs' are always kept)")
    parser.add_argument("--verbose", action="store_true", help="one line per run")
    parser.add_argument("--show", action="store_true",
                        help="print the scenarios instead of running them")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 32)
    classes = list(CLASSES)
    if args.classes:
        classes = args.classes.split(",")
        unknown = [c for c in classes if c not in CLASSES]
        if unknown:
            parser.error(f"unknown class {', '.join(unknown)}; classes: {', '.join(CLASSES)}")
    indices = ([int(i) for i in args.only.split(",")] if args.only else range(args.runs))
    root = tempfile.mkdtemp(prefix="golden-soak-")
    facts = Facts(args, root, ROOT)
    scenarios = [make_scenario(args.seed, i, classes, facts) for i in indices]
    if args.show:
        shutil.rmtree(root, ignore_errors=True)
        for s in scenarios:
            env = " ".join(f"{k}={shlex.quote(v)}" for k, v in sorted(s.env.items()))
            print(f"#{s.index} {s.cls}: {s.describe()}\n    {env} golden_live "
                  + " ".join(shlex.quote(a) for a in s.args + s.filters))
        return 0
    print(f"soak: seed {args.seed}, {len(scenarios)} runs, {args.jobs} at once, "
          f"{facts.golden}; run directories under {root}", flush=True)
    started = time.monotonic()
    outcomes = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(args.jobs, 1)) as pool:
        futures = [pool.submit(run_scenario, s, facts, root, args.keep) for s in scenarios]
        for future in concurrent.futures.as_completed(futures):
            o = future.result()
            outcomes.append(o)
            if args.verbose:
                state = "FAIL" if o.problems else ("killed" if o.killed else "ok")
                print(f"  #{o.scenario.index} {o.scenario.cls}: {state}, status {o.status}, "
                      f"{o.seconds:.2f} s", flush=True)
            else:
                print("F" if o.problems else ("k" if o.killed else "."), end="", flush=True,
                      file=sys.stderr)
    if not args.verbose:
        print(file=sys.stderr)
    outcomes.sort(key=lambda o: o.scenario.index)
    failures = [o for o in outcomes if o.problems]
    for o in failures:
        s = o.scenario
        print(f"\nFAILED #{s.index} ({s.cls}), status {o.status}, {o.seconds:.2f} s: "
              f"{s.describe()}")
        for p in o.problems:
            print(f"  - {p}")
        if o.stderr_tail.strip():
            print("  standard error ends with:")
            for line in o.stderr_tail.strip().splitlines()[-5:]:
                print(f"    {line[:200]}")
        print(f"  again:   {reproducer(args, s)}")
        print(f"  by hand: {o.by_hand}")
    print()
    print_table(outcomes, classes)
    print(f"\n{time.monotonic() - started:.0f} s; load average (1 min) {os.getloadavg()[0]:.1f}")
    if not failures and not args.keep:
        shutil.rmtree(root, ignore_errors=True)
    else:
        print(f"run directories kept under {root}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
