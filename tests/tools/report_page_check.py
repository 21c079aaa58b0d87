#!/usr/bin/env python3
"""The HTML page of `moxlog report` in a real browser.

Writes a log of several calls, has moxlog turn it into JSON lines and into
one HTML page, and opens the page in Debian's chromium, headless, through
chromedriver: the page must load offline with no console message of error
level and fetch nothing; its overview counts the calls per verdict; each
call's details open on demand with its findings and 17 charts whose bucket
labels, shares, counts, "no data" and colours are those of the JSON; at
360 px it does not scroll sideways. On a page of 120 calls the verdict
filter, the text filter and sorting must work, from the header buttons
(reached by keyboard, with aria-sort) and from the sort control shown at
360 px; a file and offset sort as numbers; rows are drawn as they come into
view; "open all" opens at most 100 and says so; a printout names its
filter and closes the calls that printing opened; every colour swatch has
an edge of at least 3:1 against its background. A screenshot of the page
is kept in the artifacts directory.

Without chromium, chromedriver or selenium the check is skipped (exit 77),
unless CI=true is in the environment: there a missing browser fails.
"""
import argparse
import contextlib
import json
import os
import shutil
import signal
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
    # A session of its own: chromium's launcher starts the browser and its
    # helpers as children, which must all end with it (a helper left running
    # still writes into the profile directory while it is removed).
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        wait_for_port(port, process, what)
        yield process
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=10)
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)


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


COLOURS = {"good": (0, 158, 115), "fair": (230, 159, 0), "poor": (213, 94, 0),
           "neutral": (140, 140, 140)}


def rgb(css):
    """(r, g, b) of a computed colour, rgb() or rgba()."""
    return tuple(int(float(part)) for part in css[css.index("(") + 1:-1].split(",")[:3])


def shown_share(bucket):
    if bucket["share"] is None:
        return "no data"
    text = "<1 %" if bucket["share"] == 0 and bucket["count"] else f"{bucket['share']} %"
    return text + ("" if bucket["count"] is None else f" ({bucket['count']})")


def check_call(browser, number, call, failures):
    """Opens a call's details and checks them against its JSON."""
    from selenium.webdriver.common.by import By

    row = browser.find_element(By.CSS_SELECTOR, f'tr[data-call="{number}"]')
    if row.find_element(By.CSS_SELECTOR, "button.open").get_attribute("aria-expanded") != "true":
        row.find_element(By.CSS_SELECTOR, "button.open").click()
    details = browser.find_element(By.ID, f"call-{number}")
    charts = details.find_elements(By.CSS_SELECTOR, "figure.chart")
    by_name = {chart.get_attribute("data-histogram"): chart for chart in charts}
    if sorted(by_name) != sorted(call["histograms"]):
        failures.append(f"call {number}: charts {sorted(by_name)}")
        return
    for name, histogram in call["histograms"].items():
        chart = by_name[name]
        texts = lambda css: [e.get_attribute("textContent")
                             for e in chart.find_elements(By.CSS_SELECTOR, css)]
        if histogram["no_data"] is not None:
            if texts("p.nodata") != [f"no data: {histogram['no_data']}"]:
                failures.append(f"call {number} {name}: no-data text {texts('p.nodata')}")
            continue
        labels = [f"{b['label']} {histogram['unit']}" for b in histogram["buckets"]]
        if texts(".bucket-label") != labels:
            failures.append(f"call {number} {name}: labels {texts('.bucket-label')}")
        shares = [shown_share(b) for b in histogram["buckets"]]
        if texts(".bucket-percent") != shares:
            failures.append(f"call {number} {name}: shares {texts('.bucket-percent')}, "
                            f"expected {shares}")
        for bucket, element in zip(histogram["buckets"],
                                   chart.find_elements(By.CSS_SELECTOR, ".bucket .bar")):
            colour = element.value_of_css_property("background-color")
            if rgb(colour) != COLOURS[bucket["meaning"]]:
                failures.append(f"call {number} {name}: a {bucket['meaning']} bar is {colour}")
    judged = [f for f in call["findings"] if f["severity"] != "not applicable"
              and not (f["severity"] == "good" and f["rule"].startswith(
                  ("audio_error_", "video_error_")) and f["rule"][-6:] != "_other")]
    shown = [e.get_attribute("textContent")
             for e in details.find_elements(By.CSS_SELECTOR, "tr.finding")]
    cause = lambda f: " (a likely cause)" if f["role"] == "likely cause" else ""
    want = sorted(f"{f['severity']}{f['concern']}{cause(f)}{f['figure']}" for f in judged)
    if sorted(shown) != want:
        failures.append(f"call {number}: findings {sorted(shown)}, expected {want}")
    # The summary: the page's labels beside the call's texts.
    summary = browser.execute_script(
        "return Array.from(arguments[0].querySelectorAll('table.summary tr')).map(r =>"
        " [r.cells[0].textContent, r.cells[1].textContent])", details)
    if [row[0] for row in summary[:2]] != ["Ready after", "Call length"] or \
            not all(text for _, text in summary):
        failures.append(f"call {number}: summary {summary[:3]}")
    verdict_text = details.find_element(By.CSS_SELECTOR, "p").get_attribute("textContent")
    if call["verdict"]["rating"] not in verdict_text:
        failures.append(f"call {number}: verdict {verdict_text!r}")


def check_page(browser, page, calls, screenshot):
    from selenium.webdriver.common.by import By

    failures = []
    browser.set_window_size(1280, 1600)
    browser.get("file://" + os.path.abspath(page))
    errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    if errors:
        failures.append(f"console errors: {errors}")
    fetched = browser.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")
    if fetched:
        failures.append(f"the page fetched {fetched}")
    rows = browser.find_elements(By.CSS_SELECTOR, "table.overview tbody tr[data-call]")
    if len(rows) != len(calls):
        failures.append(f"{len(rows)} overview rows for {len(calls)} calls")
    for button in browser.find_elements(By.CSS_SELECTOR, ".counts button"):
        rating = button.get_attribute("data-verdict")
        want = sum(1 for c in calls if c["verdict"]["rating"] == rating)
        if not button.text.endswith(f": {want}"):
            failures.append(f"count of {rating} calls: {button.text!r}, expected {want}")
    for number, call in enumerate(calls, 1):
        check_call(browser, number, call, failures)

    # At 360 px the page with its details open scrolls only down.
    browser.set_window_size(360, 800)
    width = browser.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
    if width[0] > width[1]:
        failures.append(f"at 360 px the page is {width[0]} px wide for {width[1]} px")
    browser.set_window_size(1280, 1600)
    browser.execute_script("window.scrollTo(0, 0)")
    # The whole page in one picture: the window grown until it holds it.
    for _ in range(3):
        height, chrome = browser.execute_script(
            "return [document.documentElement.scrollHeight,"
            " window.outerHeight - window.innerHeight]")
        browser.set_window_size(1280, min(int(height) + int(chrome), 12000))
    browser.save_screenshot(screenshot)
    return failures


def contrast(a, b):
    """The contrast ratio of two (r, g, b) colours, as WCAG defines it."""
    def luminance(colour):
        channels = [c / 255 for c in colour]
        linear = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
                  for c in channels]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    lighter, darker = sorted((luminance(a), luminance(b)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


NEXT_FRAME = """
const done = arguments[arguments.length - 1];
%s;
requestAnimationFrame(() => requestAnimationFrame(() => done()));
"""


def check_many(browser, page, calls):
    """Sorting, filtering, drawing, opening and printing on a page of many
    calls."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select

    failures = []
    # A small window first: the rows far below are not drawn until they
    # come into view.
    browser.set_window_size(1280, 800)
    browser.get("file://" + os.path.abspath(page))
    drawn = lambda: len(browser.find_elements(By.CSS_SELECTOR,
                                              "table.overview tbody tr[data-call]"))
    if drawn() >= len(calls):
        failures.append(f"all {drawn()} rows are drawn before they come into view")
    browser.execute_async_script(NEXT_FRAME % "window.scrollTo(0, document.body.scrollHeight)")
    if not browser.find_elements(By.CSS_SELECTOR, f'tr[data-call="{len(calls)}"]'):
        failures.append("the last row is not drawn when it comes into view")

    # Every swatch, on the overview and in a call's details: an edge of at
    # least 3:1 against the white page.
    browser.execute_script("window.scrollTo(0, 0)")
    browser.find_element(By.CSS_SELECTOR, "button.open").click()
    edges = browser.execute_script(
        "return Array.from(document.querySelectorAll('.sev')).map(e =>"
        " getComputedStyle(e, '::before').borderTopColor).concat("
        "Array.from(document.querySelectorAll('.bar')).map(e =>"
        " getComputedStyle(e).boxShadow.split(')')[0] + ')'))")
    weak = {e for e in edges if contrast(rgb(e), (255, 255, 255)) < 3}
    if weak or not edges:
        failures.append(f"swatch edges below 3:1 against white: {sorted(weak)}")
    browser.find_element(By.CSS_SELECTOR, "button.open").click()

    # The rest in a window that holds every row.
    browser.set_window_size(1280, 9000)
    browser.execute_async_script(NEXT_FRAME % "window.dispatchEvent(new Event('resize'))")
    # The rows shown: [call, verdict key, file @ offset], read in one script.
    visible = lambda: browser.execute_script(
        "return Array.from(document.querySelectorAll('table.overview tbody tr[data-call]'))"
        ".filter(r => r.offsetParent !== null).map(r =>"
        " [r.dataset.call, Number(r.cells[3].dataset.key), r.cells[1].textContent])")
    poor = browser.find_element(By.CSS_SELECTOR, '.counts button[data-verdict="poor"]')
    poor.click()
    want = sum(1 for c in calls if c["verdict"]["rating"] == "poor")
    if len(visible()) != want or want == 0:
        failures.append(f"the poor filter shows {len(visible())} calls of {want}")
    poor.click()
    box = browser.find_element(By.ID, "filter")
    box.send_keys(calls[7]["time"])
    if [r[0] for r in visible()] != ["8"]:
        failures.append(f"filtering by {calls[7]['time']} shows {[r[0] for r in visible()]}")
    # A printout says which filter it shows, holds the calls shown, and
    # closes what printing opened.
    browser.execute_script("window.dispatchEvent(new Event('beforeprint'))")
    state = browser.find_element(By.ID, "filter-state").get_attribute("textContent")
    if calls[7]["time"] not in state or "1 of " not in state:
        failures.append(f"the printout says {state!r}")
    if not browser.find_elements(By.ID, "call-8"):
        failures.append("printing one call shown does not show its details")
    browser.execute_script("window.dispatchEvent(new Event('afterprint'))")
    if browser.find_elements(By.CSS_SELECTOR, "tr.details"):
        failures.append("the details that printing opened stay open after it")
    box.clear()
    browser.execute_script("document.getElementById('filter')"
                           ".dispatchEvent(new Event('input'))")

    # The header's sort buttons, by keyboard.
    buttons = browser.find_elements(By.CSS_SELECTOR, "table.overview th[data-sort] button")
    if len(buttons) != 5 or any(b.get_attribute("tabIndex") != "0" for b in buttons):
        failures.append(f"{len(buttons)} header buttons reachable by keyboard")
    header = browser.find_element(By.XPATH, "//table[@class='overview']//th[.='Verdict']")
    header.find_element(By.TAG_NAME, "button").send_keys(Keys.ENTER)
    keys = [r[1] for r in visible()]
    if keys != sorted(keys) or len(keys) != len(calls):
        failures.append(f"sorting by verdict gives {keys[:20]}...")
    if header.get_attribute("aria-sort") != "ascending":
        failures.append(f"the verdict header's aria-sort is {header.get_attribute('aria-sort')}")
    header.find_element(By.TAG_NAME, "button").click()
    keys = [r[1] for r in visible()]
    if keys != sorted(keys, reverse=True):
        failures.append("sorting by verdict again does not reverse the order")
    # The offsets of one file sort as numbers, not as text.
    browser.find_element(
        By.XPATH, "//table[@class='overview']//th[.='File @ offset']/button").click()
    offsets = [int(r[2].rsplit("@", 1)[1]) for r in visible()]
    if offsets != sorted(offsets) or len(set(offsets)) != len(calls):
        failures.append(f"sorting by file and offset gives {offsets[:12]}...")

    # Open all: a bounded number, and the page says so.
    browser.find_element(By.ID, "open-all").click()
    opened = len(browser.find_elements(By.CSS_SELECTOR, "tr.details"))
    said = browser.find_element(By.ID, "shown").text
    if opened != min(100, len(calls)) or (len(calls) > 100 and "at most 100" not in said):
        failures.append(f"open all opened {opened} and says {said!r}")

    # At 360 px the header is hidden: the sort control takes its place.
    browser.get("file://" + os.path.abspath(page))
    browser.set_window_size(360, 9000)
    control = browser.find_element(By.ID, "sort")
    if not control.is_displayed():
        failures.append("no sort control at 360 px")
    else:
        Select(control).select_by_visible_text("Verdict, descending")
        keys = [r[1] for r in visible()]
        if keys != sorted(keys, reverse=True) or not keys:
            failures.append(f"the sort control at 360 px gives {keys[:20]}...")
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
    many_calls = []
    if args.writer:
        many = os.path.join(args.work, "many")
        os.makedirs(many, exist_ok=True)
        run([args.writer, many, "120"])
        many_log = os.path.join(many, "calls.log")
        many_calls = [json.loads(line) for line in run(
            [args.moxlog, "report", "--key", args.key, "--json", many_log]).splitlines()]
        many_page = os.path.join(many, "calls.html")
        run([args.moxlog, "report", "--key", args.key, "--html", many_page, many_log])

    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        with start_browser(chromium, driver, profile) as browser:
            failures = check_page(browser, page, calls, args.screenshot)
            if many_calls:
                failures += check_many(browser, many_page, many_calls)
    return verdict(failures, f"{len(calls)} calls, {17 * len(calls)} charts checked, "
                             f"{len(many_calls)} sorted and filtered; "
                             f"screenshot {args.screenshot}")


if __name__ == "__main__":
    sys.exit(main())
