-- The trace lines of a fleet, as `moxlog decode --json` writes them, one
-- JSON object a line (FORMAT JSONEachRow): the client (`--label TEXT`, else
-- the name of the folder read), the file, its module where the file name
-- tells it, the record's offset, the date where an open note gives it, the
-- time of day with its milliseconds and the message. Types that ClickHouse
-- 18.16 has; rows ordered by day and time of day for time-window queries.
--   moxlog decode --json --label acme logs/ |
--     clickhouse-client --query 'INSERT INTO lines FORMAT JSONEachRow'
CREATE TABLE IF NOT EXISTS lines
(
    client String DEFAULT '',
    file String,
    module String DEFAULT '',
    offset UInt64,
    date Nullable(Date),
    time Nullable(String),
    text String,
    -- 1970-01-01 where no note dated the record.
    day Date MATERIALIZED ifNull(date, toDate(0)),
    -- The time of day in milliseconds, from "HH:MM:SS.mmm"; 0 without one.
    time_ms UInt32 MATERIALIZED ifNull(
        toUInt32(substring(time, 1, 2)) * 3600000 + toUInt32(substring(time, 4, 2)) * 60000 +
        toUInt32(substring(time, 7, 2)) * 1000 + toUInt32(substring(time, 10, 3)), 0)
)
ENGINE = MergeTree()
PARTITION BY toYYYYMM(day)
ORDER BY (day, time_ms, client, file, offset);
