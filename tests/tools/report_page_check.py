#!/usr/bin/env python3
"""The HTML page of `moxlog report` in a real browser.

Writes a log of several calls, has moxlog turn it into JSON lines and into
one HTML page, and opens the page in Debian's chromium, headless, through
chromedriver: the page must load offline with no console message of error
level and fetch nothing, hold 17 charts per call whose bucket labels and
percentages are those of the JSON, and have an overview whose links reach
each call. A screenshot of the page is kept in the artifacts directory.

Without chromium, chromedriver or selenium the check is skipped (exit 77),
unless CI=true is in the environment: there a missing browser fails.
"""
import argparse
import contextlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from report_check import KEY, run, verdict

SKIP = 77


def browser_missing(reason):
    if os.environ.get("CI", "").lower() in ("true", "1", "yes"):
        print(f"FAIL: {reason}, and CI needs the browser check to run", file=sys.stderr)
        sys.exit(1)
    print(f"SKIP: {reason}; the HTML page was not checked in a browser")
    sys.exit(SKIP)


def find_browser():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        browser_missing("chromium or chromedriver is not installed "
                        "(apt-get install chromium chromium-driver)")
    try:
        from selenium import webdriver  # noqa: F401
    except ImportError:
        browser_missing("python3-selenium is not installed")
    return chromium, driver


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, process, what):
    deadline = time.monotonic() + 30
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if process.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"FAIL: {what} did not start on port {port}")
            time.sleep(0.05)


@contextlib.contextmanager
def started(command, port, what):
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port, process, what)
        yield process
    finally:
        process.terminate()
        process.wait(timeout=10)


@contextlib.contextmanager
def start_browser(chromium, driver_path, profile):
    """chromium and chromedriver on loopback ports of their own, and a
    session through them.

    Both are reached at 127.0.0.1 rather than by the name localhost, which a
    minimal system (no /etc/hosts) cannot resolve; so chromium is started
    here and chromedriver attaches to it."""
    from selenium import webdriver

    browser_port = free_port()
    arguments = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-extensions",
                 f"--user-data-dir={profile}", "--window-size=1280,1600",
                 "--remote-debugging-address=127.0.0.1",
                 f"--remote-debugging-port={browser_port}"]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")  # chromium's sandbox refuses root
    arguments.append("about:blank")

    options = webdriver.ChromeOptions()
    options.add_experimental_option("debuggerAddress", f"127.0.0.1:{browser_port}")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})

    driver_port = free_port()
    with started(arguments, browser_port, "chromium"), \
         started([driver_path, f"--port={driver_port}"], driver_port, "chromedriver"):
        browser = webdriver.Remote(command_executor=f"http://127.0.0.1:{driver_port}",
                                   options=options)
        try:
            yield browser
        finally:
            browser.quit()


def check_page(browser, page, calls, screenshot):
    from selenium.webdriver.common.by import By

    failures = []
    browser.get("file://" + os.path.abspath(page))
    errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    if errors:
        failures.append(f"console errors: {errors}")
    fetched = browser.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")
    if fetched:
        failures.append(f"the page fetched {fetched}")

    sections = browser.find_elements(By.CSS_SELECTOR, "section.call")
    if len(sections) != len(calls):
        failures.append(f"{len(sections)} call sections for {len(calls)} calls")
    for number, (section, call) in enumerate(zip(sections, calls), 1):
        charts = section.find_elements(By.CSS_SELECTOR, "figure.chart")
        names = [chart.get_attribute("data-histogram") for chart in charts]
        if names != list(call["histograms"]):
            failures.append(f"call {number}: charts {names}")
            continue
        for chart, (name, histogram) in zip(charts, call["histograms"].items()):
            texts = lambda css: [element.get_attribute("textContent")
                                 for element in chart.find_elements(By.CSS_SELECTOR, css)]
            labels = [f"{b['label']} {histogram['unit']}" for b in histogram["buckets"]]
            shares = ["n/a" if b["percent"] is None else f"{b['percent']}%"
                      for b in histogram["buckets"]]
            if texts("text.bucket-label") != labels:
                failures.append(f"call {number} {name}: labels {texts('text.bucket-label')}")
            if texts("text.bucket-percent") != shares:
                failures.append(f"call {number} {name}: shares {texts('text.bucket-percent')}")

    links = browser.find_elements(By.CSS_SELECTOR, "table.overview a")
    if len(calls) > 1 and len(links) != len(calls):
        failures.append(f"{len(links)} overview links for {len(calls)} calls")
    for number, link in enumerate(links, 1):
        target = f"#call-{number}"
        if link.get_attribute("href").split("/")[-1].split("#")[-1] != target[1:]:
            failures.append(f"overview link {number} goes to {link.get_attribute('href')}")
            continue
        link.click()
        reached = browser.execute_script(
            "const t = document.querySelector(arguments[0]);"
            "if (!t) return 'no such element';"
            "const top = t.getBoundingClientRect().top;"
            "const bottom = window.scrollY + window.innerHeight >="
            "  document.documentElement.scrollHeight - 2;"
            "return location.hash === arguments[0] && (Math.abs(top) < 3 || bottom);",
            target)
        if reached is not True:
            failures.append(f"overview link {number} does not reach {target}: {reached}")
        browser.execute_script("window.scrollTo(0, 0)")

    # The whole page in one picture: the window grown until it holds it.
    for _ in range(3):
        height, chrome = browser.execute_script(
            "return [document.documentElement.scrollHeight,"
            " window.outerHeight - window.innerHeight]")
        browser.set_window_size(1280, min(int(height) + int(chrome), 12000))
    browser.save_screenshot(screenshot)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--moxlog", required=True)
    parser.add_argument("--writer", help="write_report_logs, to make the calls")
    parser.add_argument("--calls", type=int, default=3)
    parser.add_argument("--log", help="check the page of this log instead")
    parser.add_argument("--key", default=KEY)
    parser.add_argument("--work", required=True, help="a directory for the files made")
    parser.add_argument("--screenshot", required=True, help="where the PNG goes")
    args = parser.parse_args()

    chromium, driver = find_browser()
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(os.path.dirname(os.path.abspath(args.screenshot)), exist_ok=True)
    log = args.log
    if not log:
        run([args.writer, args.work, str(args.calls)])
        log = os.path.join(args.work, "calls.log")
    page = os.path.join(args.work, "calls.html")
    lines = run([args.moxlog, "report", "--key", args.key, "--json", log])
    calls = [json.loads(line) for line in lines.splitlines()]
    run([args.moxlog, "report", "--key", args.key, "--html", page, log])

    with tempfile.TemporaryDirectory() as profile:
        with start_browser(chromium, driver, profile) as browser:
            failures = check_page(browser, page, calls, args.screenshot)
    return verdict(failures, f"{len(calls)} calls, {17 * len(calls)} charts checked; "
                             f"screenshot {args.screenshot}")


if __name__ == "__main__":
    sys.exit(main())
