"""The soak's judge: how a run must have ended, and what it must not leave behind.

What counts as left behind (selftest/leftovers.hpp states the same rule for the self-test): any
entry of the run's temporary directory (its sandbox homes and whatever is in them), a temporary
report file beside XML_OUTPUT_FILE (`<file>.<random>.tmp`), and any process the run started that
still lives once the run has ended and its processes have had a moment to go (here: any process of
the run's session). A run ended by SIGKILL is excused: it had no chance to clean up.
"""
import json
import math
import os
import signal
import subprocess
import time

from scenarios import STOP_SIGNALS

# From the first stop signal to the end of the run: running tests get a bounded time to unwind,
# then the run ends. Generous, for a shared and loaded machine.
INTERRUPT_BOUND = 10.0
# A run that goes on this long after a stop signal it did not ignore has lost the signal.
SIGNAL_LOST_AFTER = 1.5
# What a tool time-out may add per wave of tests (the limit itself, then the output's grace
# period), and the slack of the whole run above that.
TIMEOUT_WAVE_EXTRA = 2.0
TIMEOUT_SLACK = 10.0
# What rendering a 64 MiB mismatch may add on top (a faulty tool's `list_64_mib` modes): the
# bound is about time-outs, not about a debug build's copying of 300 MiB texts on a loaded
# machine. A tool that is never ended still meets the watchdog.
FLOOD_RENDER_EXTRA = 30.0
# A run still going after this long is ended with SIGKILL and fails. A 64 MiB mismatch in the
# debug build on a loaded machine takes minutes.
WATCHDOG = 400.0
# Processes of a run's session that are still ending get this long to go.
SESSION_GRACE = 2.0


class Outcome:
    """How one run ended, and the problems the judge found with it."""

    def __init__(self, s):
        self.scenario = s
        self.problems = []
        self.killed = False
        self.status = None
        self.seconds = 0.0
        self.run_dir = None
        self.by_hand = ""
        self.stderr_tail = ""
        self.pid = None


def session_processes(sid):
    """Live processes (not zombies) of a session: {pid: command line}."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            fields = stat[stat.rindex(")") + 2:].split()
            if int(fields[3]) != sid or fields[0] == "Z":
                continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                found[int(entry)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except (OSError, ValueError, IndexError):
            continue
    return found


def session_processes_after(sid, deadline):
    """The live processes of a session once those still ending have had their time."""
    while True:
        found = session_processes(sid)
        if not found or time.monotonic() >= deadline:
            return found
        time.sleep(0.05)


def xml_parses(path_or_bytes):
    if isinstance(path_or_bytes, bytes):
        done = subprocess.run(["xmllint", "--huge", "--noout", "-"], input=path_or_bytes,
                              capture_output=True)
    else:
        done = subprocess.run(["xmllint", "--huge", "--noout", path_or_bytes], capture_output=True)
    return done.returncode == 0, done.stderr.decode(errors="replace").strip()[:300]


def left_behind(tmp, xml, sid, grace=SESSION_GRACE):
    """What a run left behind, by the rule above: a problem line for each kind found."""
    problems = []
    left = []
    for dirpath, dirnames, filenames in os.walk(tmp):
        for name in dirnames + filenames:
            left.append(os.path.relpath(os.path.join(dirpath, name), tmp))
        if len(left) > 6:
            break
    if left:
        problems.append("left in TMPDIR: " + ", ".join(sorted(left)[:6]))
    if xml and os.path.isdir(os.path.dirname(xml)):
        base = os.path.basename(xml)
        temporary = [n for n in os.listdir(os.path.dirname(xml))
                     if n.startswith(base + ".") and n.endswith(".tmp")]
        if temporary:
            problems.append("left beside XML_OUTPUT_FILE: " + ", ".join(sorted(temporary)))
    processes = session_processes_after(sid, time.monotonic() + grace)
    if processes:
        shown = sorted(processes.items())[:4]
        problems.append("processes left in the session: "
                        + "; ".join(f"{pid} {cmd[:80]}" for pid, cmd in shown))
    return problems


def judge(s, p, out, sent, watchdog, reader):
    """Adds to `out.problems` what is wrong with the run of scenario `s` (made concrete as `p`):
    how it ended against the signals `sent` and the watchdog, how long it took, what it left
    behind, and whether the reports that completed (read by `reader`) parse."""
    problem = out.problems.append
    status = out.status
    if watchdog:
        problem(f"still running after {WATCHDOG:.0f} s; ended with SIGKILL")
    elif status == -signal.SIGKILL:
        out.killed = True
        if not any(name == "KILL" for _, name in sent):
            problem("ended by SIGKILL that the soak did not send")
        return
    stops = [(t, name) for t, name in sent if name in STOP_SIGNALS and name != s.ignored]
    allowed = {0, 101} | {-STOP_SIGNALS[name] for _, name in stops}
    if s.expect == "pass" and not sent:
        allowed = {0}
    elif s.expect == "fail" and not stops:
        allowed = {101}
    if status not in allowed:
        shown = f"signal {signal.Signals(-status).name}" if status < 0 else f"status {status}"
        problem(f"ended with {shown}, expected one of "
                + ", ".join(f"signal {signal.Signals(-a).name}" if a < 0 else str(a)
                            for a in sorted(allowed, reverse=True)))
    if stops:
        first = stops[0][0]
        if status >= 0 and out.seconds - first > SIGNAL_LOST_AFTER:
            problem(f"ran on {out.seconds - first:.1f} s after SIG{stops[0][1]} and ended with "
                    f"status {status}")
        if out.seconds - first > INTERRUPT_BOUND:
            problem(f"took {out.seconds - first:.1f} s to end after SIG{stops[0][1]} "
                    f"(bound {INTERRUPT_BOUND:.0f} s)")
    if s.tool_timeout and not stops:
        threads = s.threads or os.cpu_count() or 1
        waves = math.ceil(max(s.selected, 1) / threads)
        bound = waves * (s.tool_timeout + TIMEOUT_WAVE_EXTRA) + TIMEOUT_SLACK
        if "64_mib" in s.tool:
            bound += FLOOD_RENDER_EXTRA
        if out.seconds > bound:
            problem(f"took {out.seconds:.1f} s with GOLDEN_TOOL_TIMEOUT={s.tool_timeout} "
                    f"(bound {bound:.0f} s for {s.selected} tests on {threads} threads)")
    out.problems += left_behind(p.tmp, p.xml, out.pid)
    # Reports that completed parse.
    if p.xml:
        if os.path.exists(p.xml):
            ok, why = xml_parses(p.xml)
            if not ok:
                problem(f"XML_OUTPUT_FILE does not parse: {why}")
            if status == 0 and s.xml == "existing" and open(p.xml).read() == "<old/>\n":
                problem("XML_OUTPUT_FILE still holds the old document after a run with status 0")
        elif status == 0:
            problem("XML_OUTPUT_FILE missing after a run with status 0")
    complete = reader is not None and reader.whole() and status in (0, 101)
    if complete and s.format == "json":
        for number, line in enumerate(bytes(reader.kept).split(b"\n"), 1):
            if line:
                try:
                    json.loads(line)
                except ValueError as error:
                    problem(f"JSON report line {number} does not parse: {error}")
                    break
    if complete and s.format == "junit" and reader.kept.strip():
        ok, why = xml_parses(bytes(reader.kept))
        if not ok:
            problem(f"JUnit report on standard output does not parse: {why}")
