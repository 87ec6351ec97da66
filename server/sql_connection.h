#pragma once
// The SQL connections under the server store: one interface, one statement
// text for SQLite and PostgreSQL, every value a bound parameter.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/stores.h"

namespace quill::server {

using Param = std::optional<std::string>;
using Row = std::vector<std::optional<std::string>>;

class UniqueViolation : public StoreError {
 public:
  using StoreError::StoreError;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // The rows of a statement, and through affected the rows it changed.
  virtual std::vector<Row> run(const std::string& sql, const std::vector<Param>& params, std::int64_t* affected) = 0;
  virtual void begin() = 0;
  [[nodiscard]] virtual std::string describe() const = 0;
  // Inside a transaction: no other server creates or alters the tables
  // until it ends (servers of one database may start at the same moment).
  virtual void lockSchema() {}
  [[nodiscard]] virtual bool hasColumn(const std::string& table, const std::string& column) = 0;
  // Appended to a SELECT: the rows read stay as they are until the
  // transaction ends (a whole SQLite transaction holds the file already).
  [[nodiscard]] virtual const char* sharedRowLock() const { return ""; }
  void commit() { (void)run("COMMIT", {}, nullptr); }
  void rollback() noexcept {
    try {
      (void)run("ROLLBACK", {}, nullptr);
    } catch (const std::exception&) {
      // Nothing to undo when the transaction never started.
    }
  }
};

// Open the database or throw StoreError.
std::unique_ptr<SqlConnection> openSqliteConnection(const std::string& path);
std::unique_ptr<SqlConnection> openPostgresConnection(const std::string& conninfo);

}  // namespace quill::server
