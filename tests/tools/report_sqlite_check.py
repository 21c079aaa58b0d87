#!/usr/bin/env python3
"""The CSV of `moxlog report`, loaded into SQLite and queried.

Writes a log of several calls and the same calls' 212-byte records, has
moxlog turn both into CSV (and the log into JSON lines too), loads the CSV
into an SQLite database through python3's sqlite3 module, and checks what
queries give against the JSON: the number of calls, sums of packet counts,
the README's example query (the share of calls in which more than a fifth
of the received-video-loss samples were above 10 %), and that a call reads
the same from its dump and from its record.
"""
import argparse
import csv
import io
import json
import os
import sqlite3
import sys

from report_check import KEY, run, verdict

# The README's query.
SHARE_QUERY = """
SELECT 100.0 * SUM(ulVideoPktLossRateRecvDetail_pct3 + ulVideoPktLossRateRecvDetail_pct4 > 20)
       / COUNT(*)
FROM calls
"""


def load(db, table, text):
    rows = list(csv.reader(io.StringIO(text)))
    header, body = rows[0], rows[1:]
    numeric = {name for name in header if name not in ("file", "source", "time", "verdict")}
    columns = ", ".join(f'"{name}" {"INTEGER" if name in numeric else "TEXT"}'
                        for name in header)
    db.execute(f"CREATE TABLE {table} ({columns})")
    marks = ", ".join("?" for _ in header)
    db.executemany(f"INSERT INTO {table} VALUES ({marks})",
                   [[None if cell == "" else cell for cell in row] for row in body])
    return len(body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--moxlog", required=True)
    parser.add_argument("--writer", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--calls", type=int, default=6)
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    run([args.writer, args.work, str(args.calls)])
    log = os.path.join(args.work, "calls.log")
    records = os.path.join(args.work, "calls.rec")
    calls = [json.loads(line)
             for line in run([args.moxlog, "report", "--key", KEY, "--json", log]).splitlines()]

    db = sqlite3.connect(":memory:")
    loaded = load(db, "calls", run([args.moxlog, "report", "--key", KEY, "--csv", log]))
    load(db, "records", run([args.moxlog, "report", "--record", "--csv", records]))

    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: {got!r}, expected {want!r}")

    expect("calls loaded", loaded, args.calls)
    expect("calls in JSON", len(calls), args.calls)
    expect("COUNT(*)", db.execute("SELECT COUNT(*) FROM calls").fetchone()[0], len(calls))
    expect("complete dumps",
           db.execute("SELECT COUNT(*) FROM calls WHERE source = 'dump' AND complete = 1")
           .fetchone()[0], len(calls))
    expect("SUM(ulVideoPacketsRecv)",
           db.execute("SELECT SUM(ulVideoPacketsRecv) FROM calls").fetchone()[0],
           sum(c["gross"]["ulVideoPacketsRecv"] for c in calls))
    expect("calls per verdict",
           dict(db.execute("SELECT verdict, COUNT(*) FROM calls GROUP BY verdict").fetchall()),
           {v: sum(1 for c in calls if c["verdict"]["rating"] == v)
            for v in {c["verdict"]["rating"] for c in calls}})
    lossy = [c for c in calls
             if sum(b["percent"] for b in
                    c["histograms"]["ulVideoPktLossRateRecvDetail"]["buckets"][2:]) > 20]
    expect("share of lossy calls", db.execute(SHARE_QUERY).fetchone()[0],
           100.0 * len(lossy) / len(calls))
    if not 0 < len(lossy) < len(calls):
        failures.append(f"the calls should differ in loss: {len(lossy)} of {len(calls)} lossy")
    # A call reads the same from its dump and from its record.
    gross = [name for name in calls[0]["gross"]]
    select = ", ".join(f'"{name}"' for name in gross)
    expect("gross reports from dumps and records",
           db.execute(f"SELECT {select} FROM calls ORDER BY offset").fetchall(),
           db.execute(f"SELECT {select} FROM records ORDER BY offset").fetchall())

    return verdict(failures, f"{loaded} calls loaded into SQLite; the counts match")


if __name__ == "__main__":
    sys.exit(main())
