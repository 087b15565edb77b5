#!/usr/bin/python3
"""Reads golden_live's XML_OUTPUT_FILE document of one failing golden test with real consumers:
Debian's junitparser, and two JUnit HTML viewers from npm whose pages headless Chromium renders.
Each must show the failure's message, the diff's added line and where the test failed.

Arguments: GOLDEN_LIVE QUORL PROJECT_ROOT WORK_DIR. Prints "SKIP: " and exits 0 when a consumer
is not installed (tests/junit_consumers/setup installs them all).
"""
import html
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
VIEWERS = os.path.join(HERE, "node_modules", ".bin")
TEST = "golden_list_empty"
MESSAGE = "assertion `left == right` failed"
ADDED_LINE = "+agents: none"


def skip(why):
    print(f"SKIP: {why} (tests/junit_consumers/setup installs it)")
    sys.exit(0)


def fail(consumer, why, shown):
    print(f"{consumer}: {why}\n--- what it shows ---\n{shown}")
    sys.exit(1)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)
    return result


def make_document(golden_live, quorl, project_root, work_dir):
    document = os.path.join(work_dir, "golden_live.xml")
    env = {k: v for k, v in os.environ.items() if not k.startswith("GOLDEN_") and k != "CI"}
    env.update(
        {
            "GOLDEN_DETAILS": "1",
            "REAL_QUORL": quorl,
            "QUORL_BINARY": os.path.join(project_root, "examples/when_a_test_fails/extra_line_quorl"),
            "XML_OUTPUT_FILE": document,
        }
    )
    result = run([golden_live, "--exact", TEST], env=env, cwd=project_root)
    if result.returncode != 101 or not os.path.exists(document):
        fail("golden_live", f"ended with {result.returncode}", result.stdout + result.stderr)
    return document


def missing_piece(shown, line):
    """What of the failure `shown` lacks, or None."""
    for piece, what in (
        (MESSAGE, "the failure's message"),
        (ADDED_LINE, "the diff's added line"),
        ("tests/golden_live.cpp", "the file where the test failed"),
    ):
        if piece not in shown:
            return f"does not show {what} ({piece!r})"
    # The line: on its own beside its name, or after the file in the report's location.
    if not re.search(rf"(\bline\b\W*{line}\b)|(golden_live\.cpp:{line}:)", shown):
        return f"does not show the line {line} where the test failed"
    return None


def expect_all(consumer, shown, line):
    why = missing_piece(shown, line)
    if why:
        fail(consumer, why, shown)


def check_junitparser(document, line):
    try:
        import junitparser
    except ImportError:
        skip("Debian's python3-junitparser is not installed")
    xml = junitparser.JUnitXml.fromfile(document)
    cases = [case for suite in xml for case in suite if case.name == TEST]
    if len(cases) != 1:
        fail("junitparser", f"finds {len(cases)} test cases named {TEST}", open(document).read())
    failures = [r for r in cases[0].result if isinstance(r, junitparser.Failure)]
    if len(failures) != 1:
        fail("junitparser", "finds no failure", open(document).read())
    failure = failures[0]
    if failure.message != MESSAGE:
        fail("junitparser", f"reads the message {failure.message!r}", open(document).read())
    text = failure.text or ""
    attributes = cases[0]._elem.attrib
    expect_all("junitparser", f"{failure.message}\n{text}\nfile {attributes.get('file')}\n"
               f"line {attributes.get('line')}", line)


# How long a viewer's page may take to show the failure on a loaded machine before it counts as
# not showing it. Only a page that never shows it waits this long.
PAGE_PATIENCE = 60


class ProtocolError(RuntimeError):
    """What chromium answered to a command it could not carry out."""


class DevTools:
    """Debian's headless chromium, driven over the DevTools protocol on the pipe it reads on fd 3
    and writes on fd 4 (JSON messages ended by NUL), so no port and no client library."""

    def __init__(self, chromium, profile):
        command = [
            chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--remote-debugging-pipe", "about:blank",
        ]
        # Its sandbox cannot start as root; a user's run keeps it.
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        # A file, not a pipe: a full pipe nobody reads would stop chromium.
        self.log = open(profile + ".log", "w+")
        to_browser, self.commands = os.pipe()
        self.replies, from_browser = os.pipe()

        def onto_fds_3_and_4():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)

        self.process = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log,
            pass_fds=(3, 4), preexec_fn=onto_fds_3_and_4, start_new_session=True)
        os.close(to_browser)
        os.close(from_browser)
        self.buffer = b""
        self.last_id = 0

    def call(self, method, params=None, session=None, within=30):
        """The result of one command; RuntimeError when chromium does not answer."""
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + within
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.last_id:
                    if "error" in reply:
                        raise ProtocolError(f"{method}: {reply['error'].get('message')}")
                    return reply.get("result", {})
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.replies], [], [], left)[0]:
                raise RuntimeError(f"{method}: no answer from chromium within {within} s")
            chunk = os.read(self.replies, 1 << 20)
            if not chunk:
                raise RuntimeError(f"{method}: chromium closed its pipe")
            self.buffer += chunk

    def close(self):
        try:
            self.call("Browser.close", within=10)
            self.process.wait(timeout=10)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            pass
        # Its renderers and other helpers are in the session it was started in; none may outlive
        # the check.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        for fd in (self.commands, self.replies):
            os.close(fd)
        self.log.seek(0)
        log = self.log.read()
        self.log.close()
        return log


def page_text(dom):
    dom = re.sub(r"<(script|style)\b.*?</\1>", "", dom, flags=re.S)
    return html.unescape(re.sub(r"<[^>]+>", "\n", dom))


def rendered_text(page, work_dir, name, line):
    """The text of the page as chromium has built it, once it shows the failure or when it has
    not in PAGE_PATIENCE seconds. xunit-viewer renders each suite and test case only after an
    IntersectionObserver and an idle callback have run, which a page dumped at the end of a
    virtual time budget has often not got to; so the page is read as it goes, in real time."""
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        skip("Debian's chromium is not installed")
    browser = DevTools(chromium, os.path.join(work_dir, "profile-" + name))
    shown = ""
    try:
        target = browser.call("Target.createTarget", {"url": "file://" + page})["targetId"]
        session = browser.call("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        deadline = time.monotonic() + PAGE_PATIENCE
        while True:
            try:
                shown = page_text(browser.call(
                    "Runtime.evaluate",
                    {"expression": "document.documentElement.outerHTML", "returnByValue": True},
                    session)["result"].get("value") or "")
            except ProtocolError:
                pass  # between two documents while the page loads: read it again
            if missing_piece(shown, line) is None or time.monotonic() > deadline:
                return shown
            time.sleep(0.2)
    except RuntimeError as error:
        log = browser.close()
        browser = None
        fail(name, f"chromium: {error}", log)
    finally:
        if browser is not None:
            browser.close()


def check_viewer(name, command, page, work_dir, line):
    viewer = os.path.join(VIEWERS, name)
    if not os.path.exists(viewer):
        skip(f"the npm package {name} is not installed")
    result = run([viewer] + command, cwd=work_dir)
    if result.returncode != 0 or not os.path.exists(page):
        fail(name, f"ended with {result.returncode}", result.stdout + result.stderr)
    expect_all(name, rendered_text(page, work_dir, name, line), line)


def main():
    golden_live, quorl, project_root, work_dir = sys.argv[1:5]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    document = make_document(golden_live, quorl, project_root, work_dir)
    case = ElementTree.parse(document).getroot().find(f".//testcase[@name='{TEST}']")
    line = case.get("line") if case is not None else None
    if not line:
        fail("the document", "names no line for the failed test", open(document).read())
    check_junitparser(document, line)
    xunit_page = os.path.join(work_dir, "xunit-viewer.html")
    check_viewer("xunit-viewer", ["-r", document, "-o", xunit_page], xunit_page, work_dir, line)
    junit_page = os.path.join(work_dir, "junit-viewer.html")
    check_viewer("junit-viewer", [f"--results={document}", f"--save={junit_page}"], junit_page,
                 work_dir, line)
    print("junitparser, xunit-viewer and junit-viewer show the message, the diff and the location")


if __name__ == "__main__":
    main()
