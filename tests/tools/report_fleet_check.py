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

Each database also takes the migration from the first table: a table made
by the first schema (data/first-table/, the schemas as first shipped) is
loaded with the rows of the first CSV's columns, migrated with the shipped
ALTER TABLE script, and loaded with today's rows; the old rows keep NULL
(and rules_version 1), and today's rows answer every query as in a fresh
table.

Without clickhouse-server the ClickHouse half is skipped (exit 77), unless
CI=true: there it fails.
"""
import argparse
import contextlib
import csv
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
    # A query for each column added since the first table.
    ("the rule table that judged the calls",
     "SELECT MIN(rules_version), MAX(rules_version) FROM calls",
     "SELECT min(rules_version), max(rules_version) FROM calls",
     lambda calls: [(min(c["rules_version"] for c in calls),
                     max(c["rules_version"] for c in calls))]),
    ("distinct call ids",
     "SELECT COUNT(DISTINCT call_id) FROM calls",
     "SELECT uniqExact(call_id) FROM calls",
     lambda calls: len({c["call_id"] for c in calls})),
    ("calls without a duration, and the longest",
     "SELECT COUNT(*) - COUNT(duration_ms), MAX(duration_ms) FROM calls",
     "SELECT count() - count(duration_ms), max(duration_ms) FROM calls",
     lambda calls: [(sum(1 for c in calls if c["duration_ms"] is None),
                     max(c["duration_ms"] or 0 for c in calls))]),
    ("calls with a longest video gap, and the longest",
     "SELECT COUNT(longest_gap_ms), MAX(longest_gap_ms) FROM calls",
     "SELECT count(longest_gap_ms), max(longest_gap_ms) FROM calls",
     lambda calls: [(sum(1 for c in calls if c["longest_gap_ms"] is not None),
                     max(c["longest_gap_ms"] or 0 for c in calls))]),
    ("calls whose verdict has no because",
     "SELECT COUNT(*) FROM calls WHERE because = ''",
     "SELECT count() FROM calls WHERE because = ''",
     lambda calls: sum(1 for c in calls if c["verdict"]["because"] == "")),
    ("received-frame-rate samples at 0 fps in all",
     "SELECT SUM(ulVideoRecvFrameRateDetail_count1) FROM calls",
     "SELECT sum(ulVideoRecvFrameRateDetail_count1) FROM calls",
     lambda calls: sum(c["histograms"]["ulVideoRecvFrameRateDetail"]["buckets"][0]["count"]
                       or 0 for c in calls)),
    ("calls whose exact audio-delay shares do not add to 100",
     "SELECT COUNT(*) FROM calls WHERE ulAudioTimeDelay_share1 + ulAudioTimeDelay_share2"
     " + ulAudioTimeDelay_share3 + ulAudioTimeDelay_share4 <> 100",
     "SELECT count() FROM calls WHERE ulAudioTimeDelay_share1 + ulAudioTimeDelay_share2"
     " + ulAudioTimeDelay_share3 + ulAudioTimeDelay_share4 != 100",
     lambda calls: sum(1 for c in calls if c["histograms"]["ulAudioTimeDelay"]["shares_exact"]
                       and sum(b["share"] for b in
                               c["histograms"]["ulAudioTimeDelay"]["buckets"]) != 100)),
    ("calls whose received picture froze at some sample",
     "SELECT COUNT(*) FROM calls WHERE ulVideoRecvFrameRateDetail_share1 > 0",
     "SELECT count() FROM calls WHERE ulVideoRecvFrameRateDetail_share1 > 0",
     lambda calls: sum(1 for c in calls
                       if c["histograms"]["ulVideoRecvFrameRateDetail"]["shares_exact"]
                       and c["histograms"]["ulVideoRecvFrameRateDetail"]["buckets"][0]["share"]
                       > 0)),
    ("calls per finding on received audio",
     "SELECT finding_audio_recv, COUNT(*) FROM calls GROUP BY 1 ORDER BY 1",
     "SELECT finding_audio_recv, count() FROM calls GROUP BY finding_audio_recv"
     " ORDER BY finding_audio_recv",
     lambda calls: sorted(
         {s: sum(1 for c in calls if by_rule(c)["audio_recv"] == s)
          for s in {by_rule(c)["audio_recv"] for c in calls}}.items())),
]

# The columns of the first table, and where its schemas are kept.
FIRST_TABLE_COLUMNS = 189
FIRST_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                           "first-table")
# Today's rows only, in a migrated table that holds the first table's too.
TODAYS_ROWS = " FROM (SELECT * FROM calls WHERE rules_version = 2)"


def by_rule(call):
    return {f["rule"]: f["severity"] for f in call["findings"]}


def first_table_csv(csv_path, out_path):
    """The rows as the first table's CSV had them: its columns only."""
    with open(csv_path, newline="") as src, open(out_path, "w", newline="") as dst:
        writer = csv.writer(dst, lineterminator="\n")
        for row in csv.reader(src):
            writer.writerow(row[:FIRST_TABLE_COLUMNS])


def clickhouse_missing(reason):
    if os.environ.get("CI", "").lower() in ("true", "1", "yes"):
        print(f"FAIL: {reason}, and CI needs the ClickHouse check to run", file=sys.stderr)
        sys.exit(1)
    print(f"SKIP: {reason}; the CSV was not loaded into ClickHouse")
    sys.exit(SKIP)


def sqlite_script(db, path, cwd):
    with open(path) as sql:
        subprocess.run(["sqlite3", "-bail", db], stdin=sql, cwd=cwd, check=True,
                       capture_output=True, text=True)


def sqlite_answers(work, schemas, csv_name, queries):
    """Loads the CSV as the README does and runs each query."""
    db = os.path.join(work, "calls.db")
    if os.path.exists(db):
        os.remove(db)
    for script in ("calls-sqlite.sql", "calls-sqlite-load.sql"):
        sqlite_script(db, os.path.join(schemas, script), work)
    answers = []
    for query in queries:
        out = run(["sqlite3", "-bail", "-separator", "\t", db, query])
        answers.append(out)
    return db, answers


def sqlite_migrated(work, schemas, queries):
    """The first table with the first CSV's rows, migrated, then today's rows
    loaded: the counts of old and new rows, and the queries on today's."""
    old = os.path.join(work, "first-table")
    os.makedirs(old, exist_ok=True)
    first_table_csv(os.path.join(work, "calls.csv"), os.path.join(old, "calls.csv"))
    db = os.path.join(work, "migrated.db")
    if os.path.exists(db):
        os.remove(db)
    sqlite_script(db, os.path.join(FIRST_TABLE, "calls-sqlite.sql"), old)
    sqlite_script(db, os.path.join(FIRST_TABLE, "calls-sqlite-load.sql"), old)
    sqlite_script(db, os.path.join(schemas, "calls-sqlite-migrate.sql"), work)
    sqlite_script(db, os.path.join(schemas, "calls-sqlite-load.sql"), work)
    counts = run(["sqlite3", "-separator", "\t", db,
                  "SELECT COUNT(*), SUM(rules_version = 1), COUNT(call_id) FROM calls"])
    return parse(counts), [run(["sqlite3", "-bail", "-separator", "\t", db,
                                q.replace(" FROM calls", TODAYS_ROWS)]) for q in queries]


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


def clickhouse_load(base, script, csv_path):
    with open(script) as sql:
        subprocess.run(base + ["--multiquery"], stdin=sql, check=True, capture_output=True,
                       text=True)
    if csv_path is None:
        return
    with open(csv_path) as data:
        result = subprocess.run(base + ["--query", "INSERT INTO calls FORMAT CSVWithNames"],
                                stdin=data, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"FAIL: the CSV did not load into ClickHouse: {result.stderr}")


def clickhouse_answers(client, port, schemas, csv_path, queries):
    base = [client, "--host", "127.0.0.1", "--port", str(port)]
    clickhouse_load(base, os.path.join(schemas, "calls-clickhouse.sql"), csv_path)
    answers = [run(base + ["--query", query]) for query in queries]
    # The migration, on the same server: the first table and its rows, the
    # ALTER TABLE script, today's rows.
    run(base + ["--query", "DROP TABLE calls"])
    old_csv = os.path.join(os.path.dirname(csv_path), "first-table", "calls.csv")
    clickhouse_load(base, os.path.join(FIRST_TABLE, "calls-clickhouse.sql"), old_csv)
    clickhouse_load(base, os.path.join(schemas, "calls-clickhouse-migrate.sql"), csv_path)
    counts = run(base + ["--query", "SELECT count(), countIf(rules_version = 1),"
                         " count(call_id) FROM calls"])
    migrated = [run(base + ["--query", q.replace(" FROM calls", TODAYS_ROWS)])
                for q in queries]
    return answers, parse(counts), migrated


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
        # A histogram whose half of the computation never ran holds no data
        # in both: its rule is not applicable from the dump as from the record.
        for rule in ("cpu_usage", "video_recv_frame_rate", "audio_send_loss"):
            a, b = by_rule(dump)[rule], by_rule(record)[rule]
            if (a == "not applicable") != (b == "not applicable"):
                failures.append(f"call at {dump['offset']}: {rule} {a} from the dump, "
                                f"{b} from the record")
        for name, value in record["gross"].items():
            if name not in record["no_data"] and name not in dump["no_data"]:
                if dump["gross"][name] != value:
                    failures.append(f"call at {dump['offset']}: {name} {value!r} from the "
                                    f"record, {dump['gross'][name]!r} from the dump")
                    break

    # Rows stored before the new columns, migrated, beside today's rows.
    rows = [(2 * len(calls), len(calls), len(calls))]
    counts, migrated = sqlite_migrated(args.work, args.schemas, [q[1] for q in QUERIES])
    expect("SQLite migrated: rows, first-table rows, rows with a call id", counts, rows)
    for (what, _, _, _), a, b in zip(QUERIES, lite, migrated):
        expect(f"SQLite migrated against fresh: {what}", parse(b), parse(a))

    if args.clickhouse:
        with clickhouse_server(server) as port:
            house, counts, migrated = clickhouse_answers(client, port, args.schemas,
                                                         csv_path, [q[2] for q in QUERIES])
        expect("ClickHouse migrated: rows, first-table rows, rows with a call id",
               counts, rows)
        for (what, _, _, _), a, b, c in zip(QUERIES, lite, house, migrated):
            expect(f"ClickHouse against SQLite: {what}", parse(b), parse(a))
            expect(f"ClickHouse migrated against fresh: {what}", parse(c), parse(b))

    where = "SQLite and ClickHouse" if args.clickhouse else "SQLite"
    return verdict(failures, f"{len(calls)} calls loaded into {where}; the answers match")


if __name__ == "__main__":
    sys.exit(main())
