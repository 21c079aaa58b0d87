#!/usr/bin/env python3
"""Loads a simulated fleet's trace lines (`moxlog decode --json`, one folder
per client) into a ClickHouse server that this check starts itself, through
the shipped share/moxtrace/lines-clickhouse.sql, and holds three queries to
moxlog's own answers over the same files: lines per module per client, a
text search, and a time window across clients.

CI runs it small (20 clients x 2,000 lines); the full size is
  lines_fleet_check.py --moxlog build/release/tools/moxlog \\
    --writer build/release/tests/tools/write_fleet_lines \\
    --schema share/lines-clickhouse.sql --work /tmp/fleet --clients 100 --lines 10000
Without clickhouse-server it is skipped (exit 77), unless CI=true."""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_fleet_check import clickhouse_server  # noqa: E402

KEY = "0123456789abcdeffedcba9876543210"


def moxlog(binary, args):
    env = dict(os.environ, MOXTRACE_LOG_KEY=KEY)
    result = subprocess.run([binary, "decode"] + args, env=env, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"FAIL: moxlog decode {' '.join(args)}: {result.stderr.decode()}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    for name in ("--moxlog", "--writer", "--schema", "--work"):
        parser.add_argument(name, required=True)
    parser.add_argument("--clients", type=int, default=20)
    parser.add_argument("--lines", type=int, default=2000)
    args = parser.parse_args()
    server = shutil.which("clickhouse-server")
    client = shutil.which("clickhouse-client")
    if not server or not client:
        if os.environ.get("CI") == "true":
            sys.exit("FAIL: clickhouse-server or clickhouse-client is not installed")
        print("SKIP: clickhouse-server or clickhouse-client is not installed")
        sys.exit(77)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    subprocess.run([args.writer, args.work, str(args.clients), str(args.lines)], check=True)
    folders = sorted(os.path.join(args.work, name) for name in os.listdir(args.work))

    # moxlog's own answers.
    per_module = []
    found = 0
    window = 0
    for folder in folders:
        name = os.path.basename(folder)
        for log, module in (("video_coder.log", "VIDEO_CODER_MODULE"),
                            ("mox_qos.log", "MOX_QOS_MODULE")):
            count = moxlog(args.moxlog, ["--module", log, folder]).count(b"\n")
            per_module.append(f"{name}\t{module}\t{count}")
        found += moxlog(args.moxlog, ["--grep", "congestion", folder]).count(b"\n")
        window += moxlog(args.moxlog, ["--since", "09:30:00.250", "--until", "10:15:00.500",
                                       folder]).count(b"\n")
    per_module.sort()

    with clickhouse_server(server) as port:
        base = [client, "--host", "127.0.0.1", "--port", str(port)]
        with open(args.schema) as sql:
            subprocess.run(base + ["--multiquery"], stdin=sql, check=True)
        for folder in folders:
            lines = moxlog(args.moxlog, ["--json", folder])
            subprocess.run(base + ["--query", "INSERT INTO lines FORMAT JSONEachRow"],
                           input=lines, check=True)

        def query(text):
            return subprocess.run(base + ["--query", text], check=True, capture_output=True,
                                  text=True).stdout.strip()

        failures = []
        got = query("SELECT client, module, count() FROM lines WHERE text NOT LIKE "
                    "'MoxTrace: %' GROUP BY client, module ORDER BY client, module")
        # moxlog counts the open note too: one per log.
        want = "\n".join(f"{c}\t{m}\t{int(n) - 1}" for c, m, n in
                         (row.split("\t") for row in per_module))
        if got != want:
            failures.append(f"lines per module per client:\n{got}\nwant\n{want}")
        got = query("SELECT count() FROM lines WHERE position(text, 'congestion') > 0")
        if int(got) != found:
            failures.append(f"text search: {got}, moxlog {found}")
        got = query("SELECT count() FROM lines WHERE time_ms BETWEEN "
                    "9 * 3600000 + 30 * 60000 + 250 AND 10 * 3600000 + 15 * 60000 + 500")
        if int(got) != window:
            failures.append(f"time window: {got}, moxlog {window}")
        dated = query("SELECT countIf(date IS NULL), uniqExact(client) FROM lines")
        if dated != f"0\t{len(folders)}":
            failures.append(f"dates and clients: {dated}")
    if failures:
        sys.exit("FAIL: " + "\n".join(failures))
    print(f"ok: {len(folders)} clients, {args.lines} lines each, three queries agree")


if __name__ == "__main__":
    main()
