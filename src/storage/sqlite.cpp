/*
 * Implements the SQLite wrappers. Connection and Statement own their handles and release them on
 * destruction or move-assignment; a moved-from object holds null. Transaction runs BEGIN DEFERRED
 * on a connection it only borrows, so the connection must outlive it. Commit clears that pointer,
 * and a transaction still open at destruction is rolled back. Column readers check the stored type
 * before converting, so a value SQLite would otherwise coerce is refused.
 */
#include "storage/sqlite.hpp"

#include "base/utf8.hpp"

namespace tickwell {

namespace {

// Gives type names for error sentences; any other code is reported as Blob.
const char* type_name(int type) {
    switch (type) {
        case SQLITE_NULL: return "Null";
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        default: return "Blob";
    }
}

}  // namespace

Connection& Connection::operator=(Connection&& other) noexcept {
    // Self-move is skipped; otherwise the handle would be closed and then kept.
    if (this != &other) {
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::string Connection::error_text() const {
    // With no handle there is no connection message, so SQLite's generic out-of-memory text is
    // returned.
    return db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(SQLITE_NOMEM);
}

// SQLite leaves autocommit mode only while an explicit transaction is open.
bool Connection::in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

Result<void> Connection::execute_batch(const char* sql) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Error{error_text()};
    return success();
}

Result<Transaction> Transaction::begin(const Connection& db) {
    if (auto begun = db.execute_batch("BEGIN DEFERRED"); !begun) return begun.error();
    return Transaction(db);
}

Transaction::~Transaction() {
    // Checking in_transaction keeps this from issuing ROLLBACK when SQLite has already ended the
    // transaction itself. A committed transaction has a null db_ and is skipped.
    if (db_ != nullptr && db_->in_transaction()) (void)db_->execute_batch("ROLLBACK");
}

Result<void> Transaction::commit() {
    auto committed = db_->execute_batch("COMMIT");
    // On a failed COMMIT db_ stays set, so the destructor still rolls back.
    if (committed) db_ = nullptr;
    return committed;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_ != nullptr) sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Result<Statement> Statement::prepare(const Connection& db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    // Passing the byte length means sql need not be NUL-terminated. Text after the first statement
    // is ignored, because the tail pointer is not requested.
    if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        return Error{db.error_text()};
    }
    return Statement(raw);
}

int Statement::bind_text(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's buffer may go
    // away.
    return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int Statement::bind_borrowed_text(int index, const std::string& text) {
    // SQLITE_STATIC makes SQLite read the caller's bytes in place when stepping.
    return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int Statement::bind_int(int index, std::int64_t value) { return sqlite3_bind_int64(stmt_, index, value); }

int Statement::bind_null(int index) { return sqlite3_bind_null(stmt_, index); }

int Statement::step() { return sqlite3_step(stmt_); }

void Statement::reset() { sqlite3_reset(stmt_); }

Result<std::string> Statement::column_text(int index) const {
    const int type = sqlite3_column_type(stmt_, index);
    if (type != SQLITE_TEXT) {
        return Error{"invalid column type " + std::string(type_name(type)) + " at index " + std::to_string(index) +
                     ", expected text"};
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
    // A null pointer from SQLite is read as empty text.
    std::string_view text(bytes != nullptr ? bytes : "", size);
    // Text that is not valid UTF-8 is refused, so a returned string is always valid UTF-8.
    if (!is_valid_utf8(text)) {
        return Error{"invalid UTF-8 text at column index " + std::to_string(index)};
    }
    return std::string(text);
}

Result<std::optional<std::string>> Statement::column_optional_text(int index) const {
    // NULL is the only value read as none; any other non-text type fails inside column_text.
    if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::optional<std::string>();
    auto text = column_text(index);
    if (!text) return text.error();
    return std::optional<std::string>(std::move(text).value());
}

Result<std::int64_t> Statement::column_int(int index) const {
    const int type = sqlite3_column_type(stmt_, index);
    // A REAL value, or a TEXT holding digits, is refused rather than converted.
    if (type != SQLITE_INTEGER) {
        return Error{"invalid column type " + std::string(type_name(type)) + " at index " + std::to_string(index) +
                     ", expected an integer"};
    }
    return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

}  // namespace tickwell
