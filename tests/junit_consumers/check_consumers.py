#!/usr/bin/python3
"""Reads golden_live's XML_OUTPUT_FILE document of one failing golden test with real consumers:
Debian's junitparser, and two JUnit HTML viewers from npm whose pages headless Chromium renders.
Each must show the failure's message, the diff's added line and where the test failed.

Arguments: GOLDEN_LIVE QUORL PROJECT_ROOT WORK_DIR. Prints "SKIP: " and exits 0 when a consumer
is not installed (tests/junit_consumers/setup installs them all).
"""
import html
import os
import re
import shutil
import subprocess
import sys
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


def rendered_text(page, work_dir, name):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        skip("Debian's chromium is not installed")
    command = [
        chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        f"--user-data-dir={os.path.join(work_dir, 'profile-' + name)}",
        "--virtual-time-budget=10000", "--dump-dom", "file://" + page,
    ]
    # Its sandbox cannot start as root; a user's run keeps it.
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    result = run(command)
    if result.returncode != 0:
        fail(name, f"chromium ended with {result.returncode}", result.stderr)
    dom = re.sub(r"<(script|style)\b.*?</\1>", "", result.stdout, flags=re.S)
    return html.unescape(re.sub(r"<[^>]+>", "\n", dom))


def check_viewer(name, command, page, work_dir, line):
    viewer = os.path.join(VIEWERS, name)
    if not os.path.exists(viewer):
        skip(f"the npm package {name} is not installed")
    result = run([viewer] + command, cwd=work_dir)
    if result.returncode != 0 or not os.path.exists(page):
        fail(name, f"ended with {result.returncode}", result.stdout + result.stderr)
    # A page that builds itself by script is now and then dumped before it has: the viewer's
    # result is the page once it is built, and a page that never shows the failure fails.
    shown = ""
    for attempt in range(5):
        shown = rendered_text(page, work_dir, f"{name}-{attempt}")
        if missing_piece(shown, line) is None:
            break
    expect_all(name, shown, line)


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
