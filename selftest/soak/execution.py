"""Running one soak scenario: the programs and facts of the build, the scenario made concrete in
a run directory of its own, golden_live started in a session of its own with its signals sent
and its standard output read as the scenario says, then judged and cleaned up.
"""
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time

from judge import WATCHDOG, Outcome, judge, session_processes
from scenarios import STOP_SIGNALS

# Standard output kept for parsing; a longer report is drained and not parsed.
KEEP_STDOUT = 32 << 20

# Variables that change what a run does; a run sees only those its scenario sets.
SCRUBBED = re.compile(r"^(QUORL_BINARY|GOLDEN_.*|TEST_.*|XML_OUTPUT_FILE|TMPDIR|TMP|TEMP|TEMPDIR|"
                      r"FAULTY_.*|SOAK_.*|KESH_HOME|USERPROFILE)$")


class Facts:
    """What the soak learns once: the programs, the tests and the faulty tool's modes."""

    def __init__(self, args, root, source_root):
        self.golden = os.path.abspath(args.golden_live)
        self.tool = os.path.abspath(args.tool)
        self.faulty = os.path.abspath(args.faulty)
        for path, what in ((self.golden, "golden_live"), (self.tool, "the bundled tool"),
                           (self.faulty, "the faulty tool")):
            if not os.access(path, os.X_OK):
                sys.exit(f"soak: {what} is not at {path}: build it first (scripts/build debug)")
        if not shutil.which("xmllint"):
            sys.exit("soak: xmllint is missing (scripts/setup installs it)")
        listed = subprocess.run([self.golden, "--list"], capture_output=True, text=True,
                                env=base_env())
        if listed.returncode != 0:
            sys.exit(f"soak: {self.golden} --list failed: {listed.stderr.strip()}")
        listing = listed.stdout
        self.tests = [line[:-len(": test")] for line in listing.splitlines()
                      if line.endswith(": test")]
        if not self.tests:
            sys.exit(f"soak: {self.golden} --list named no tests")
        with open(os.path.join(source_root, "selftest", "faulty_quorl.cpp"), encoding="utf-8") as f:
            source = f.read()
        self.modes = sorted(set(re.findall(r'\.mode = "([a-z0-9_]+)"', source)))
        if not self.modes:
            sys.exit("soak: found no modes in selftest/faulty_quorl.cpp")
        # A tool whose `live list` floods standard output; every other subcommand is the bundled
        # tool's, or with SOAK_FLOOD_OTHERS=fail-after-<seconds> ends after that pause with
        # nothing (their tests fail while the flood is read or its failure rendered).
        self.flood = os.path.join(root, "flood_quorl")
        with open(self.flood, "w") as f:
            f.write("#!/bin/sh\n"
                    'if [ "$1" = live ] && [ "$2" = list ]; then\n'
                    f"    yes | head -c {args.flood_mib << 20}\n"
                    "    exit 0\n"
                    "fi\n"
                    'case "${SOAK_FLOOD_OTHERS:-}" in\n'
                    '    fail-after-*) sleep "${SOAK_FLOOD_OTHERS#fail-after-}"; exit 0 ;;\n'
                    "esac\n"
                    f"exec {shlex.quote(self.tool)} \"$@\"\n")
        os.chmod(self.flood, 0o755)


def base_env():
    return {k: v for k, v in os.environ.items() if not SCRUBBED.match(k)}


class Prepared:
    """A scenario made concrete in its run directory."""

    def __init__(self, s, facts, run_dir):
        self.run_dir = run_dir
        self.dump = os.path.join(run_dir, "dump")
        os.makedirs(self.dump)
        values = {"run": run_dir, "dump": self.dump}
        env = base_env()
        env.update({k: v.format(**values) for k, v in s.env.items()})
        if s.tool == "bundled":
            env["QUORL_BINARY"] = facts.tool
        elif s.tool == "flood":
            env["QUORL_BINARY"] = facts.flood
        else:
            env.update(QUORL_BINARY=facts.faulty, FAULTY_MODE=s.tool.split(":", 1)[1],
                       FAULTY_REAL_QUORL=facts.tool)
        env["FAULTY_DUMP_DIR"] = self.dump
        # Where the sandbox homes go, and what the run is told.
        if s.tmpdir == "relative":
            env["TMPDIR"] = os.path.join("rel", "..", "rel", "tmp")
            self.tmp = os.path.join(run_dir, "rel", "tmp")
        elif s.tmpdir == "non-ascii":
            self.tmp = os.path.join(run_dir, "tmp-ünïcødé-日本 ø")
            env["TMPDIR"] = self.tmp
        elif s.tmpdir == "fallback":
            self.tmp = os.path.join(run_dir, "tmp-fallback")
            env["TMPDIR"] = ""
            env["TMP"] = self.tmp
        else:
            self.tmp = os.path.join(run_dir, "tmp")
            env["TMPDIR"] = self.tmp
        os.makedirs(self.tmp)
        self.xml = None
        if s.xml:
            directory = os.path.join(run_dir, "reports")
            if s.xml != "missing-dir":
                os.makedirs(directory)
            self.xml = os.path.join(directory, "golden_live.xml")
            env["XML_OUTPUT_FILE"] = self.xml
            if s.xml == "existing":
                with open(self.xml, "w") as f:
                    f.write("<old/>\n")
        self.env = env
        # Circumstances set up by a shell just before golden_live starts in its place.
        prefix = []
        if s.fd_limit:
            prefix.append(f"ulimit -n {s.fd_limit}")
        if s.ignored:
            prefix.append(f'trap "" {s.ignored}')
        if s.stdout == "closed":
            prefix.append("exec 1>&-")
        self.argv = [facts.golden] + s.args + s.filters
        if prefix:
            self.argv = ["/bin/sh", "-c", "; ".join(prefix) + '; exec "$0" "$@"'] + self.argv

    def by_hand(self, s):
        """The command that runs this scenario again by hand (signals and readers aside)."""
        changed = {k: v for k, v in self.env.items() if os.environ.get(k) != v}
        removed = [k for k in os.environ if k not in self.env]
        words = ["env"] + [f"-u {k}" for k in sorted(removed)]
        words += [f"{k}={shlex.quote(v)}" for k, v in sorted(changed.items())]
        words += ["setsid"] + [shlex.quote(a) for a in self.argv]
        redirect = {"devnull": " >/dev/null", "devfull": " >/dev/full"}.get(s.stdout, "")
        if s.stdout.startswith("head:"):
            redirect = f" | head -c {s.stdout[5:]} >/dev/null"
        if s.stdout.startswith("close:"):
            redirect = f" | timeout {s.stdout[6:]} cat >/dev/null"
        return f"cd {shlex.quote(self.run_dir)} && {' '.join(words)}{redirect}"


def end_processes(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def escaped_holders(dump):
    """Processes the faulty tool started in sessions of their own (they hold output for 30 s)."""
    pids = []
    for name in os.listdir(dump):
        if name.startswith("tool-") and not name.endswith(".part"):
            try:
                with open(os.path.join(dump, name)) as f:
                    pids.append(int(f.read().split()[1]))
            except (OSError, ValueError, IndexError):
                pass
    holders = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"--faulty-hold-output" in f.read():
                    holders.append(pid)
        except OSError:
            pass
    return holders


class Reader(threading.Thread):
    """Reads standard output: all of it (keeping the first KEEP_STDOUT bytes), or closes the pipe
    after `limit` bytes or at the moment `close_at`."""

    def __init__(self, stream, limit=None, close_at=None):
        super().__init__(daemon=True)
        self.stream = stream
        self.limit = limit
        self.close_at = close_at
        self.kept = bytearray()
        self.total = 0

    def whole(self):
        return self.limit is None and self.close_at is None and self.total <= KEEP_STDOUT

    def run(self):
        fd = self.stream.fileno()
        try:
            while True:
                want = 1 << 16
                if self.limit is not None:
                    want = min(want, self.limit - self.total)
                    if want <= 0:
                        break
                if self.close_at is not None:
                    left = self.close_at - time.monotonic()
                    if left <= 0 or not select.select([fd], [], [], left)[0]:
                        break
                chunk = os.read(fd, want)
                if not chunk:
                    break
                self.total += len(chunk)
                if len(self.kept) < KEEP_STDOUT:
                    self.kept += chunk[:KEEP_STDOUT - len(self.kept)]
        finally:
            self.stream.close()


def wait_for_exec(proc, program):
    target = os.path.realpath(program)
    deadline = time.monotonic() + 5
    while proc.poll() is None and time.monotonic() < deadline:
        try:
            if os.readlink(f"/proc/{proc.pid}/exe") == target:
                return
        except OSError:
            pass
        time.sleep(0.001)


def run_scenario(s, facts, root, keep):
    out = Outcome(s)
    run_dir = os.path.join(root, f"run-{s.index}")
    os.makedirs(run_dir)
    p = Prepared(s, facts, run_dir)
    out.run_dir = run_dir
    out.by_hand = p.by_hand(s)
    stderr_path = os.path.join(run_dir, "stderr")
    reader = None
    with open(stderr_path, "wb") as stderr:
        if s.stdout == "pipe" or s.stdout.startswith(("head:", "close:")):
            stdout = subprocess.PIPE
        elif s.stdout == "devfull":
            stdout = open("/dev/full", "wb")
        else:
            stdout = subprocess.DEVNULL
        proc = subprocess.Popen(p.argv, env=p.env, cwd=run_dir, stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=stderr, start_new_session=True)
        if p.argv[0] != facts.golden:
            # The moments count from golden_live's start, once the shell has set up the
            # circumstances and replaced itself.
            wait_for_exec(proc, facts.golden)
        start = time.monotonic()
        if stdout not in (subprocess.PIPE, subprocess.DEVNULL):
            stdout.close()
        if proc.stdout is not None:
            limit = int(s.stdout[5:]) if s.stdout.startswith("head:") else None
            close_at = start + float(s.stdout[6:]) if s.stdout.startswith("close:") else None
            reader = Reader(proc.stdout, limit, close_at)
            reader.start()
        sent = []  # (seconds after start, signal name)
        pending = sorted(s.signals)
        watchdog = False
        while True:
            now = time.monotonic() - start
            wait = WATCHDOG - now
            if pending:
                wait = min(wait, pending[0][0] - now)
            try:
                proc.wait(timeout=max(wait, 0))
                break
            except subprocess.TimeoutExpired:
                pass
            now = time.monotonic() - start
            if pending and now >= pending[0][0]:
                delay, name = pending.pop(0)
                if proc.poll() is None:
                    proc.send_signal(signal.SIGKILL if name == "KILL" else STOP_SIGNALS[name])
                    sent.append((now, name))
            elif now >= WATCHDOG:
                watchdog = True
                proc.send_signal(signal.SIGKILL)
        out.seconds = time.monotonic() - start
        out.status = proc.returncode
        out.pid = proc.pid
    if reader is not None:
        reader.join()
    with open(stderr_path, "rb") as f:
        errors = f.read()
    out.stderr_tail = errors[-600:].decode(errors="replace")
    judge(s, p, out, sent, watchdog, reader)
    # Whatever is left is ended now, so that the next run starts clean.
    end_processes(session_processes(proc.pid))
    end_processes(escaped_holders(p.dump))
    if (out.problems and not out.killed) or keep:
        return out
    shutil.rmtree(run_dir, ignore_errors=True)
    return out
