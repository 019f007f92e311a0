#pragma once
// SQLite databases, named by their Windows paths. The library does its own file I/O; this
// is the one place that hands it paths and owns its handles.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/scoped_handle.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

struct DatabaseTraits {
  using Value = sqlite3*;
  static constexpr Value invalid() { return nullptr; }
  static void close(Value db);  // rolls back a transaction left open
};
using Database = ScopedHandle<DatabaseTraits>;

enum class DbOpen { existing, create };

// Opens the database for reading and writing; `existing` never makes a file. A database
// that another connection holds fails with Errc::busy once `busyWait` has passed; one
// that a program opened without sharing does too (on Windows), already here.
Result<Database> openDatabase(const std::string& path, DbOpen open, std::chrono::milliseconds busyWait = {});

// Runs statements that return no rows, one after the other; stops at the first failure.
Error execSql(const Database& db, const std::string& sql);

// Whether a transaction is open on the connection.
bool inTransaction(const Database& db);

struct StatementTraits {
  using Value = sqlite3_stmt*;
  static constexpr Value invalid() { return nullptr; }
  static void close(Value statement);
};

// One prepared statement of a connection that outlives it. Parameters count from 1,
// columns from 0.
class Statement {
 public:
  Statement() = default;
  Statement(ScopedHandle<StatementTraits> statement, sqlite3* db) : statement_(std::move(statement)), db_(db) {}

  Error bind(int index, std::string_view text);
  Error bind(int index, std::int64_t value);
  // True with a row to read, false at the end.
  Result<bool> step();
  // Ready to run again, with its parameters kept.
  Error reset();

  std::string text(int column) const;  // "" for NULL
  std::int64_t integer(int column) const;
  // The rows the last run of an INSERT, UPDATE or DELETE changed.
  std::int64_t changes() const;

 private:
  ScopedHandle<StatementTraits> statement_;
  sqlite3* db_ = nullptr;
};

Result<Statement> prepare(const Database& db, const std::string& sql);

}  // namespace platform
