// Each schema is one pass over the CSV's columns.
#include "tools/report/ReportSchema.h"

#include "tools/report/ReportCsv.h"

namespace moxtrace::tools {
namespace {

const char* SqliteType(ColumnType type) {
  return type == ColumnType::kText ? "TEXT" : "INTEGER";
}

// The switch has no default, so a compiler can warn when a new ColumnType is not handled; the
// return after it covers only values outside the listed ones.
const char* ClickHouseType(ColumnType type) {
  switch (type) {
    case ColumnType::kText:
      return "String";
    case ColumnType::kUInt8:
      return "UInt8";
    case ColumnType::kUInt32:
      return "UInt32";
    case ColumnType::kUInt64:
      return "UInt64";
  }
  return "String";
}

// The column as a table made by the first schema takes it: nullable, since
// the rows already there have no value, but for the version of the rules.
struct Added {
  // A reference, so an Added must not outlive the column list it was made from.
  const CsvColumn& column;
  bool version() const { return column.name == "rules_version"; }
};

}  // namespace

// Starts at the first column the old table lacks: with 3 old columns of 5, indexes 3 and 4 are
// added. New CSV columns must go at the end, because SqliteLoad inserts by position. With nothing
// to add, only the comment lines remain.
std::string SqliteMigration() {
  std::string sql =
      "-- From the first table of moxlog report --csv to today's: new columns\n"
      "-- only, appended in the CSV's order.\n";
  const auto& columns = CsvColumns();
  for (std::size_t i = FirstTableColumnCount(); i < columns.size(); ++i) {
    const Added added{columns[i]};
    // SQLite accepts a NOT NULL column in ADD COLUMN only with a default that is not null; rows
    // already in the table get 1.
    sql += "ALTER TABLE calls ADD COLUMN \"" + added.column.name + "\" " +
           SqliteType(added.column.type) +
           (added.version() ? " NOT NULL DEFAULT 1" : "") + ";\n";
  }
  return sql;
}

std::string ClickHouseMigration() {
  std::string sql =
      "-- From the first table of moxlog report --csv to today's: new columns\n"
      "-- only, appended in the CSV's order.\n";
  const auto& columns = CsvColumns();
  for (std::size_t i = FirstTableColumnCount(); i < columns.size(); ++i) {
    const Added added{columns[i]};
    const std::string type = ClickHouseType(added.column.type);
    // ClickHouse columns are not nullable unless wrapped in Nullable, so the version column needs
    // just its plain type and the default.
    sql += "ALTER TABLE calls ADD COLUMN " + added.column.name + " " +
           (added.version() ? type + " DEFAULT 1" : "Nullable(" + type + ")") + ";\n";
  }
  return sql;
}

std::string SqliteSchema() {
  std::string sql = "CREATE TABLE calls (\n";
  const auto& columns = CsvColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    sql += "  \"" + columns[i].name + "\" " + SqliteType(columns[i].type) +
           (columns[i].nullable ? "" : " NOT NULL") +
           (i + 1 < columns.size() ? ",\n" : "\n");
  }
  return sql + ");\n";
}

// The script is for the sqlite3 shell, since .import is a shell command. Dropping the staging
// table first matters: .import takes column names from the CSV's header line only when it creates
// the table, and would otherwise load that line as data.
std::string SqliteLoad() {
  std::string sql =
      "-- Every column of the staging table is text, and \\N a text of its own:\n"
      "-- NULLIF makes it NULL, CAST gives each column its type.\n"
      "DROP TABLE IF EXISTS calls_staging;\n"
      ".import --csv calls.csv calls_staging\n"
      "INSERT INTO calls SELECT\n";
  const auto& columns = CsvColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // The cell \N becomes NULL and stays NULL through the CAST, while the text 42 becomes the
    // integer 42.
    const std::string cell = "NULLIF(\"" + columns[i].name + "\", '\\N')";
    sql +=
        "  " +
        (columns[i].type == ColumnType::kText ? cell : "CAST(" + cell + " AS INTEGER)") +
        (i + 1 < columns.size() ? ",\n" : "\n");
  }
  return sql + "FROM calls_staging;\nDROP TABLE calls_staging;\n";
}

// Names go in unquoted here, unlike in the SQLite schema, so a column name has to be a plain
// identifier.
std::string ClickHouseSchema() {
  std::string sql = "CREATE TABLE calls (\n";
  const auto& columns = CsvColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string type = ClickHouseType(columns[i].type);
    sql += "  " + columns[i].name + " " +
           (columns[i].nullable ? "Nullable(" + type + ")" : type) +
           (i + 1 < columns.size() ? ",\n" : "\n");
  }
  // Columns of the sorting key cannot be Nullable; file and offset never
  // are, and together they name a call.
  return sql + ") ENGINE = MergeTree ORDER BY (file, offset);\n";
}

}  // namespace moxtrace::tools
