// The tables that `moxlog report --csv` loads into, made from the CSV's own
// column list so that a schema's order is the CSV's: ClickHouse 18.16 (the
// one Debian ships) matches CSVWithNames by position. A value that can be
// unknown is Nullable, so that \N loads as NULL and "no data" never as 0.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTSCHEMA_H_
#define MOXTRACE_TOOLS_REPORT_REPORTSCHEMA_H_

#include <string>

namespace moxtrace::tools {

// CREATE TABLE calls (...) for SQLite.
std::string SqliteSchema();
// Loads calls.csv into that table through a staging table of text, with
// each \N made NULL and each value cast to its column's type. For the
// sqlite3 shell, after SqliteSchema().
std::string SqliteLoad();
// CREATE TABLE calls (...) for ClickHouse, 18.16 and later.
std::string ClickHouseSchema();

// ALTER TABLE calls ADD COLUMN ... for each column added since the first
// table, in the CSV's order: a table made by the first schema takes the
// rows of today's CSV after it. Rows stored before keep NULL in the new
// columns, except rules_version, which they get as 1: the rule table that
// judged them.
std::string SqliteMigration();
std::string ClickHouseMigration();

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTSCHEMA_H_
