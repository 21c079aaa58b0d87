// Writes the fleet schemas into a directory at build time, for the install
// (share/moxtrace/): calls-sqlite.sql, calls-sqlite-load.sql,
// calls-clickhouse.sql, and the migrations of a table made by the first
// schema, calls-sqlite-migrate.sql and calls-clickhouse-migrate.sql.
#include <cstdio>
#include <string>

#include "tools/report/ReportSchema.h"

namespace {

// Creates or replaces the file, in binary mode so that line feeds stay as they are on every
// platform. The directory must exist already.
bool Write(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also flushes, so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: write_report_schema DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok =
      Write(dir + "/calls-sqlite.sql", moxtrace::tools::SqliteSchema()) &&
      Write(dir + "/calls-sqlite-load.sql", moxtrace::tools::SqliteLoad()) &&
      Write(dir + "/calls-clickhouse.sql", moxtrace::tools::ClickHouseSchema()) &&
      Write(dir + "/calls-sqlite-migrate.sql", moxtrace::tools::SqliteMigration()) &&
      Write(dir + "/calls-clickhouse-migrate.sql",
            moxtrace::tools::ClickHouseMigration());
  if (!ok) {
    (void)std::fprintf(stderr, "write_report_schema: cannot write into %s\n",
                       dir.c_str());
    return 1;
  }
  return 0;
}
