#!/usr/bin/env python3
"""What the page of `moxlog report --html` costs at fleet scale.

Writes a log of --calls calls (2,000 by default), makes its page and opens
it in Debian's headless chromium through chromedriver: the page's size,
its element count, and the time from navigation to the end of the load
event, the median of --loads loads. Then makes the page of --memory-calls
calls (20,000 by default, all in one log, as a client that appends every
call to one file leaves them) and reports the peak resident memory of
moxlog while it wrote it, and while it wrote the same calls as JSON, CSV
and text (the goal: within 64 MB each). Figures only: nothing here fails
on a number.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "tools"))
from report_check import KEY, run  # noqa: E402
import report_page_check  # noqa: E402


def peak_of(command):
    """The peak resident memory of one moxlog run, in KiB; output dropped."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} exited {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss


def page_of(args, calls, directory):
    os.makedirs(directory, exist_ok=True)
    run([args.writer, directory, str(calls)])
    page = os.path.join(directory, "calls.html")
    # The peak of that one process, whatever else this script has started.
    process = subprocess.Popen([args.moxlog, "report", "--key", KEY, "--html", page,
                                os.path.join(directory, "calls.log")],
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"moxlog report --html exited {process.returncode}")
    return page, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--moxlog", required=True)
    parser.add_argument("--writer", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--calls", type=int, default=2000)
    parser.add_argument("--memory-calls", type=int, default=20000)
    parser.add_argument("--loads", type=int, default=5)
    args = parser.parse_args()

    chromium, driver = report_page_check.find_browser()
    page, _ = page_of(args, args.calls, os.path.join(args.work, "page"))
    times = []
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        with report_page_check.start_browser(chromium, driver, profile) as browser:
            for _ in range(args.loads):
                browser.get("about:blank")
                browser.get("file://" + os.path.abspath(page))
                times.append(browser.execute_script(
                    "const t = performance.getEntriesByType('navigation')[0];"
                    "return t.loadEventEnd - t.startTime;"))
            elements = browser.execute_script(
                "return document.getElementsByTagName('*').length")
            # Opening a call renders its details from its JSON.
            browser.execute_script("document.querySelector('button.open').click()")
            opened = browser.execute_script(
                "return document.querySelectorAll('tr.details figure.chart').length")
    # The peak of the child that wrote the big page; ru_maxrss is in KiB.
    _, peak = page_of(args, args.memory_calls, os.path.join(args.work, "memory"))
    log = os.path.join(args.work, "memory", "calls.log")
    streamed = {name: round(peak_of([args.moxlog, "report", "--key", KEY] + option + [log])
                            / 1024, 1)
                for name, option in (("json", ["--json"]), ("csv", ["--csv"]),
                                     ("text", []))}
    figures = {
        "calls": args.calls,
        "page_bytes": os.path.getsize(page),
        "elements": elements,
        "load_ms_median": round(statistics.median(times), 1),
        "load_ms_all": [round(t, 1) for t in times],
        "charts_of_an_opened_call": opened,
        "memory_calls": args.memory_calls,
        "html_peak_rss_mib": round(peak / 1024, 1),
        "one_log_peak_rss_mib": streamed,
    }
    print(json.dumps(figures, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
