"""The soak's scenarios: one run of golden_live each, drawn from a class by a seeded generator.

Scenario K of seed S is the same scenario wherever the build has the same tests and faulty-tool
modes, so that a failed run can be run again.
"""
import math
import random
import signal

STOP_SIGNALS = {"INT": signal.SIGINT, "TERM": signal.SIGTERM, "HUP": signal.SIGHUP}


class Scenario:
    """One run: the command line, environment and circumstances, in terms of its run directory."""

    def __init__(self, index, cls):
        self.index = index
        self.cls = cls
        self.args = []
        self.filters = []  # after every option
        self.env = {}  # values may hold {run} (the run directory) and {dump}
        self.tool = "bundled"  # bundled | faulty:<mode> | flood
        # pipe | head:<bytes> | close:<seconds> | devnull | devfull | closed
        self.stdout = "pipe"
        self.signals = []  # (seconds after start, signal name incl. KILL)
        self.ignored = None  # a stop signal ignored from the start (as under nohup)
        self.fd_limit = None
        self.tmpdir = "plain"  # plain | relative | non-ascii | fallback
        self.xml = None  # None | new | existing | missing-dir
        self.tool_timeout = None
        self.threads = None
        self.selected = 0  # how many tests the run selects
        self.expect = "run"  # run (0 or 101) | pass (0) | fail (101)
        self.format = "pretty"

    def unstable(self):
        if "-Z" not in self.args:
            self.args[:0] = ["-Z", "unstable-options"]
            self.env["GOLDEN_UNSTABLE"] = "1"

    def describe(self):
        tool = self.tool
        if self.env.get("SOAK_FLOOD_OTHERS"):
            tool += f" (other subcommands {self.env['SOAK_FLOOD_OTHERS']})"
        parts = [f"tool {tool}", f"stdout {self.stdout}", f"TMPDIR {self.tmpdir}"]
        if self.ignored:
            parts.append(f"SIG{self.ignored} ignored from the start")
        if self.fd_limit:
            parts.append(f"ulimit -n {self.fd_limit}")
        for delay, name in self.signals:
            parts.append(f"SIG{name} at {delay:.3f} s")
        return "; ".join(parts)


# Scenario classes. Each takes the scenario's own random generator and the build's facts (the
# tests the program lists, the faulty tool's modes).


def pick_threads(rng, s):
    how = rng.choice(["default", "option", "option", "env"])
    count = rng.choice([1, 1, 2, 2, 3, 4, 8, 14])
    if how == "option":
        s.args += ["--test-threads", str(count)]
        s.threads = count
    elif how == "env":
        s.env["GOLDEN_TEST_THREADS"] = str(count)
        s.threads = count


def pick_format(rng, s):
    s.format = rng.choice(["pretty", "pretty", "terse", "json", "junit"])
    if s.format == "terse":
        s.args.append("-q")
    elif s.format in ("json", "junit"):
        s.unstable()
        s.args += ["--format", s.format]


def pick_selection(rng, s, facts):
    """Filter words, or none."""
    names = facts.tests
    if rng.random() < 0.5:
        s.selected = len(names)
        return
    words = rng.sample(["golden_", "fork_", "pick_spec_", "psyche", "list", "zero", "resolve"]
                       + names, rng.randint(1, 3))
    s.filters = ["--"] + words if rng.random() < 0.2 else words
    s.selected = sum(1 for n in names if any(w in n for w in words))


def pick_shuffle(rng, s):
    if rng.random() < 0.2:
        s.unstable()
        s.args += ["--shuffle-seed", str(rng.randrange(1 << 32))]
    elif rng.random() < 0.2:
        s.unstable()
        s.env["GOLDEN_SHUFFLE"] = "1"


def faulty(s, mode):
    s.tool = f"faulty:{mode}"


def cls_faulty_modes(rng, s, facts):
    """Every fault of the self-test's faulty tool; the hanging ones under a time limit."""
    mode = rng.choice(facts.modes)
    faulty(s, mode)
    if "hang" in mode:
        s.tool_timeout = rng.randint(1, 2)
    pick_threads(rng, s)
    pick_format(rng, s)
    pick_selection(rng, s, facts)
    if rng.random() < 0.3:
        s.xml = "new"


def cls_bundled(rng, s, facts):
    """The bundled tool: every run passes, whatever the threads, format, order and selection."""
    pick_threads(rng, s)
    pick_format(rng, s)
    pick_selection(rng, s, facts)
    pick_shuffle(rng, s)
    s.expect = "pass"
    if rng.random() < 0.3:
        s.xml = "new"


def slow_tool(rng, s, facts, stopped=False):
    """A tool that takes its time; one that never ends gets a time limit unless the run is
    `stopped` by a signal."""
    choice = rng.choice(["bundled", "hang", "leave_child", "flood", "fork_flood", "mode"])
    if choice == "hang" and not stopped:
        s.tool_timeout = rng.randint(1, 2)
    if choice == "flood":
        s.tool = "flood"
    elif choice == "mode":
        mode = rng.choice([m for m in facts.modes if "hang" not in m])
        faulty(s, mode)
    elif choice != "bundled":
        faulty(s, choice)


def cls_signal(rng, s, facts):
    """One stop signal at a random moment, the first milliseconds included."""
    slow_tool(rng, s, facts, stopped=True)
    name = rng.choice(list(STOP_SIGNALS))
    delay = rng.uniform(0, 0.02) if rng.random() < 0.2 else rng.uniform(0.02, 2.0)
    s.signals = [(delay, name)]
    pick_threads(rng, s)
    pick_format(rng, s)
    if rng.random() < 0.4:
        s.xml = rng.choice(["new", "existing"])


def cls_two_signals(rng, s, facts):
    """A second stop signal while the first one's clean-up runs."""
    choice = rng.choice(["hang", "flood", "fork_flood"])
    s.tool = "flood" if choice == "flood" else f"faulty:{choice}"
    first = rng.uniform(0.05, 1.5)
    s.signals = [(first, rng.choice(list(STOP_SIGNALS))),
                 (first + rng.uniform(0, 0.5), rng.choice(list(STOP_SIGNALS)))]
    pick_threads(rng, s)
    if rng.random() < 0.6:
        s.xml = rng.choice(["new", "existing"])


def cls_ignored_signal(rng, s, facts):
    """Started with a stop signal ignored (nohup, a background job): that signal changes nothing."""
    s.ignored = rng.choice(["HUP", "HUP", "INT"])
    slow_tool(rng, s, facts)
    s.signals = [(rng.uniform(0, 0.02) if rng.random() < 0.3 else rng.uniform(0.02, 1.5),
                  s.ignored) for _ in range(rng.randint(1, 2))]
    s.signals.sort()
    pick_threads(rng, s)
    pick_format(rng, s)


def cls_kill(rng, s, facts):
    """SIGKILL at a random moment: counted apart, its debris excused."""
    slow_tool(rng, s, facts, stopped=True)
    s.signals = [(rng.uniform(0, 0.8), "KILL")]
    pick_threads(rng, s)
    if rng.random() < 0.5:
        s.xml = "existing"


def cls_pipe_closed(rng, s, facts):
    """The reader of standard output reads some bytes, or until some moment, and closes the
    pipe."""
    if rng.random() < 0.7:
        s.stdout = f"head:{rng.choice([0, 1, 100, 100, 1000, 4096, 65536])}"
    else:
        s.stdout = f"close:{rng.uniform(0.05, 2.0):.2f}"
    slow_tool(rng, s, facts)
    pick_threads(rng, s)
    pick_format(rng, s)
    if rng.random() < 0.3:
        s.unstable()
        s.args.append("--fail-fast")
    if rng.random() < 0.3:
        s.xml = "new"


def cls_dev_full(rng, s, facts):
    """Standard output is /dev/full: an I/O error, status 101."""
    s.stdout = "devfull"
    s.expect = "fail"
    slow_tool(rng, s, facts)
    pick_threads(rng, s)
    pick_format(rng, s)


def cls_closed_stdout(rng, s, facts):
    """Standard output closed at start: an I/O error, status 101."""
    s.stdout = "closed"
    s.expect = "fail"
    slow_tool(rng, s, facts)
    pick_threads(rng, s)
    pick_format(rng, s)


def cls_timeout(rng, s, facts):
    """GOLDEN_TOOL_TIMEOUT against tools that never end or leave their output held."""
    faulty(s, rng.choice(["hang", "list_exit_3_others_hang", "escape", "leave_child"]))
    s.tool_timeout = rng.randint(1, 3)
    s.threads = rng.choice([1, 2, 4, 7, 14])
    s.args += ["--test-threads", str(s.threads)]
    pick_selection(rng, s, facts)
    pick_format(rng, s)


def cls_shards(rng, s, facts):
    """TEST_TOTAL_SHARDS/TEST_SHARD_INDEX, valid or not, with XML_OUTPUT_FILE."""
    s.xml = "new"
    total = rng.randint(1, 5)
    index = rng.randrange(total)
    kind = rng.choice(["valid"] * 6 + ["index too large", "zero", "not a number", "one only"])
    if kind == "valid":
        s.env.update(TEST_TOTAL_SHARDS=str(total), TEST_SHARD_INDEX=str(index))
        s.selected = math.ceil(len(facts.tests) / total)
        s.expect = "pass"
    else:
        s.expect = "fail"
        s.env.update({"index too large": dict(TEST_TOTAL_SHARDS=str(total),
                                              TEST_SHARD_INDEX=str(total)),
                      "zero": dict(TEST_TOTAL_SHARDS="0", TEST_SHARD_INDEX="0"),
                      "not a number": dict(TEST_TOTAL_SHARDS="three", TEST_SHARD_INDEX="1"),
                      "one only": dict(TEST_SHARD_INDEX=str(index))}[kind])
    if rng.random() < 0.5:
        s.env["TEST_SHARD_STATUS_FILE"] = "{run}/shard-status"
    pick_threads(rng, s)
    pick_format(rng, s)


def faulty_or_passing_with_a_stop_now_and_then(rng, s, facts):
    """Half the time a faulty tool that does not hang, else a passing run; a stop signal now and
    then; any thread count and format."""
    if rng.random() < 0.5:
        faulty(s, rng.choice([m for m in facts.modes if "hang" not in m]))
    else:
        s.expect = "pass"
    if rng.random() < 0.3:
        s.signals = [(rng.uniform(0.02, 1.5), rng.choice(list(STOP_SIGNALS)))]
    pick_threads(rng, s)
    pick_format(rng, s)


def cls_xml_output(rng, s, facts):
    """XML_OUTPUT_FILE new, replacing an old one, or in a missing directory (which the run
    creates); a stop signal now and then."""
    s.xml = rng.choice(["new", "existing", "existing", "missing-dir"])
    faulty_or_passing_with_a_stop_now_and_then(rng, s, facts)


def cls_tmpdir(rng, s, facts):
    """Sandbox homes under a relative, a non-ASCII or a fallback temporary directory."""
    s.tmpdir = rng.choice(["relative", "non-ascii", "fallback"])
    faulty_or_passing_with_a_stop_now_and_then(rng, s, facts)


def cls_fail_fast(rng, s, facts):
    """--fail-fast over faulty tools while other tests still run."""
    s.unstable()
    s.args.append("--fail-fast")
    slow_tool(rng, s, facts)
    pick_threads(rng, s)
    pick_format(rng, s)
    if rng.random() < 0.3:
        s.xml = "new"


def cls_flood(rng, s, facts):
    """A tool whose `live list` floods (64 MiB by default): its test fails with a byte list of
    that size while the run ends early (the report's pipe closed, --fail-fast after another test
    failed) or is interrupted."""
    s.tool = "flood"
    s.threads = rng.choice([1, 2, 4, 14])
    if rng.random() < 0.5:
        # Every other test fails, at once or after a pause, while the flood test runs beside
        # them.
        pause = 0 if rng.random() < 0.3 else rng.uniform(0.5, 3.0)
        s.env["SOAK_FLOOD_OTHERS"] = f"fail-after-{pause:.2f}"
        s.threads = max(s.threads, 4)
    s.args += ["--test-threads", str(s.threads)]
    end = rng.choice(["head", "close", "fail-fast", "fail-fast+signal", "signal"])
    s.stdout = "devnull"
    if end == "head":
        s.stdout = "head:100"
    elif end == "close":
        s.stdout = f"close:{rng.uniform(0.2, 3.0):.2f}"
    if end.startswith("fail-fast"):
        s.unstable()
        s.args.append("--fail-fast")
    if end.endswith("signal"):
        s.signals = [(rng.uniform(0.2, 3.0), rng.choice(list(STOP_SIGNALS)))]


def cls_fd_limit(rng, s, facts):
    """A low descriptor limit (ulimit -n 5 to 12)."""
    s.fd_limit = rng.randint(5, 12)
    s.threads = rng.choice([1, 1, 2])
    s.args += ["--test-threads", str(s.threads)]
    if rng.random() < 0.3:
        faulty(s, rng.choice([m for m in facts.modes if "hang" not in m]))


CLASSES = {
    "bundled": cls_bundled,
    "faulty_modes": cls_faulty_modes,
    "signal": cls_signal,
    "two_signals": cls_two_signals,
    "ignored_signal": cls_ignored_signal,
    "kill": cls_kill,
    "pipe_closed": cls_pipe_closed,
    "dev_full": cls_dev_full,
    "closed_stdout": cls_closed_stdout,
    "timeout": cls_timeout,
    "shards": cls_shards,
    "xml_output": cls_xml_output,
    "tmpdir": cls_tmpdir,
    "fail_fast": cls_fail_fast,
    "flood": cls_flood,
    "fd_limit": cls_fd_limit,
}


def make_scenario(seed, index, classes, facts):
    rng = random.Random(f"{seed}:{index}")
    # The classes take turns, so that a short soak meets each of them.
    s = Scenario(index, classes[index % len(classes)])
    s.selected = len(facts.tests)
    CLASSES[s.cls](rng, s, facts)
    if s.tool_timeout:
        s.env["GOLDEN_TOOL_TIMEOUT"] = str(s.tool_timeout)
    return s
