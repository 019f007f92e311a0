/*
 * Wraps SQLite connections and prepared statements in owning handles and turns SQLite's result
 * codes into this layer's errors. openDatabase gives the connection, prepare compiles a statement
 * on it, and bind, step and the column readers then run it, with reset before another run. A
 * statement keeps a plain pointer to its connection for error texts and change counts, so the
 * connection must outlive it.
 */
#include "platform/database.h"

#include <sqlite3.h>

#include "platform/backend.h"
#include "platform/native_path.h"

namespace platform {
namespace {

// The library's failure, as this layer names failures. A file that could not be opened
// is named by the system's own reason: a sharing violation is a busy file, as anywhere.
Error dbError(sqlite3* db, int rc) {
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // The low byte is the primary code, and extended codes add detail above it:
  // SQLITE_BUSY_SNAPSHOT, 517, masks to 5, SQLITE_BUSY.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return makeError(Errc::busy, std::move(text));
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY: return makeError(Errc::denied, std::move(text));
    case SQLITE_CANTOPEN: {
      const int system = db ? sqlite3_system_errno(db) : 0;
      const Errc code = system ? backend::systemError(system).code : Errc::other;
      // A failure must not carry Errc::ok, since Error would then read as success.
      return makeError(code == Errc::ok ? Errc::other : code, std::move(text));
    }
    default: return makeError(Errc::other, std::move(text));
  }
}

}  // namespace

void DatabaseTraits::close(Value db) { sqlite3_close_v2(db); }

void StatementTraits::close(Value statement) { sqlite3_finalize(statement); }

Result<Database> openDatabase(const std::string& path, DbOpen open, std::chrono::milliseconds busyWait) {
  const int flags = SQLITE_OPEN_READWRITE | (open == DbOpen::create ? SQLITE_OPEN_CREATE : 0);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(nativePath(path).c_str(), &raw, flags, nullptr);
  Database db(backend::adopt, raw);  // a handle comes even with a failure
  // dbError reads the message while db still owns the connection; db closes it on return.
  if (rc != SQLITE_OK) return fail<Database>(dbError(raw, rc));
  sqlite3_busy_timeout(raw, static_cast<int>(busyWait.count()));
  return {std::move(db), {}};
}

Error execSql(const Database& db, const std::string& sql) {
  const int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Error{} : dbError(db.get(), rc);
}

bool inTransaction(const Database& db) { return sqlite3_get_autocommit(db.get()) == 0; }

Result<Statement> prepare(const Database& db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  // The null tail pointer means that only the first statement in sql is compiled.
  const int rc = sqlite3_prepare_v2(db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  ScopedHandle<StatementTraits> statement(backend::adopt, raw);
  if (rc != SQLITE_OK) return fail<Statement>(dbError(db.get(), rc));
  return {Statement(std::move(statement), db.get()), {}};
}

Error Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  const int rc = sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
  return rc == SQLITE_OK ? Error{} : dbError(db_, rc);
}

Error Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(statement_.get(), index, value);
  return rc == SQLITE_OK ? Error{} : dbError(db_, rc);
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return {true, {}};
  if (rc == SQLITE_DONE) return {false, {}};
  return fail<bool>(dbError(db_, rc));
}

Error Statement::reset() {
  // sqlite3_reset gives the failure of the last step again, so an error here may be that earlier
  // one.
  const int rc = sqlite3_reset(statement_.get());
  return rc == SQLITE_OK ? Error{} : dbError(db_, rc);
}

std::string Statement::text(int column) const {
  const auto* bytes = sqlite3_column_text(statement_.get(), column);
  if (!bytes) return {};
  // The length is asked for after the conversion to text, so it counts the converted bytes, and
  // embedded zero bytes are kept.
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }

std::int64_t Statement::changes() const { return sqlite3_changes64(db_); }

}  // namespace platform
