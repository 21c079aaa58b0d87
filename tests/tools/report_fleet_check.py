#!/usr/bin/env python3
"""The CSV of `moxlog report`, loaded into SQLite and ClickHouse as the
README says, and queried.

Writes a log of several hundred calls and the same calls' 212-byte records,
has moxlog turn the log into CSV and JSON lines, and loads the CSV with the
installed schemas: into SQLite through the sqlite3 shell (the schema, then
the staging table and its casts), and, with --clickhouse, into a ClickHouse
server that this check starts itself, unprivileged, on 127.0.0.1 with its
own configuration and data directory, and stops at the end. The README's
queries run in each database; their answers must agree with each other and
with what the JSON says. The CSV of the records must give the gross reports
that the dumps give, where a record can tell.

Without clickhouse-server the ClickHouse half is skipped (exit 77), unless
CI=true: there it fails.
"""
import argparse
import contextlib
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from report_check import KEY, run, verdict

SKIP = 77

# The README's queries, each in both dialects, and what the JSON says.
QUERIES = [
    ("share of calls with more than a fifth of the received-video-loss samples "
     "above 10 %",
     "SELECT ROUND(100.0 * SUM(ulVideoPktLossRateRecvDetail_pct3"
     " + ulVideoPktLossRateRecvDetail_pct4 > 20) / COUNT(*), 2) FROM calls",
     "SELECT round(100 * countIf(ulVideoPktLossRateRecvDetail_pct3"
     " + ulVideoPktLossRateRecvDetail_pct4 > 20) / count(), 2) FROM calls",
     lambda calls: round(100.0 * sum(
         1 for c in calls
         if c["histograms"]["ulVideoPktLossRateRecvDetail"]["buckets"][2]["percent"]
         is not None and sum(b["percent"] for b in
                             c["histograms"]["ulVideoPktLossRateRecvDetail"]["buckets"][2:])
         > 20) / len(calls), 2)),
    ("calls per verdict",
     "SELECT verdict, COUNT(*) FROM calls GROUP BY verdict ORDER BY verdict",
     "SELECT verdict, count() FROM calls GROUP BY verdict ORDER BY verdict",
     lambda calls: sorted({v: sum(1 for c in calls if c["verdict"]["rating"] == v)
                           for v in {c["verdict"]["rating"] for c in calls}}.items())),
    ("most received-frame-rate samples in a call",
     "SELECT MAX(ulVideoRecvFrameRateDetail_samples) FROM calls",
     "SELECT max(ulVideoRecvFrameRateDetail_samples) FROM calls",
     lambda calls: max(c["histograms"]["ulVideoRecvFrameRateDetail"]["samples"] or 0
                       for c in calls)),
    ("calls with more than 100 video packets received",
     "SELECT COUNT(*) FROM calls WHERE ulVideoPacketsRecv > 100",
     "SELECT count() FROM calls WHERE ulVideoPacketsRecv > 100",
     lambda calls: sum(1 for c in calls if (c["gross"]["ulVideoPacketsRecv"] or 0) > 100)),
    ("calls without video loss data",
     "SELECT COUNT(*) FROM calls WHERE ulVideoPktLossRateRecvDetail IS NULL",
     "SELECT count() FROM calls WHERE ulVideoPktLossRateRecvDetail IS NULL",
     lambda calls: sum(1 for c in calls
                       if c["gross"]["ulVideoPktLossRateRecvDetail"] is None)),
    ("video packets received in all",
     "SELECT SUM(ulVideoPacketsRecv) FROM calls",
     "SELECT sum(ulVideoPacketsRecv) FROM calls",
     lambda calls: sum(c["gross"]["ulVideoPacketsRecv"] or 0 for c in calls)),
]


def clickhouse_missing(reason):
    if os.environ.get("CI", "").lower() in ("true", "1", "yes"):
        print(f"FAIL: {reason}, and CI needs the ClickHouse check to run", file=sys.stderr)
        sys.exit(1)
    print(f"SKIP: {reason}; the CSV was not loaded into ClickHouse")
    sys.exit(SKIP)


def sqlite_answers(work, schemas, csv_name, queries):
    """Loads the CSV as the README does and runs each query."""
    db = os.path.join(work, "calls.db")
    if os.path.exists(db):
        os.remove(db)
    for script in ("calls-sqlite.sql", "calls-sqlite-load.sql"):
        with open(os.path.join(schemas, script)) as sql:
            subprocess.run(["sqlite3", "-bail", db], stdin=sql, cwd=work, check=True,
                           capture_output=True, text=True)
    answers = []
    for query in queries:
        out = run(["sqlite3", "-bail", "-separator", "\t", db, query])
        answers.append(out)
    return db, answers


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def clickhouse_server(server):
    """A server of our own: its own configuration and data directory, on
    loopback ports picked here, run as nobody when this runs as root."""
    # Under the system's temporary directory, which nobody can reach even
    # when the build tree lies in a home that only its owner can enter.
    home = tempfile.mkdtemp(prefix="moxtrace-clickhouse-")
    data = os.path.join(home, "data") + "/"
    os.makedirs(data)
    port, http = free_port(), free_port()
    with open(os.path.join(home, "config.xml"), "w") as config:
        config.write(f"""<?xml version="1.0"?>
<yandex>
  <logger><level>warning</level><console>1</console></logger>
  <listen_host>127.0.0.1</listen_host>
  <tcp_port>{port}</tcp_port><http_port>{http}</http_port>
  <path>{data}</path><tmp_path>{data}tmp/</tmp_path>
  <user_files_path>{data}user_files/</user_files_path>
  <format_schema_path>{data}format_schemas/</format_schema_path>
  <mark_cache_size>5368709</mark_cache_size>
  <users_config>users.xml</users_config>
  <default_profile>default</default_profile><default_database>default</default_database>
</yandex>
""")
    with open(os.path.join(home, "users.xml"), "w") as users:
        users.write("""<?xml version="1.0"?>
<yandex>
  <profiles><default></default></profiles>
  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>
    <profile>default</profile><quota>default</quota></default></users>
  <quotas><default></default></quotas>
</yandex>
""")
    command = [server, f"--config-file={os.path.join(home, 'config.xml')}"]
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        for root, dirs, files in os.walk(home):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, nobody.pw_uid, nobody.pw_gid)
        command = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                   "--clear-groups"] + command
    log = open(os.path.join(home, "server.log"), "w")
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if process.poll() is not None or time.monotonic() > deadline:
                    log.close()
                    with open(os.path.join(home, "server.log")) as text:
                        sys.exit(f"FAIL: clickhouse-server did not start: {text.read()[-2000:]}")
                time.sleep(0.05)
        yield port
    finally:
        process.terminate()
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        log.close()
        shutil.rmtree(home, ignore_errors=True)


def clickhouse_answers(client, port, schemas, csv_path, queries):
    base = [client, "--host", "127.0.0.1", "--port", str(port)]
    with open(os.path.join(schemas, "calls-clickhouse.sql")) as sql:
        subprocess.run(base + ["--multiquery"], stdin=sql, check=True, capture_output=True,
                       text=True)
    with open(csv_path) as data:
        result = subprocess.run(base + ["--query", "INSERT INTO calls FORMAT CSVWithNames"],
                                stdin=data, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"FAIL: the CSV did not load into ClickHouse: {result.stderr}")
    return [run(base + ["--query", query]) for query in queries]


def parse(text):
    """Tab-separated answers as numbers where they are numbers."""
    rows = []
    for line in text.strip().splitlines():
        cells = []
        for cell in line.split("\t"):
            try:
                cells.append(float(cell) if "." in cell else int(cell))
            except ValueError:
                cells.append(cell)
        rows.append(tuple(cells))
    if len(rows) == 1 and len(rows[0]) == 1:
        return rows[0][0]
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--moxlog", required=True)
    parser.add_argument("--writer", required=True)
    parser.add_argument("--schemas", required=True, help="where the installed schemas are")
    parser.add_argument("--work", required=True)
    parser.add_argument("--calls", type=int, default=300)
    parser.add_argument("--clickhouse", action="store_true",
                        help="load into ClickHouse too and compare the two")
    args = parser.parse_args()

    server = client = None
    if args.clickhouse:
        server = shutil.which("clickhouse-server") or shutil.which("clickhouse-server",
                                                                    path="/usr/sbin")
        client = shutil.which("clickhouse-client")
        if not server or not client:
            clickhouse_missing("clickhouse-server or clickhouse-client is not installed "
                               "(apt-get install clickhouse-server clickhouse-client)")

    os.makedirs(args.work, exist_ok=True)
    run([args.writer, args.work, str(args.calls)])
    log = os.path.join(args.work, "calls.log")
    calls = [json.loads(line)
             for line in run([args.moxlog, "report", "--key", KEY, "--json", log]).splitlines()]
    csv_path = os.path.join(args.work, "calls.csv")
    with open(csv_path, "w") as out:
        out.write(run([args.moxlog, "report", "--key", KEY, "--csv", log]))

    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: {got!r}, expected {want!r}")

    expect("calls in JSON", len(calls), args.calls)
    if not any(c["gross"]["ulVideoPktLossRateRecvDetail"] is None for c in calls):
        failures.append("the calls should include some without video")
    db, lite = sqlite_answers(args.work, args.schemas, "calls.csv",
                              [q[1] for q in QUERIES])
    for (what, _, _, truth), answer in zip(QUERIES, lite):
        want = truth(calls)
        expect(f"SQLite: {what}",
               parse(answer), [tuple(r) for r in want] if isinstance(want, list) else want)
    # Types, not text: a count is an integer and no data is NULL.
    types = run(["sqlite3", db, "SELECT typeof(offset), typeof(ulVideoPacketsRecv),"
                 " COUNT(*) FROM calls WHERE ulVideoPktLossRateRecvDetail IS NULL"
                 " GROUP BY 1, 2"]).strip()
    expect("SQLite column types of the calls without video", types.split("|")[:2],
           ["integer", "integer"])

    # The records' CSV: the same gross reports where a record can tell.
    records = os.path.join(args.work, "calls.rec")
    from_records = [json.loads(line) for line in
                    run([args.moxlog, "report", "--record", "--json", records]).splitlines()]
    expect("records", len(from_records), len(calls))
    for dump, record in zip(calls, from_records):
        for name, value in record["gross"].items():
            if name not in record["no_data"] and name not in dump["no_data"]:
                if dump["gross"][name] != value:
                    failures.append(f"call at {dump['offset']}: {name} {value!r} from the "
                                    f"record, {dump['gross'][name]!r} from the dump")
                    break

    if args.clickhouse:
        with clickhouse_server(server) as port:
            house = clickhouse_answers(client, port, args.schemas, csv_path,
                                       [q[2] for q in QUERIES])
        for (what, _, _, _), a, b in zip(QUERIES, lite, house):
            expect(f"ClickHouse against SQLite: {what}", parse(b), parse(a))

    where = "SQLite and ClickHouse" if args.clickhouse else "SQLite"
    return verdict(failures, f"{len(calls)} calls loaded into {where}; the answers match")


if __name__ == "__main__":
    sys.exit(main())
