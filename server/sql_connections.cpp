// The two SQL connections of the server store.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/sql_connection.h"

namespace quill::server {
namespace {

// ---------------------------------------------------------------------------
// SQLite.

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& path) : _path(path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(parent, ec);
      if (ec) throw StoreError("cannot make the data folder " + parent.string() + ": " + ec.message());
    }
    // The file holds password hashes and every sheet: a new one is readable
    // by its owner only (SQLite gives its journal files the same mode).
    if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still hands back a handle, which holds the message and must be
      // closed. It is null only when memory ran out, and sqlite3_close accepts null.
      const std::string why = _db ? sqlite3_errmsg(_db) : "out of memory";
      sqlite3_close(_db);
      throw StoreError("cannot open the store " + path + ": " + why);
    }
    // A statement that finds the file locked by another connection waits up to 5000 ms before it
    // fails as busy.
    sqlite3_busy_timeout(_db, 5000);
    // Write-ahead log with a sync at every commit: an acknowledged save
    // survives a kill of the process and a power cut.
    (void)run("PRAGMA journal_mode=WAL", {}, nullptr);
    (void)run("PRAGMA synchronous=FULL", {}, nullptr);
  }
  ~SqliteConnection() override { sqlite3_close(_db); }

  std::vector<Row> run(const std::string& sql, const std::vector<Param>& params, std::int64_t* affected) override {
    std::string text = sql;
    // Only the statement text is rewritten, so a dollar sign inside a value is untouched. A
    // statement must therefore use "$" for nothing but its numbered parameters.
    std::replace(text.begin(), text.end(), '$', '?');  // "$1" is "?1" here
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(_db, text.c_str(), -1, &st, nullptr) != SQLITE_OK) throw StoreError(failure());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      if (params[i]) {
        // Every value is bound as text, numbers too; the column's integer affinity turns "1700"
        // into 1700 when it is stored or compared. SQLITE_TRANSIENT makes SQLite take its own
        // copy.
        sqlite3_bind_text(st, at, params[i]->data(), static_cast<int>(params[i]->size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(st, at);
      }
    }
    std::vector<Row> rows;
    for (;;) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // The code and messages are read before the statement is finalized, because they belong to
        // the connection's latest call.
        const int ext = sqlite3_extended_errcode(_db);
        const std::string why = sqlite3_errmsg(_db);
        const std::string told = failure();
        sqlite3_finalize(st);
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) throw UniqueViolation(why);
        throw StoreError(told);
      }
      Row row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          // The text is fetched before its byte count: sqlite3_column_text may convert the value,
          // and the count then describes the converted form.
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row.emplace_back(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    // SQLite keeps this count from the last INSERT, UPDATE or DELETE, so it means nothing after a
    // SELECT. Callers should ask for it only with a write.
    if (affected != nullptr) *affected = sqlite3_changes(_db);
    return rows;
  }
  // IMMEDIATE takes the write lock at the start. A transaction that reads and then writes cannot
  // be overtaken by another writer between the two.
  void begin() override { (void)run("BEGIN IMMEDIATE", {}, nullptr); }
  [[nodiscard]] std::string describe() const override { return "sqlite:" + _path; }
  bool hasColumn(const std::string& table, const std::string& column) override {
    return !run("SELECT 1 FROM pragma_table_info($1) WHERE name = $2", {table, column}, nullptr).empty();
  }

 private:
  // The last statement's failure. A damaged file is named, with what the
  // operator can do: every later statement would fail the same way.
  [[nodiscard]] std::string failure() const {
    const std::string why = sqlite3_errmsg(_db);
    // The low byte is the primary code, so extended kinds of damage count too: 779 & 0xff is 11,
    // SQLITE_CORRUPT.
    const int code = sqlite3_errcode(_db) & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
      return "the store file " + _path + " is damaged (" + why +
             "): restore it from a backup, or move it aside to start with an empty store";
    }
    return "store statement failed: " + why;
  }

  std::string _path;
  sqlite3* _db = nullptr;
};

// ---------------------------------------------------------------------------
// PostgreSQL.

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& conninfo) : _conn(PQconnectdb(conninfo.c_str())) {
    if (_conn == nullptr || PQstatus(_conn) != CONNECTION_OK) {
      // The connection string may hold a password: the message never repeats it.
      const std::string why = _conn ? PQerrorMessage(_conn) : "out of memory";
      PQfinish(_conn);
      throw StoreError("cannot connect to PostgreSQL: " + why);
    }
    (void)run("SET client_min_messages TO WARNING", {}, nullptr);
  }
  ~PostgresConnection() override { PQfinish(_conn); }

  std::vector<Row> run(const std::string& sql, const std::vector<Param>& params, std::int64_t* affected) override {
    std::vector<const char*> values;
    // The pointers lead into params, which outlives the call; a null pointer is sent as SQL NULL.
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    // No parameter types are given, so the server infers them from the columns. The final 0 asks
    // for results as text, the form Row holds.
    PGresult* res = PQexecParams(_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The state and message live inside the result, so both are used before PQclear frees it.
      // 23505 is PostgreSQL's code for a unique violation.
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      const std::string why = PQresultErrorMessage(res);
      const bool unique = state != nullptr && std::string_view(state) == "23505";
      PQclear(res);
      if (unique) throw UniqueViolation(why);
      throw StoreError("store statement failed: " + why);
    }
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(res); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(res); ++c) {
        if (PQgetisnull(res, r, c)) {
          row.emplace_back();
        } else {
          row.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    if (affected != nullptr) {
      // Statements that touch no rows, such as CREATE TABLE, give an empty string here, which
      // counts as 0.
      const char* n = PQcmdTuples(res);
      *affected = (n != nullptr && *n != '\0') ? std::stoll(n) : 0;
    }
    PQclear(res);
    return rows;
  }
  // Nothing is locked up front, so another server may write between a read and a write of one
  // transaction. The store answers that with conditional writes and sharedRowLock.
  void begin() override { (void)run("BEGIN", {}, nullptr); }
  [[nodiscard]] std::string describe() const override { return "postgresql"; }
  // Two servers creating the same table at once would otherwise race in the
  // catalogue, and one of them fail on a duplicate type name.
  void lockSchema() override { (void)run("SELECT pg_advisory_xact_lock(7305813516270101)", {}, nullptr); }
  // PostgreSQL folds unquoted names to lower case and the catalogue comparison is exact, so both
  // names must be passed in lower case.
  bool hasColumn(const std::string& table, const std::string& column) override {
    return !run("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema()"
                " AND table_name = $1 AND column_name = $2",
                {table, column}, nullptr)
                .empty();
  }
  [[nodiscard]] const char* sharedRowLock() const override { return " FOR SHARE"; }

 private:
  PGconn* _conn;
};

}  // namespace

std::unique_ptr<SqlConnection> openSqliteConnection(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

std::unique_ptr<SqlConnection> openPostgresConnection(const std::string& conninfo) {
  return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace quill::server
