// Thin RAII layer over the SQLite C library: a connection, a prepared
// statement, a transaction and a batch runner. Failures carry SQLite's own
// display text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "base/result.hpp"

namespace tickwell {

class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* db) : db_(db) {}
    Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* handle() const { return db_; }
    // The display text of the connection's latest failure.
    std::string error_text() const;
    bool in_transaction() const;

    // Runs the statements of `sql` in order, ignoring any rows; stops at the
    // first failure and returns its display text.
    Result<void> execute_batch(const char* sql) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Prepares one statement; the error is SQLite's display text.
    static Result<Statement> prepare(const Connection& db, std::string_view sql);

    sqlite3_stmt* handle() const { return stmt_; }

    int bind_text(int index, std::string_view text);  // binds a copy
    // Binds a pointer to the text, not a copy: the caller keeps it alive until
    // the statement is reset or rebound, which a temporary cannot be.
    int bind_borrowed_text(int index, const std::string& text);
    int bind_borrowed_text(int index, const std::string&& text) = delete;
    int bind_int(int index, std::int64_t value);
    int bind_null(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();

    // Column readers: text must be a valid UTF-8 text value, integers must be
    // integer values; anything else is refused with a display text.
    Result<std::string> column_text(int index) const;
    Result<std::optional<std::string>> column_optional_text(int index) const;
    Result<std::int64_t> column_int(int index) const;

private:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_ = nullptr;
};

// A deferred transaction, rolled back when dropped before commit().
class Transaction {
public:
    static Result<Transaction> begin(const Connection& db);
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Result<void> commit();

private:
    explicit Transaction(const Connection& db) : db_(&db) {}
    const Connection* db_;  // null once committed
};

}  // namespace tickwell
