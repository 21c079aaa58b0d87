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
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "tools"))
from report_check import KEY, run  # noqa: E402
import report_page_check  # noqa: E402


def peak_of(command):
    """The peak resident memory of one moxlog run, in KiB; output dropped.
    Through GNU time where it is installed: a child of this script counts
    the script's own memory, which it had until its exec, in its peak."""
    timer = shutil.which("time", path="/usr/bin")
    if timer:
        result = subprocess.run([timer, "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} exited {result.returncode}")
        return int(result.stderr.strip().splitlines()[-1])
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
    peak = peak_of([args.moxlog, "report", "--key", KEY, "--html", page,
                    os.path.join(directory, "calls.log")])
    return page, peak


def renderer_mib(profile):
    """The resident memory of the page's renderer, in MiB: the largest of
    the renderers of the browser that uses `profile` (those of its session:
    the browser is started in a session of its own), the others holding
    blank pages and the browser's own."""
    processes = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            # Chromium rewrites its arguments as one string: searched whole.
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{pid}/stat") as f:
                session = int(f.read().rsplit(")", 1)[1].split()[3])
            with open(f"/proc/{pid}/status") as f:
                rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS"))
        except (OSError, StopIteration, ValueError, IndexError):
            continue
        processes[pid] = (command, session, rss)
    sessions = {session for command, session, _ in processes.values()
                if profile.encode() in command}
    largest = max((rss for command, session, rss in processes.values()
                   if session in sessions and b"--type=renderer" in command), default=0)
    return round(largest / 1024, 1)


# Each action, timed in the page from before it to the end of the layout it
# caused.
TIMED = """
const t0 = performance.now();
%s;
document.body.offsetHeight;
return performance.now() - t0;
"""


def fleet_page(args, browser, profile, page):
    """The goals of a fleet's page: load, memory, sort, filter, open all."""
    browser.get("about:blank")
    browser.get("file://" + os.path.abspath(page))
    load = browser.execute_script(
        "const t = performance.getEntriesByType('navigation')[0];"
        "return t.loadEventEnd - t.startTime;")
    figures = {"load_ms": round(load, 1), "renderer_mib": renderer_mib(profile),
               "page_bytes": os.path.getsize(page),
               "elements": browser.execute_script(
                   "return document.getElementsByTagName('*').length")}
    sort = "document.querySelectorAll('th[data-sort] button')[%d].click()"
    figures["sort_verdict_ms"] = round(browser.execute_script(TIMED % (sort % 3)), 1)
    figures["sort_file_ms"] = round(browser.execute_script(TIMED % (sort % 1)), 1)
    figures["filter_ms"] = round(browser.execute_script(TIMED % (
        "const box = document.getElementById('filter'); box.value = 'poor';"
        "box.dispatchEvent(new Event('input'))")), 1)
    figures["unfilter_ms"] = round(browser.execute_script(TIMED % (
        "const box = document.getElementById('filter'); box.value = '';"
        "box.dispatchEvent(new Event('input'))")), 1)
    figures["open_all_ms"] = round(browser.execute_script(TIMED % (
        "document.getElementById('open-all').click()")), 1)
    figures["opened"] = browser.execute_script(
        "return document.querySelectorAll('tr.details').length")
    figures["open_all_says"] = browser.execute_script(
        "return document.getElementById('shown').textContent")
    figures["renderer_mib_after"] = renderer_mib(profile)
    return figures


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
    big, peak = page_of(args, args.memory_calls, os.path.join(args.work, "memory"))
    # The fleet's page in a browser of its own, so that its renderers are
    # the page's alone. Goals: loads under 2 s, under 400 MB of renderer
    # memory, sorts and filters under 200 ms, opens at most 100 at once.
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        with report_page_check.start_browser(chromium, driver, profile) as browser:
            fleet = fleet_page(args, browser, profile, big)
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
        "fleet_page": fleet,
    }
    print(json.dumps(figures, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
