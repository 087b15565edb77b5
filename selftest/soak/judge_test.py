#!/usr/bin/env python3
"""Tests of the soak's judge: the endings it accepts for a scenario, and what it counts as left
behind. A judge that passes what it should fail makes every soak pass."""
import os
import signal
import subprocess
import sys
import tempfile
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from judge import Outcome, judge, left_behind  # noqa: E402
from scenarios import Scenario  # noqa: E402


# A session id that no process has (kernel threads have 0).
NO_SESSION = -1


def scenario(**fields):
    s = Scenario(0, "test")
    s.selected = 14
    for name, value in fields.items():
        setattr(s, name, value)
    return s


class Endings(unittest.TestCase):
    CASES = [
        # (label, scenario fields, signals sent, status, watchdog, problem expected)
        ("a run that may pass or fail passes", {}, [], 0, False, None),
        ("a run that may pass or fail fails", {}, [], 101, False, None),
        ("a run that must pass fails", {"expect": "pass"}, [], 101, False, "ended with status 101"),
        ("a run that must fail passes", {"expect": "fail"}, [], 0, False, "ended with status 0"),
        ("another status", {}, [], 1, False, "ended with status 1"),
        ("ended by the stop signal sent", {}, [(0.1, "TERM")], -signal.SIGTERM, False, None),
        ("ended by a stop signal not sent", {}, [(0.1, "TERM")], -signal.SIGINT, False,
         "ended with signal SIGINT"),
        ("ended by an ignored signal", {"ignored": "HUP"}, [(0.1, "HUP")], -signal.SIGHUP, False,
         "ended with signal SIGHUP"),
        ("a stop signal lost", {}, [(0.1, "INT")], 101, False, "ran on"),
        ("killed as sent", {}, [(0.1, "KILL")], -signal.SIGKILL, False, None),
        ("killed, not by the soak", {}, [], -signal.SIGKILL, False, "did not send"),
        ("past the watchdog", {}, [], -signal.SIGKILL, True, "still running after"),
        ("past the time-out's bound", {"tool_timeout": 1, "threads": 14}, [], 101, False,
         "with GOLDEN_TOOL_TIMEOUT=1"),
    ]

    def test_endings(self):
        for label, fields, sent, status, watchdog, expected in self.CASES:
            with self.subTest(label), tempfile.TemporaryDirectory() as tmp:
                s = scenario(**fields)
                out = Outcome(s)
                out.status = status
                # The moment after the first signal counts: a second past it for a lost one,
                # and well past the time-out's bound for that case.
                out.seconds = 20.0 if s.tool_timeout else (2.0 if sent else 0.5)
                out.pid = NO_SESSION
                p = types.SimpleNamespace(tmp=tmp, xml=None)
                judge(s, p, out, sent, watchdog, None)
                found = " | ".join(out.problems)
                if expected is None:
                    self.assertEqual(out.problems, [])
                else:
                    self.assertIn(expected, found)


class LeftBehind(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = os.path.join(self.dir.name, "tmp")
        self.reports = os.path.join(self.dir.name, "reports")
        os.makedirs(self.tmp)
        os.makedirs(self.reports)
        self.xml = os.path.join(self.reports, "golden_live.xml")

    def tearDown(self):
        self.dir.cleanup()

    def left(self, sid=NO_SESSION):
        return left_behind(self.tmp, self.xml, sid, grace=0)

    def test_a_clean_run_left_nothing(self):
        with open(self.xml, "w") as f:
            f.write("<testsuites/>\n")
        self.assertEqual(self.left(), [])

    def test_a_sandbox_home_is_left(self):
        os.makedirs(os.path.join(self.tmp, ".tmpAbc123", ".kesh"))
        self.assertEqual(self.left(), ["left in TMPDIR: .tmpAbc123, .tmpAbc123/.kesh"])

    def test_the_reports_temporary_file_is_left(self):
        open(self.xml + ".x7Qz.tmp", "w").close()
        self.assertEqual(self.left(), ["left beside XML_OUTPUT_FILE: golden_live.xml.x7Qz.tmp"])

    def test_a_process_of_the_session_is_left(self):
        sleeper = subprocess.Popen(["sleep", "30"], start_new_session=True)
        try:
            problems = self.left(sid=sleeper.pid)
        finally:
            sleeper.kill()
            sleeper.wait()
        self.assertEqual(len(problems), 1)
        self.assertTrue(
            problems[0].startswith(f"processes left in the session: {sleeper.pid} sleep"),
            problems[0])


if __name__ == "__main__":
    unittest.main()
